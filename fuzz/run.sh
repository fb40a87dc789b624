#!/usr/bin/env bash
# Builds the libFuzzer targets (every fuzz/*_fuzzer.cpp; clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) from the project's own CMake lists, and runs each
# niced for FUZZ_SECONDS on its seed corpus (fuzz/corpus/<name>, or the test
# pictures for a picture target without one). FUZZ_TARGETS chooses targets by name
# ("png gif"); FUZZ_JOBS runs that many side by side; FUZZ_WORKERS runs that many
# processes of each target, one target at a time; FUZZ_TIMEOUT (seconds, 10) is
# the time one input may take, to be raised on a loaded machine, where a niced
# fuzzer may wait for the processor. libjpeg-turbo is built instrumented from the
# source that scripts/setup.sh fetched, so that the fuzzer is guided through the
# decoder too; without that source the system library is used. Code that only
# moves pixels is left out of the coverage (fuzz/coverage-ignorelist.txt). libheif,
# libde265 and dav1d are built again as the set-up built them, with frame pointers.
# Leaks inside the libraries themselves are named in fuzz/lsan-suppressions.txt.
# Everything goes under $BUILD_DIR/fuzz; findings to $BUILD_DIR/fuzz/findings (keep
# each one found in fuzz/corpus/<name> with a test once it is fixed).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-build}
case "$build_dir" in /*) ;; *) build_dir="$top/$build_dir" ;; esac
build="$build_dir/fuzz"
deps=${DEPS_DIR:-$build_dir/deps}
case "$deps" in /*) ;; *) deps="$top/$deps" ;; esac
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
coverage="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$top/fuzz/coverage-ignorelist.txt"
mkdir -p "$build"

jpeg_options=()
source=$(ls -d "$deps"/src/libjpeg-turbo-*/ 2>/dev/null | head -n 1 || true)
if [ -n "$source" ]; then
  if [ ! -f "$build/libjpeg-build/libjpeg.a" ]; then
    echo "fuzz: building instrumented libjpeg-turbo"
    CC=clang CFLAGS="-g -O1 -fsanitize=fuzzer-no-link $sanitizers" \
      cmake -S "$source" -B "$build/libjpeg-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON >/dev/null
    cmake --build "$build/libjpeg-build" --target jpeg-static >/dev/null
  fi
  jpeg_options=(-DJPEG_INCLUDE_DIR="$source" -DJPEG_LIBRARY="$build/libjpeg-build/libjpeg.a")
  sanitizers="$sanitizers -I$build/libjpeg-build"
fi

# libheif, libde265 and dav1d as the set-up built them (its recorded versions and
# options), again with clang and frame pointers: AddressSanitizer records the stack of
# every allocation by following frame pointers, and through code built without them it
# follows registers holding anything, so that nearly every allocation inside the
# decoders records a stack of its own, and its records grow by about 80 MB a minute.
heif_options=()
built="$deps/native/share/tolvex/built"
heif_deps="$build/heif-deps"
if [ -f "$built/libheif" ] && [ -f "$built/libde265" ] && [ -f "$built/dav1d" ]; then
  source_of() { # the unpacked source of a library at its recorded version
    local version
    version=$(cat "$built/$1")
    ls -d "$deps/src/$1_$version/$1"-*/ 2>/dev/null | head -n 1
  }
  stamp="$(cat "$built/libheif" "$built/libde265" "$built/dav1d" | tr '\n' ' ')"
  if [ "$(cat "$heif_deps/.built" 2>/dev/null)" != "$stamp" ]; then
    echo "fuzz: building libde265, dav1d and libheif with frame pointers"
    rm -rf "$heif_deps" "$build/heif-build"
    mkdir -p "$build/heif-build"
    flags="-g -fno-omit-frame-pointer"
    mapfile -t options <"$built/libde265.options"
    CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" cmake -S "$(source_of libde265)" \
      -B "$build/heif-build/libde265" -G Ninja "${options[@]}" -DCMAKE_INSTALL_PREFIX="$heif_deps" >/dev/null
    cmake --build "$build/heif-build/libde265" >/dev/null && cmake --install "$build/heif-build/libde265" >/dev/null
    mapfile -t options <"$built/dav1d.options"
    CC=clang CFLAGS="$flags" meson setup "$build/heif-build/dav1d" "$(source_of dav1d)" "${options[@]}" \
      --prefix="$heif_deps" >/dev/null
    meson compile -C "$build/heif-build/dav1d" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
    meson install -C "$build/heif-build/dav1d" >/dev/null
    mapfile -t options <"$built/libheif.options"
    PKG_CONFIG_LIBDIR="$heif_deps/lib/pkgconfig:/usr/lib/x86_64-linux-gnu/pkgconfig:/usr/share/pkgconfig" \
      CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" cmake -S "$(source_of libheif)" \
      -B "$build/heif-build/libheif" -G Ninja "${options[@]}" -DWITH_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX="$heif_deps" \
      >/dev/null
    cmake --build "$build/heif-build/libheif" >/dev/null && cmake --install "$build/heif-build/libheif" >/dev/null
    echo "$stamp" >"$heif_deps/.built"
  fi
  heif_options=(-DHEIF_INCLUDE_DIR="$heif_deps/include" -DHEIF_heif_LIBRARY="$heif_deps/lib/libheif.a"
    -DHEIF_de265_LIBRARY="$heif_deps/lib/libde265.a" -DHEIF_dav1d_LIBRARY="$heif_deps/lib/libdav1d.a")
