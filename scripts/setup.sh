#!/usr/bin/env bash
# Installs what the build and the tests need, once: Debian packages, the Japanese
# and English locales, the Windows builds of the picture libraries (libjpeg-turbo, zlib, libpng,
# giflib, libwebp), Little CMS and GoogleTest under the deps folder (DEPS_DIR, by
# default $BUILD_DIR/deps, relative paths from the top folder), and the photographs
# of `make run`'s demo group. Safe to run again: a quick check first, and only what
# is missing is done. Every library built here is pinned to one version, checked
# after the build.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps=${DEPS_DIR:-${BUILD_DIR:-build}/deps}
case "$deps" in /*) ;; *) deps="$top/$deps" ;; esac
prefix="$deps/mingw"

packages=(
  cmake make g++ clang clang-format libclang-rt-14-dev llvm-14
  g++-mingw-w64-x86-64 mingw-w64-tools nasm
  wine wine64 xvfb xauth xdotool imagemagick x11-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  locales fonts-ipafont-gothic fonts-dejavu-core
  libjpeg62-turbo-dev libjpeg-turbo-progs googletest liblcms2-dev
  libheif-dev libheif-examples meson
  zlib1g-dev libpng-dev libgif-dev libwebp-dev webp netpbm
  dpkg-dev time ninja-build valgrind
  nsis zip
)

# The version each library built for Windows must have: the file under the prefix
# and the line in it that says so.
declare -A built_version=(
  [libjpeg-turbo]="lib/pkgconfig/libjpeg.pc|^Version: 2\.1\.5$"
  [zlib]="include/zlib.h|#define ZLIB_VERSION \"1\.2\.13\""
  [libpng]="lib/pkgconfig/libpng16.pc|^Version: 1\.6\.39$"
  [giflib]="include/gif_lib.h|#define GIFLIB_MAJOR 5$|#define GIFLIB_MINOR 2$|#define GIFLIB_RELEASE 1$"
  [libwebp]="lib/pkgconfig/libwebp.pc|^Version: 1\.2\.4$"
  [lcms2]="include/lcms2.h|#define LCMS_VERSION *2140$"
  [googletest]="lib/pkgconfig/gtest.pc|^Version: 1\.12\.1$"
  [libde265]="include/libde265/de265-version.h|#define LIBDE265_VERSION \"1\.0\.11\"$"
  [dav1d]="lib/pkgconfig/dav1d.pc|^Version: 1\.0\.0$"
  [libheif]="lib/pkgconfig/libheif.pc|^Version: 1\.15\.1$"
)
# GoogleTest is built from Debian's googletest package, at this upstream version.
googletest_version=1.12.1

has_built_version() {
  local file pattern
  IFS='|' read -r file pattern <<<"${built_version[$1]}"
  [ -f "$prefix/$file" ] || return 1
  local patterns
  IFS='|' read -r -a patterns <<<"${built_version[$1]#*|}"
  for pattern in "${patterns[@]}"; do grep -q "$pattern" "$prefix/$file" || return 1; done
}

# After a build, or when a library is there already: the pinned version or a clear stop.
check_built_version() {
  has_built_version "$1" && return
  echo "setup: $prefix holds a $1 that is not the version the build is made for" \
    "(${built_version[$1]%%|*} should match '${built_version[$1]#*|}'); remove $deps to build it again" >&2
  exit 1
}

# Everything there: the packages, the locale, every library at its version and the
# demo photographs (or the note that they cannot be had). No apt, no network.
everything_present() {
  [ "$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c 'install ok installed')" \
    -eq ${#packages[@]} ] || return 1
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' || return 1
  locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$' || return 1
  local library
  for library in "${!built_version[@]}"; do has_built_version "$library" || return 1; done
  [ -f "$prefix/$libheif_threads_note" ] || return 1
  [ -f "$deps/demo-photos/.complete" ] || [ -f "$deps/demo-photos.missing" ]
}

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

# The Japanese locale the tests run in, and the English one of the English user
# interface's tests.
enable_locale() {
  local name=$1 pattern=$2
  locale -a 2>/dev/null | grep -qi "^$pattern\$" && return
  echo "setup: generating $name"
  as_root sed -i "s/^# *\($name UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$name UTF-8" /etc/locale.gen || echo "$name UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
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
  [ -f "$prefix/lib/libjpeg.a" ] && { check_built_version libjpeg-turbo; return; }
  echo "setup: building libjpeg-turbo for Windows"
  local src
  src=$(pinned_source libjpeg-turbo=1:2.1.5-2 libjpeg-turbo-2.1.5)
  cmake -S "$src" -B "$deps/build-libjpeg" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$deps/build-libjpeg" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libjpeg" >/dev/null
  check_built_version libjpeg-turbo
}

# zlib, libpng, giflib and libwebp for Windows: static, at Debian's versions.
mingw=x86_64-w64-mingw32
# Debian's zlib source has no Windows makefile: its library files are compiled
# directly, as are giflib's below.
build_zlib() {
  [ -f "$prefix/lib/libz.a" ] && { check_built_version zlib; return; }
  echo "setup: building zlib for Windows"
  local src
  src=$(pinned_source zlib=1:1.2.13.dfsg-1 zlib-1.2.13.dfsg)
  compile_library "$src" libz.a adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
    inffast inflate inftrees trees uncompr zutil
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  check_built_version zlib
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
  [ -f "$prefix/lib/libpng16.a" ] && { check_built_version libpng; return; }
  echo "setup: building libpng for Windows"
  local src
  src=$(pinned_source libpng1.6=1.6.39-2+deb12u5 libpng1.6-1.6.39)
  cmake -S "$src" -B "$deps/build-libpng" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  cmake --build "$deps/build-libpng" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libpng" >/dev/null
  check_built_version libpng
}

build_giflib() {
  [ -f "$prefix/lib/libgif.a" ] && { check_built_version giflib; return; }
  echo "setup: building giflib for Windows"
  local src
  src=$(pinned_source giflib=5.2.1-2.5+deb12u1 giflib-5.2.1)
  compile_library "$src" libgif.a dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray \
    quantize
  cp "$src/gif_lib.h" "$prefix/include/"
  check_built_version giflib
}

build_libwebp() {
  [ -f "$prefix/lib/libwebpdemux.a" ] && { check_built_version libwebp; return; }
  echo "setup: building libwebp for Windows"
  local src
  src=$(pinned_source libwebp=1.2.4-0.2+deb12u1 libwebp-1.2.4)
  local tools=()
  local tool
  for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS; do
    tools+=("-DWEBP_BUILD_$tool=OFF")
  done
  cmake -S "$src" -B "$deps/build-libwebp" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DWEBP_BUILD_LIBWEBPMUX=ON "${tools[@]}" >/dev/null
  cmake --build "$deps/build-libwebp" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libwebp" >/dev/null
  check_built_version libwebp
}

build_lcms2() {
  [ -f "$prefix/lib/liblcms2.a" ] && { check_built_version lcms2; return; }
  echo "setup: building Little CMS for Windows"
  local src
  src=$(pinned_source lcms2=2.14-2+deb12u1 lcms2-2.14)
  rm -rf "$deps/build-lcms2" && mkdir -p "$deps/build-lcms2"
  (cd "$deps/build-lcms2" &&
    "$src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2 \
      --prefix="$prefix" --enable-static --disable-shared --without-jpeg --without-tiff --without-zlib >/dev/null &&
    make -C src -j"$(nproc)" install >/dev/null && make -C include install >/dev/null)
  check_built_version lcms2
}

# HEIF pictures: libheif with the HEVC (libde265) and AV1 (dav1d) decoders, no
# encoders, no plug-in loading: one static library each, found through pkg-config.
build_libde265() {
  [ -f "$prefix/lib/libde265.a" ] && { check_built_version libde265; return; }
  echo "setup: building libde265 for Windows"
  local src
  src=$(pinned_source libde265=1.0.11-1+deb12u2 libde265-1.0.11)
  cmake -S "$src" -B "$deps/build-libde265" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF >/dev/null
  cmake --build "$deps/build-libde265" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libde265" >/dev/null
  check_built_version libde265
}

build_dav1d() {
  [ -f "$prefix/lib/libdav1d.a" ] && { check_built_version dav1d; return; }
  echo "setup: building dav1d for Windows"
  local src
  src=$(pinned_source dav1d=1.0.0-2+deb12u1 dav1d-1.0.0)
  rm -rf "$deps/build-dav1d"
  meson setup "$deps/build-dav1d" "$src" --cross-file "$top/cmake/mingw-w64.meson" --prefix="$prefix" \
    --libdir=lib --buildtype=release --default-library=static -Denable_tools=false -Denable_tests=false \
    -Denable_examples=false >/dev/null
  meson install -C "$deps/build-dav1d" >/dev/null
  check_built_version dav1d
}

# libheif 1.15 starts libde265 with one worker thread and leaves dav1d to take
# every processor: both decoders are set to two threads, the one change made to its
# source (noted in installer/licences/libheif.txt). A file in the prefix records it.
libheif_threads_note="share/tolvex/libheif-decoder-threads"
set_libheif_decoder_threads() {
  local plugins="$1/libheif/plugins"
  sed -i 's/de265_start_worker_threads(decoder->ctx, 1);/de265_start_worker_threads(decoder->ctx, 2);/' \
    "$plugins/heif_decoder_libde265.cc"
  grep -q 'settings.n_threads = 2;' "$plugins/heif_decoder_dav1d.cc" ||
    sed -i 's/^\( *\)decoder->settings.all_layers = 0;/&\n\1decoder->settings.n_threads = 2;\n\1decoder->settings.max_frame_delay = 1;/' \
      "$plugins/heif_decoder_dav1d.cc"
  grep -q 'de265_start_worker_threads(decoder->ctx, 2);' "$plugins/heif_decoder_libde265.cc" &&
    grep -q 'settings.n_threads = 2;' "$plugins/heif_decoder_dav1d.cc" || {
    echo "setup: libheif's decoder plug-ins could not be set to two threads" >&2
    exit 1
  }
}

build_libheif() {
  [ -f "$prefix/lib/libheif.a" ] && [ -f "$prefix/$libheif_threads_note" ] && { check_built_version libheif; return; }
  echo "setup: building libheif for Windows"
  local src
  src=$(pinned_source libheif=1.15.1-1+deb12u1 libheif-1.15.1)
  set_libheif_decoder_threads "$src"
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR=/ \
    cmake -S "$src" -B "$deps/build-libheif" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DTOLVEX_DEPS_DIR="$deps" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="-DLIBDE265_STATIC_BUILD" -DCMAKE_CXX_FLAGS="-DLIBDE265_STATIC_BUILD" \
    -DWITH_LIBDE265=ON -DWITH_DAV1D=ON -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF \
    -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF -DWITH_FUZZERS=OFF \
    -DENABLE_PLUGIN_LOADING=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$deps/build-libheif" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libheif" >/dev/null
  mkdir -p "$(dirname "$prefix/$libheif_threads_note")"
  echo 2 >"$prefix/$libheif_threads_note"
  check_built_version libheif
}

build_googletest() {
  [ -f "$prefix/lib/libgtest.a" ] && { check_built_version googletest; return; }
  local version
  version=$(dpkg-query -W -f='${Version}' googletest)
  if [[ "$version" != "$googletest_version"-* ]]; then
    echo "setup: Debian's googletest is version $version; the build is made for $googletest_version" >&2
    exit 1
  fi
  echo "setup: building GoogleTest $googletest_version for Windows"
  cmake -S /usr/src/googletest -B "$deps/build-gtest" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/build-gtest" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-gtest" >/dev/null
  check_built_version googletest
}

# Photographs under free licences (Creative Commons, see its copyright file) for the
# demo group of `make run`, unpacked from Debian's package into the deps folder without
# installing it. Optional: when it cannot be had, `make run` shows res/demo instead,
# and the next try waits a day rather than slowing every build down.
demo_package=lomiri-wallpapers-16.04
fetch_demo_photos() {
  local target="$deps/demo-photos" missing="$deps/demo-photos.missing"
  [ -f "$target/.complete" ] && return
  [ -n "$(find "$missing" -mmin -1440 2>/dev/null)" ] && return
  echo "setup: unpacking the demo photographs of $demo_package"
  mkdir -p "$deps"  # dpkg-deb makes the target folder, not its parents
  local download
  download=$(mktemp -d)
  if (cd "$download" && { apt-get download -q "$demo_package" >/dev/null 2>&1 \
      || { as_root apt-get update -qq && apt-get download -q "$demo_package" >/dev/null 2>&1; }; }) \
      && rm -rf "$target" && dpkg-deb -x "$download"/*.deb "$target"; then
    touch "$target/.complete"
    rm -f "$missing"
  else
    echo "setup: $demo_package cannot be had; make run shows the pictures of res/demo instead" >&2
    touch "$missing"
  fi
  rm -rf "$download"
}

everything_present && exit 0
install_packages
enable_locale ja_JP.UTF-8 'ja_JP\.utf-\?8'
enable_locale en_US.UTF-8 'en_US\.utf-\?8'
fetch_demo_photos
build_libjpeg
build_zlib
build_libpng
build_giflib
build_libwebp
build_lcms2
build_libde265
build_dav1d
build_libheif
build_googletest
