#!/usr/bin/env bash
# Installs what the build and the tests need, once: Debian packages, the Japanese
# locale, and the Windows builds of libjpeg-turbo, Little CMS and GoogleTest under
# build/deps.
# Safe to run again; it only does what is missing.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/build/deps"
prefix="$deps/mingw"

packages=(
  cmake make g++ clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 mingw-w64-tools nasm
  wine wine64 xvfb xauth xdotool imagemagick x11-utils
  locales fonts-ipafont-gothic
  libjpeg62-turbo-dev libjpeg-turbo-progs googletest liblcms2-dev
  dpkg-dev time ninja-build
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

# Debian's source package of libjpeg-turbo, fetched with a private apt configuration
# so that the machine's own sources and package lists stay untouched.
fetch_libjpeg_source() {
  local apt="$deps/apt"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$deps/src"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt/sources/debian.sources"
  local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
              -o "Dir::State::Lists=$apt/lists")
  apt-get "${opts[@]}" update -q >/dev/null
  (cd "$deps/src" && apt-get "${opts[@]}" source -q libjpeg-turbo >/dev/null)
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

install_packages
enable_japanese_locale
build_libjpeg
build_lcms2
build_googletest
