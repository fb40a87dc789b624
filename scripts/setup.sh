#!/usr/bin/env bash
# Installs what the build and the tests need, once: Debian packages, the Japanese
# locale, the Windows builds of the picture libraries (libjpeg-turbo, zlib, libpng,
# giflib, libwebp), Little CMS and GoogleTest under build/deps, and the photographs
# of `make run`'s demo group. Safe to run again; it only does what is missing.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/build/deps"
prefix="$deps/mingw"

packages=(
  cmake make g++ clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 mingw-w64-tools nasm
  wine wine64 xvfb xauth xdotool imagemagick x11-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  locales fonts-ipafont-gothic
  libjpeg62-turbo-dev libjpeg-turbo-progs googletest liblcms2-dev
  zlib1g-dev libpng-dev libgif-dev libwebp-dev webp netpbm
  dpkg-dev time ninja-build
  nsis zip
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

enable_japanese_locale() {
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return
  echo "setup: generating ja_JP.UTF-8"
  as_root sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
}

# Debian's source packages, fetched with a private apt configuration so that the
# machine's own sources and package lists stay untouched.
fetch_source() {
  local apt="$deps/apt"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$deps/src"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt/sources/debian.sources"
  local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
              -o "Dir::State::Lists=$apt/lists")
  [ -f "$apt/updated" ] || { apt-get "${opts[@]}" update -q >/dev/null && touch "$apt/updated"; }
  (cd "$deps/src" && apt-get "${opts[@]}" source -q "$@" >/dev/null)
}
fetch_libjpeg_source() { fetch_source libjpeg-turbo; }

# The unpacked source of a package at the Debian version the build is made for
# (package=version), fetched when missing; the unpacked folder is checked too.
pinned_source() {
  local package=$1 directory=$2
  [ -d "$deps/src/$directory" ] || fetch_source "$package"
  if [ ! -d "$deps/src/$directory" ]; then
    echo "setup: the source of $package did not unpack as $directory" >&2
    exit 1
  fi
  echo "$deps/src/$directory"
}

build_libjpeg() {
  [ -f "$prefix/lib/libjpeg.a" ] && return
  echo "setup: building libjpeg-turbo for Windows"
  ls -d "$deps"/src/libjpeg-turbo-*/ >/dev/null 2>&1 || fetch_libjpeg_source
  local src
  src=$(ls -d "$deps"/src/libjpeg-turbo-*/ | head -n 1)
  cmake -S "$src" -B "$deps/build-libjpeg" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$deps/build-libjpeg" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libjpeg" >/dev/null
}

# zlib, libpng, giflib and libwebp for Windows: static, at Debian's versions.
mingw=x86_64-w64-mingw32
# Debian's zlib source has no Windows makefile: its library files are compiled
# directly, as are giflib's below.
build_zlib() {
  [ -f "$prefix/lib/libz.a" ] && return
  echo "setup: building zlib for Windows"
  local src
  src=$(pinned_source zlib=1:1.2.13.dfsg-1 zlib-1.2.13.dfsg)
  compile_library "$src" libz.a adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
    inffast inflate inftrees trees uncompr zutil
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
}

# Compiles the named C files of a source folder into a static library in $prefix/lib.
compile_library() {
  local src=$1 library=$2 file
  shift 2
  local objects=() out="$deps/build-${library%.a}"
  mkdir -p "$out" "$prefix/lib" "$prefix/include"
  for file in "$@"; do
    $mingw-gcc -O2 -I"$src" -c "$src/$file.c" -o "$out/$file.o"
    objects+=("$out/$file.o")
  done
  rm -f "$out/$library"
  $mingw-ar rcs "$out/$library" "${objects[@]}"
  cp "$out/$library" "$prefix/lib/"
}

build_libpng() {
  [ -f "$prefix/lib/libpng16.a" ] && return
  echo "setup: building libpng for Windows"
  local src
  src=$(pinned_source libpng1.6=1.6.39-2+deb12u5 libpng1.6-1.6.39)
  cmake -S "$src" -B "$deps/build-libpng" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  cmake --build "$deps/build-libpng" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libpng" >/dev/null
}

