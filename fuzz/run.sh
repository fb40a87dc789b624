#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for FUZZ_SECONDS on a seed corpus of the test pictures. libjpeg-turbo
# is built instrumented from the source that scripts/setup.sh fetched, so that the
# fuzzer is guided through the decoder too; without that source the system library
# is used. Everything goes under $BUILD_DIR/fuzz.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/${BUILD_DIR:-build}/fuzz"
seconds=${FUZZ_SECONDS:-60}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
mkdir -p "$build"

jpeg_include=""
jpeg_library="-ljpeg"
source=$(ls -d "$top"/build/deps/src/libjpeg-turbo-*/ 2>/dev/null | head -n 1 || true)
if [ -n "$source" ]; then
  if [ ! -f "$build/libjpeg-build/libjpeg.a" ]; then
    echo "fuzz: building instrumented libjpeg-turbo"
    CC=clang CFLAGS="-g -O1 -fsanitize=fuzzer-no-link $sanitizers" \
      cmake -S "$source" -B "$build/libjpeg-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON >/dev/null
    cmake --build "$build/libjpeg-build" --target jpeg-static >/dev/null
  fi
  jpeg_include="-I$build/libjpeg-build -I$source"
  jpeg_library="$build/libjpeg-build/libjpeg.a"
fi

sources=("$top/vcl/Bitmap.cpp" "$top/vcl/Jpeg.cpp" "$top/vcl/Resample.cpp" "$top/vcl/Graphics.cpp"
         "$top/vcl/SysUtils.cpp" "$top/vcl/Files.cpp" "$top/vcl/Files_posix.cpp" "$top/vcl/CodePage_posix.cpp"
         "$top/vcl/Surface.cpp" "$top/vcl/Orientation.cpp" "$top/vcl/Exif.cpp" "$top/vcl/ColourProfile.cpp")
for target in bitmap jpeg exif; do
  echo "fuzz: building ${target}_fuzzer"
  # shellcheck disable=SC2086
  clang++ -std=c++17 -g -O1 -fsanitize=fuzzer $sanitizers -I"$top" $jpeg_include \
    "$top/fuzz/${target}_fuzzer.cpp" "${sources[@]}" $jpeg_library -llcms2 -o "$build/${target}_fuzzer"
done

# Seeds: the test pictures of each kind.
mkdir -p "$build/corpus-bitmap" "$build/corpus-jpeg" "$build/findings"
cp "$top"/tests/fixtures/images/*.bmp "$build/corpus-bitmap/"
cp "$top"/tests/fixtures/images/*.jpg "$build/corpus-jpeg/"
# EXIF seeds: an orientation tag in each byte order, alone and as a JPEG's APP1.
mkdir -p "$build/corpus-exif"
printf 'Exif\0\0II*\0\10\0\0\0\1\0\22\1\3\0\1\0\0\0\6\0\0\0\0\0\0\0' >"$build/corpus-exif/le"
printf 'Exif\0\0MM\0*\0\0\0\10\0\1\1\22\0\3\0\0\0\1\0\10\0\0\0\0\0\0' >"$build/corpus-exif/be"
for order in le be; do
  { printf '\377\330\377\341\0\42'; cat "$build/corpus-exif/$order"
    tail -c +3 "$top/tests/fixtures/images/photo-420.jpg"; } >"$build/corpus-jpeg/exif-$order.jpg"
done
printf '"Exif\\x00\\x00"\n"ICC_PROFILE\\x00"\n"acsp"\n"\\xff\\xe1"\n"\\xff\\xe2"\n' >"$build/jpeg.dict"

status=0
for target in bitmap jpeg exif; do
  echo "== ${target}_fuzzer for ${seconds} s"
  dictionary=()
  [ "$target" = jpeg ] && dictionary=(-dict="$build/jpeg.dict")
  # One allocation above 600 MB or a process above 1 GB is a finding: the readers
  # promise to stay far below that.
  (cd "$build/findings" && "$build/${target}_fuzzer" "$build/corpus-${target}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=600 -print_final_stats=1 "${dictionary[@]}" 2>&1 | tee "$build/${target}.log" |
    grep -E "^(#[0-9]+ +(INITED|DONE)|Done|==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units|stat::peak_rss)" ) ||
    true
  grep -qE "==[0-9]+==ERROR|^SUMMARY|timeout|out-of-memory" "$build/${target}.log" && status=1
done
echo "fuzz: findings of all runs so far in $build/findings: $(ls "$build/findings" | tr "\n" " ")"
exit $status