fi

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -ra targets <<<"$FUZZ_TARGETS"
else
  for file in "$top"/fuzz/*_fuzzer.cpp; do
    name=$(basename "$file" .cpp)
    targets+=("${name%_fuzzer}")
  done
fi

echo "fuzz: building ${targets[*]}"
cmake -S "$top" -B "$build/tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTOLVEX_LIBFUZZER=ON -DTOLVEX_DEPS_DIR="$deps" \
  -DCMAKE_C_FLAGS="$coverage $sanitizers" -DCMAKE_CXX_FLAGS="$coverage $sanitizers" \
  "${jpeg_options[@]}" "${heif_options[@]}" >/dev/null
cmake --build "$build/tree" --target "${targets[@]/%/_fuzzer}" >/dev/null

mkdir -p "$build/findings"
run_target() {
  local target=$1 corpus="$build/corpus-$1"
  mkdir -p "$corpus"
  # The test pictures seed the picture targets without seeds of their own (as text
  # they only make the other targets' inputs long, and the JPEG target has smaller
  # pictures of the same kinds, each run decoding a few times).
  if [ -d "$top/fuzz/corpus/$target" ]; then
    cp -n "$top/fuzz/corpus/$target"/* "$corpus/" 2>/dev/null
  elif grep -q '"fuzz/FuzzPictures.h"' "$top/fuzz/${target}_fuzzer.cpp"; then
    cp -n "$top"/tests/fixtures/images/* "$corpus/" 2>/dev/null || true
  fi
  # One allocation above 600 MB or a process above 1 GB is a finding: the readers
  # promise to stay far below that.
  # FUZZ_WORKERS runs that many processes of the target on its corpus, each for the
  # whole time (libFuzzer's jobs: each logs to a fuzz-<n>.log of its own, which
  # libFuzzer copies into its own log when the job ends).
  local workers=${FUZZ_WORKERS:-1} parallel=()
  [ "$workers" -gt 1 ] && parallel=(-jobs="$workers" -workers="$workers")
  (cd "$build/findings" && LSAN_OPTIONS="suppressions=$top/fuzz/lsan-suppressions.txt" nice -n 19 "$build/tree/fuzz/${target}_fuzzer" "$corpus" -max_total_time="$seconds" \
    -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=1024 -malloc_limit_mb=600 -print_final_stats=1 -artifact_prefix="$target-" \
    "${parallel[@]}" >"$build/$target.log" 2>&1) || true
  rm -f "$build/findings"/fuzz-*.log
  grep -E "^(#[0-9]+ +(INITED|DONE)|Done|==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" \
    "$build/$target.log" | sed "s/^/$target: /"
  ! grep -qE "==[0-9]+==ERROR|^SUMMARY|timeout|out-of-memory|deadly signal" "$build/$target.log"
}

status=0
running=0
for target in "${targets[@]}"; do
  echo "== ${target}_fuzzer for ${seconds} s"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
# Scratch folders of targets that read files, left by runs that crashed.
# Their links point into /dev/shm.
for scratch in "$build"/findings/TOLVEXFUZZ*; do
  [ -L "$scratch" ] && rm -rf "$(readlink "$scratch")"
  rm -rf "$scratch"
done
echo "fuzz: findings of all runs so far in $build/findings: $(ls "$build/findings" | tr "\n" " ")"
exit $status