build_giflib() {
  [ -f "$prefix/lib/libgif.a" ] && return
  echo "setup: building giflib for Windows"
  local src
  src=$(pinned_source giflib=5.2.1-2.5+deb12u1 giflib-5.2.1)
  compile_library "$src" libgif.a dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray \
    quantize
  cp "$src/gif_lib.h" "$prefix/include/"
}

build_libwebp() {
  [ -f "$prefix/lib/libwebpdemux.a" ] && return
  echo "setup: building libwebp for Windows"
  local src
  src=$(pinned_source libwebp=1.2.4-0.2+deb12u1 libwebp-1.2.4)
  local tools=()
  local tool
  for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS; do
    tools+=("-DWEBP_BUILD_$tool=OFF")
  done
  cmake -S "$src" -B "$deps/build-libwebp" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DWEBP_BUILD_LIBWEBPMUX=ON "${tools[@]}" >/dev/null
  cmake --build "$deps/build-libwebp" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libwebp" >/dev/null
}

# Little CMS from Debian's source package, the version the native build uses.
lcms2_version=2.14

build_lcms2() {
  [ -f "$prefix/lib/liblcms2.a" ] && return
  echo "setup: building Little CMS $lcms2_version for Windows"
  local apt="$deps/apt"
  if ! ls -d "$deps/src/lcms2-$lcms2_version/" >/dev/null 2>&1; then
    mkdir -p "$apt/sources" "$apt/lists/partial" "$deps/src"
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt/sources/debian.sources"
    local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
                -o "Dir::State::Lists=$apt/lists")
    apt-get "${opts[@]}" update -q >/dev/null
    (cd "$deps/src" && apt-get "${opts[@]}" source -q "lcms2=$(apt-cache "${opts[@]}" showsrc lcms2 |
      sed -n "s/^Version: \($lcms2_version-.*\)/\1/p" | head -n 1)" >/dev/null)
  fi
  local src="$deps/src/lcms2-$lcms2_version"
  [ -d "$src" ] || { echo "setup: Debian's lcms2 source is not version $lcms2_version" >&2; exit 1; }
  rm -rf "$deps/build-lcms2" && mkdir -p "$deps/build-lcms2"
  (cd "$deps/build-lcms2" &&
    "$src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2 \
      --prefix="$prefix" --enable-static --disable-shared --without-jpeg --without-tiff --without-zlib >/dev/null &&
    make -C src -j"$(nproc)" install >/dev/null && make -C include install >/dev/null)
  grep -q "#define LCMS_VERSION *${lcms2_version/./}0" "$prefix/include/lcms2.h" ||
    { echo "setup: the Little CMS built is not version $lcms2_version" >&2; exit 1; }
}

build_googletest() {
  [ -f "$prefix/lib/libgtest.a" ] && return
  echo "setup: building GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$deps/build-gtest" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/build-gtest" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-gtest" >/dev/null
}

# Photographs under free licences (Creative Commons, see its copyright file) for the
# demo group of `make run`, unpacked from Debian's package into build/deps without
# installing it. Optional: when it cannot be had, `make run` shows res/demo instead,
# and the next try waits a day rather than slowing every build down.
demo_package=lomiri-wallpapers-16.04
fetch_demo_photos() {
  local target="$deps/demo-photos" missing="$deps/demo-photos.missing"
  [ -f "$target/.complete" ] && return
  [ -n "$(find "$missing" -mmin -1440 2>/dev/null)" ] && return
  echo "setup: unpacking the demo photographs of $demo_package"
  local download
  download=$(mktemp -d)
  if (cd "$download" && { apt-get download -q "$demo_package" >/dev/null 2>&1 \
      || { as_root apt-get update -qq && apt-get download -q "$demo_package" >/dev/null 2>&1; }; }) \
      && rm -rf "$target" && dpkg-deb -x "$download"/*.deb "$target"; then
    touch "$target/.complete"
    rm -f "$missing"
  else
    echo "setup: $demo_package cannot be had; make run shows the pictures of res/demo instead" >&2
    mkdir -p "$deps"
    touch "$missing"
  fi
  rm -rf "$download"
}

install_packages
enable_japanese_locale
fetch_demo_photos
build_libjpeg
build_zlib
build_libpng
build_giflib
build_libwebp
build_lcms2
build_googletest
