#!/usr/bin/env bash
# Installs what the build and the tests need, once: Debian packages, the Japanese
# and English locales, the Windows builds of the picture libraries (libjpeg-turbo, zlib,
# libpng, giflib, libwebp), Little CMS, libheif.dll (libheif with libde265 and dav1d) and
# GoogleTest under the deps folder (DEPS_DIR, by default $BUILD_DIR/deps, relative
# paths from the top folder), native static builds of libheif, libde265 and dav1d from
# the same sources, and the photographs of `make run`'s demo group. Safe to run again:
# a quick check first, and only what is missing is done. Each library is built from
# the newest version of its Debian source in its pin's suites, at or above the pin;
# the version built is recorded and checked against the installed files.
# `setup.sh --status` (make deps-status) lists the pins behind their suites.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps=${DEPS_DIR:-${BUILD_DIR:-build}/deps}
case "$deps" in /*) ;; *) deps="$top/$deps" ;; esac
prefix="$deps/mingw"
native="$deps/native"
# The suites of Debian 12 (with its security fixes) and of Debian 13.
bookworm="bookworm bookworm-updates bookworm-security"
trixie="trixie trixie-updates trixie-security"

packages=(
  cmake make g++ clang clang-format libclang-rt-14-dev llvm-14
  g++-mingw-w64-x86-64 mingw-w64-tools nasm
  wine wine64 xvfb xauth xdotool imagemagick x11-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  locales fonts-ipafont-gothic fonts-dejavu-core
  libjpeg62-turbo-dev libjpeg-turbo-progs googletest liblcms2-dev
  libx265-dev libaom-dev pkgconf meson
  zlib1g-dev libpng-dev libgif-dev libwebp-dev webp netpbm
  dpkg-dev time ninja-build valgrind
  nsis zip
)

# The Debian source package each library is built from: the lowest version accepted
# and the suites searched. The set-up builds the newest version of the source those
# suites hold at or above it (the archive drops a version's files once a newer fix is
# published, so an exact pin would stop working), and records what it built.
declare -A pin=(
  [libjpeg-turbo]="1:2.1.5-2|$bookworm"
  [zlib]="1:1.2.13.dfsg-1+deb12u1|$bookworm"
  [libpng1.6]="1.6.39-2+deb12u6|$bookworm"
  [giflib]="5.2.1-2.5+deb12u1|$bookworm"
  [libwebp]="1.2.4-0.2+deb12u1|$bookworm"
  [lcms2]="2.14-2+deb12u1|$bookworm"
  [libde265]="1.1.3-0+deb13u1|$trixie"
  [dav1d]="1.5.1-1|$trixie"
  [libheif]="1.23.7-2~deb13u1|$trixie"
)
# The libraries built, each under the prefix it goes into: the Windows builds of every
# source, and native builds of the HEIF decoders so that the native tests, fuzz
# targets and benchmarks run what ships.
windows_libraries=(libjpeg-turbo zlib libpng1.6 giflib libwebp lcms2 libde265 dav1d libheif)
native_libraries=(libde265 dav1d libheif)
# GoogleTest is built from Debian's googletest package, at this upstream version.
googletest_version=1.12.1

lowest_version() { echo "${pin[$1]%%|*}"; }
pin_suites() { echo "${pin[$1]#*|}"; }
# A Debian version without its epoch and revision, as the library's own files say it.
upstream_version() {
  local version=${1#*:}
  version=${version%-*}
  echo "${version%.dfsg*}"
}
# The Debian version of a source the set-up built into a prefix, from its record.
recorded_version() { cat "$2/share/tolvex/built/$1" 2>/dev/null; }

# The version a prefix's installed files say a library has.
installed_version() {
  local library=$1 root=$2
  case $library in
    libjpeg-turbo) sed -n 's/^Version: //p' "$root/lib/pkgconfig/libjpeg.pc" ;;
    zlib) sed -n 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p' "$root/include/zlib.h" ;;
    libpng1.6) sed -n 's/^Version: //p' "$root/lib/pkgconfig/libpng16.pc" ;;
    giflib)
      local h="$root/include/gif_lib.h"
      echo "$(sed -n 's/^#define GIFLIB_MAJOR //p' "$h").$(sed -n 's/^#define GIFLIB_MINOR //p' "$h").$(sed -n 's/^#define GIFLIB_RELEASE //p' "$h")" ;;
    libwebp) sed -n 's/^Version: //p' "$root/lib/pkgconfig/libwebp.pc" ;;
    lcms2)
      local n
      n=$(sed -n 's/^#define LCMS_VERSION *\([0-9]*\).*/\1/p' "$root/include/lcms2.h")
      [ -n "$n" ] && echo "$((n / 1000)).$((n % 1000 / 10))" ;;
    libde265) sed -n 's/^#define LIBDE265_VERSION "\(.*\)"$/\1/p' "$root/include/libde265/de265-version.h" ;;
    dav1d) sed -n 's/^Version: //p' "$root/lib/pkgconfig/dav1d.pc" ;;
    libheif) sed -n 's/^Version: //p' "$root/lib/pkgconfig/libheif.pc" ;;
    googletest) sed -n 's/^Version: //p' "$root/lib/pkgconfig/gtest.pc" ;;
  esac 2>/dev/null
}

# A library is there when its record is at or above the pin and its installed files
# say the recorded version. Local files only: the quick check.
has_built_version() {
  local library=$1 root=$2 recorded
  if [ "$library" = googletest ]; then
    [ "$(installed_version googletest "$root")" = "$googletest_version" ]
    return
  fi
  recorded=$(recorded_version "$library" "$root")
  [ -n "$recorded" ] && dpkg --compare-versions "$recorded" ge "$(lowest_version "$library")" || return 1
  [ "$(installed_version "$library" "$root")" = "$(upstream_version "$recorded")" ]
}

# After a build: the version recorded, and the installed files saying it, or a clear stop.
record_built_version() {
  local library=$1 root=$2 version=$3
  mkdir -p "$root/share/tolvex/built"
  echo "$version" >"$root/share/tolvex/built/$library"
  has_built_version "$library" "$root" && return
  echo "setup: $root holds a $library whose files say version '$(installed_version "$library" "$root")'," \
    "not $(upstream_version "$version") of the source built; remove $deps to build it again" >&2
  exit 1
}

# The options a library was built with, recorded beside its version for the licence
# texts of the release (`make dist`).
record_build_options() {
  local library=$1 root=$2
  shift 2
  mkdir -p "$root/share/tolvex/built"
  printf '%s\n' "$@" | sed "s|$deps|<deps>|g; s|$top|<source>|g" >"$root/share/tolvex/built/$library.options"
}

# Everything there: the packages, the locale, every library at its version and the
# demo photographs (or the note that they cannot be had). No apt, no network.
everything_present() {
  [ "$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c 'install ok installed')" \
    -eq ${#packages[@]} ] || return 1
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' || return 1
  locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$' || return 1
  local library
  for library in "${windows_libraries[@]}" googletest; do has_built_version "$library" "$prefix" || return 1; done
  for library in "${native_libraries[@]}"; do has_built_version "$library" "$native" || return 1; done
  [ -f "$prefix/bin/libheif.dll" ] || return 1
  for library in libde265 dav1d libheif; do [ -f "$prefix/share/tolvex/built/$library.options" ] || return 1; done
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
# machine's own sources and package lists stay untouched: the machine's Debian 12
# suites as source suites, and Debian 13's beside them.
apt_dir="$deps/apt"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
          -o "Dir::State::Lists=$apt_dir/lists")
lists_updated=
write_source_suites() {
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
  local sources
  sources=$(sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources)
  printf '%s\n\n%s\n' "$sources" "$(sed 's/bookworm/trixie/g' <<<"$sources")" >"$apt_dir/sources/new"
  if cmp -s "$apt_dir/sources/new" "$apt_dir/sources/debian.sources"; then
    rm "$apt_dir/sources/new"
  else
    mv "$apt_dir/sources/new" "$apt_dir/sources/debian.sources"
    rm -f "$apt_dir/updated"
  fi
  [ -f "$apt_dir/updated" ] || update_source_lists
}
update_source_lists() {
  echo "setup: updating the private lists of Debian's source packages" >&2
  apt-get "${apt_opts[@]}" update -q >/dev/null </dev/null
  touch "$apt_dir/updated"
  lists_updated=1
}

# "version suite" of the newest version of a source in the suites of its pin, from
# the private lists (the version without its epoch, as the archive's file names say).
newest_source() {
  local package=$1 suite version best= best_suite=
  for suite in $(pin_suites "$package"); do
    version=$(apt-get "${apt_opts[@]}" source --print-uris -q "$package/$suite" 2>/dev/null |
      sed -n "s|^'[^']*/${package}_\([^/']*\)\.dsc' .*|\1|p" | sed 's/%2b/+/gI; s/%7e/~/gI; s/%3a/:/gI')
    [ -n "$version" ] || continue
    if [ -z "$best" ] || dpkg --compare-versions "$version" gt "$best"; then
      best=$version best_suite=$suite
    fi
  done
  [ -n "$best" ] && echo "$best $best_suite"
}

# The unpacked source of a library: the newest version in its pin's suites at or above
# the pin, fetched into a folder of that version when missing, and checked once
# unpacked. Prints "folder|Debian version".
pinned_source() {
  local package=$1 lowest found version suite
  lowest=$(lowest_version "$package")
  write_source_suites
  found=$(newest_source "$package" || true)
  if { [ -z "$found" ] || dpkg --compare-versions "${found%% *}" lt "${lowest#*:}"; } && [ -z "$lists_updated" ]; then
    update_source_lists
    found=$(newest_source "$package" || true)
  fi
  if [ -z "$found" ] || dpkg --compare-versions "${found%% *}" lt "${lowest#*:}"; then
    echo "setup: the suites $(pin_suites "$package") hold no source of $package at or above $lowest" \
      "(newest: ${found%% *})" >&2
    exit 1
  fi
  version=${found%% *} suite=${found#* }
  local folder="$deps/src/${package}_$version"
  if [ ! -f "$folder/.complete" ]; then
    rm -rf "$folder" && mkdir -p "$folder"
    if ! (cd "$folder" && apt-get "${apt_opts[@]}" source -q "$package/$suite" >/dev/null 2>&1); then
      # A version replaced since the lists were made is gone from the archive.
      [ -z "$lists_updated" ] && update_source_lists
      rm -rf "$folder" && mkdir -p "$folder"
      (cd "$folder" && apt-get "${apt_opts[@]}" source -q "$package/$suite" >/dev/null) || {
        echo "setup: the source of $package $version could not be fetched from $suite" >&2
        exit 1
      }
    fi
    touch "$folder/.complete"
  fi
  local dsc unpacked full
  dsc=$(ls "$folder"/*.dsc | head -n 1)
  full=$(sed -n 's/^Version: //p' "$dsc")
  unpacked=$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$unpacked" ] || [ "$(dpkg-parsechangelog -l "$unpacked/debian/changelog" -S Version)" != "$full" ] ||
      [ "${full#*:}" != "$version" ] || dpkg --compare-versions "$full" lt "$lowest"; then
    echo "setup: the source of $package in $folder is not the version $version it was fetched as" >&2
    exit 1
  fi
  echo "$unpacked|$full"
}

build_libjpeg() {
  has_built_version libjpeg-turbo "$prefix" && return
  echo "setup: building libjpeg-turbo for Windows"
  local source src
  source=$(pinned_source libjpeg-turbo) src=${source%|*}
  rm -rf "$deps/build-libjpeg"
  cmake -S "$src" -B "$deps/build-libjpeg" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$deps/build-libjpeg" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libjpeg" >/dev/null
  record_built_version libjpeg-turbo "$prefix" "${source#*|}"
}

# zlib, libpng, giflib and libwebp for Windows: static, at Debian's versions.
mingw=x86_64-w64-mingw32
# Debian's zlib source has no Windows makefile: its library files are compiled
# directly, as are giflib's below.
build_zlib() {
  has_built_version zlib "$prefix" && return
  echo "setup: building zlib for Windows"
  local source src
  source=$(pinned_source zlib) src=${source%|*}
  compile_library "$src" libz.a adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
    inffast inflate inftrees trees uncompr zutil
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  record_built_version zlib "$prefix" "${source#*|}"
}

# Compiles the named C files of a source folder into a static library in $prefix/lib.
compile_library() {
  local src=$1 library=$2 file
  shift 2
  local objects=() out="$deps/build-${library%.a}"
  rm -rf "$out"
  mkdir -p "$out" "$prefix/lib" "$prefix/include"
  for file in "$@"; do
    $mingw-gcc -O2 -I"$src" -c "$src/$file.c" -o "$out/$file.o"
    objects+=("$out/$file.o")
  done
  $mingw-ar rcs "$out/$library" "${objects[@]}"
  cp "$out/$library" "$prefix/lib/"
}

build_libpng() {
  has_built_version libpng1.6 "$prefix" && return
  echo "setup: building libpng for Windows"
  local source src
  source=$(pinned_source libpng1.6) src=${source%|*}
  rm -rf "$deps/build-libpng"
  cmake -S "$src" -B "$deps/build-libpng" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  cmake --build "$deps/build-libpng" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libpng" >/dev/null
  record_built_version libpng1.6 "$prefix" "${source#*|}"
}

build_giflib() {
  has_built_version giflib "$prefix" && return
  echo "setup: building giflib for Windows"
  local source src
  source=$(pinned_source giflib) src=${source%|*}
  compile_library "$src" libgif.a dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray \
    quantize
  cp "$src/gif_lib.h" "$prefix/include/"
  record_built_version giflib "$prefix" "${source#*|}"
}

build_libwebp() {
  has_built_version libwebp "$prefix" && return
  echo "setup: building libwebp for Windows"
  local source src
  source=$(pinned_source libwebp) src=${source%|*}
  local tools=()
  local tool
  for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS; do
    tools+=("-DWEBP_BUILD_$tool=OFF")
  done
  rm -rf "$deps/build-libwebp"
  cmake -S "$src" -B "$deps/build-libwebp" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DWEBP_BUILD_LIBWEBPMUX=ON "${tools[@]}" >/dev/null
  cmake --build "$deps/build-libwebp" -j"$(nproc)" >/dev/null
  cmake --install "$deps/build-libwebp" >/dev/null
  record_built_version libwebp "$prefix" "${source#*|}"
}

build_lcms2() {
  has_built_version lcms2 "$prefix" && return
  echo "setup: building Little CMS for Windows"
  local source src
  source=$(pinned_source lcms2) src=${source%|*}
  rm -rf "$deps/build-lcms2" && mkdir -p "$deps/build-lcms2"
  (cd "$deps/build-lcms2" &&
    "$src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2 \
      --prefix="$prefix" --enable-static --disable-shared --without-jpeg --without-tiff --without-zlib >/dev/null &&
    make -C src -j"$(nproc)" install >/dev/null && make -C include install >/dev/null)
  record_built_version lcms2 "$prefix" "${source#*|}"
}

# HEIF pictures: libheif with the HEVC (libde265) and AV1 (dav1d) decoders, built twice
# from the same sources. For Windows: libde265 and dav1d static, linked into
# libheif.dll, which exports libheif's C API alone and is loaded by Tolvex.scr when it
# first reads a HEIF picture; no encoders, no plug-in loading. Natively: all three
# static under $native, libheif with Debian 12's x265 and aom encoders (the tests write
# their pictures with them) and its example programs (heif-dec for the benchmarks).
#
# libde265 must lock in the process on Windows: up to 1.0.15 it took a kernel mutex
# handle for every lock (a system call each, a wineserver round trip under Wine); from
# 1.1 its locks are the C++ library's, winpthreads' in-process ones under MinGW. The
# set-up checks its source for the kernel mutexes.
build_libde265() {
  local root=$1 where=$2
  has_built_version libde265 "$root" && [ -f "$root/share/tolvex/built/libde265.options" ] && return
  echo "setup: building libde265 ($where)"
  local source src build="$deps/build-libde265-$where" toolchain=()
  source=$(pinned_source libde265) src=${source%|*}
  rm -rf "$build" && mkdir -p "$build"
  [ "$where" = windows ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps")
  if grep -rq 'CreateMutex' "$src/libde265"; then
    echo "setup: libde265 ${source#*|} locks with kernel mutex handles on Windows; the build is made for one that does not" >&2
    exit 1
  fi
  local options=("${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF)
  cmake -S "$src" -B "$build/out" "${options[@]}" -DCMAKE_INSTALL_PREFIX="$root" >/dev/null
  cmake --build "$build/out" -j"$(nproc)" >/dev/null
  cmake --install "$build/out" >/dev/null
  record_build_options libde265 "$root" "${options[@]}"
  record_built_version libde265 "$root" "${source#*|}"
}

build_dav1d() {
  local root=$1 where=$2
  has_built_version dav1d "$root" && [ -f "$root/share/tolvex/built/dav1d.options" ] && return
  echo "setup: building dav1d ($where)"
  local source src build="$deps/build-dav1d-$where" cross=()
  source=$(pinned_source dav1d) src=${source%|*}
  [ "$where" = windows ] && cross=(--cross-file "$top/cmake/mingw-w64.meson")
  rm -rf "$build"
  local options=("${cross[@]}" --libdir=lib --buildtype=release --default-library=static -Db_staticpic=true
    -Denable_tools=false -Denable_tests=false -Denable_examples=false)
  meson setup "$build" "$src" "${options[@]}" --prefix="$root" >/dev/null
  meson install -C "$build" >/dev/null
  record_build_options dav1d "$root" "${options[@]}"
  record_built_version dav1d "$root" "${source#*|}"
}

# What libheif is built without, in both builds.
libheif_common_options=(
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR=lib -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF
  -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF -DWITH_AOM_DECODER=OFF -DWITH_X264=OFF -DWITH_OpenH264_DECODER=OFF
  -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_KVAZAAR=OFF -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF
  -DWITH_OpenJPEG_DECODER=OFF -DWITH_OpenJPEG_ENCODER=OFF -DWITH_OPENJPH_ENCODER=OFF -DWITH_FFMPEG_DECODER=OFF
  -DWITH_UNCOMPRESSED_CODEC=OFF -DWITH_LIBSHARPYUV=OFF -DWITH_GDK_PIXBUF=OFF -DWITH_FUZZERS=OFF
  -DENABLE_PLUGIN_LOADING=OFF -DBUILD_TESTING=OFF -DWITH_EXAMPLE_HEIF_VIEW=OFF -DWITH_EXAMPLE_HEIF_THUMB=OFF
)
build_libheif() {
  local root=$1 where=$2
  has_built_version libheif "$root" && [ -f "$root/share/tolvex/built/libheif.options" ] &&
    { [ "$where" = native ] || [ -f "$root/bin/libheif.dll" ]; } && return
  echo "setup: building libheif ($where)"
  local source src build="$deps/build-libheif-$where" options=()
  source=$(pinned_source libheif) src=${source%|*}
  if [ "$where" = windows ]; then
    # One DLL with its decoders and the C++ runtime inside, exporting libheif's API.
    options=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOLVEX_DEPS_DIR="$deps"
      -DBUILD_SHARED_LIBS=ON -DWITH_X265=OFF -DWITH_AOM_ENCODER=OFF -DWITH_EXAMPLES=OFF
      -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON
      -DCMAKE_C_FLAGS="-DLIBDE265_STATIC_BUILD" -DCMAKE_CXX_FLAGS="-DLIBDE265_STATIC_BUILD"
      -DCMAKE_SHARED_LINKER_FLAGS="-static -Wl,--exclude-libs,ALL")
  else
    options=(-DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DWITH_X265=ON -DWITH_AOM_ENCODER=ON
      -DWITH_EXAMPLES=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON)
  fi
  rm -rf "$build"
  local pkgconfig="$root/lib/pkgconfig"
  # Natively Debian's x265 and aom are found beside our decoders.
  [ "$where" = native ] && pkgconfig+=":/usr/lib/x86_64-linux-gnu/pkgconfig:/usr/share/pkgconfig"
  PKG_CONFIG_LIBDIR="$pkgconfig" PKG_CONFIG_SYSROOT_DIR=/ \
    cmake -S "$src" -B "$build" "${libheif_common_options[@]}" "${options[@]}" -DCMAKE_INSTALL_PREFIX="$root" >/dev/null
  # Its example programs compile with warnings: kept in a log, shown when the build fails.
  cmake --build "$build" -j"$(nproc)" >"$build.log" 2>&1 || { cat "$build.log" >&2; exit 1; }
  cmake --install "$build" >/dev/null
  if [ "$where" = windows ] && [ ! -f "$root/bin/libheif.dll" ]; then
    echo "setup: libheif's build for Windows made no libheif.dll" >&2
    exit 1
  fi
  record_build_options libheif "$root" "${libheif_common_options[@]}" "${options[@]}"
  record_built_version libheif "$root" "${source#*|}"
}

build_googletest() {
  has_built_version googletest "$prefix" && return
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
  has_built_version googletest "$prefix" || {
    echo "setup: the GoogleTest built is not version $googletest_version" >&2
    exit 1
  }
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

# `make deps-status`: the private lists updated, then each pin whose suites hold a newer
# version of its source than the pin names. Fetches lists only; builds nothing.
deps_status() {
  write_source_suites
  [ -n "$lists_updated" ] || update_source_lists
  local library found behind=0
  for library in "${windows_libraries[@]}"; do
    found=$(newest_source "$library" || true)
    if [ -z "$found" ]; then
      echo "$library: no source in $(pin_suites "$library")"
      behind=1
    elif dpkg --compare-versions "${found%% *}" gt "$(lowest_version "$library" | sed 's/^[0-9]*://')"; then
      echo "$library: pinned at $(lowest_version "$library"), ${found#* } has ${found%% *}" \
        "(built: $(recorded_version "$library" "$prefix" || true))"
      behind=1
    fi
  done
  [ "$behind" = 0 ] && echo "deps-status: every pin names the newest source of its suites"
  return 0
}
if [ "${1:-}" = --status ]; then
  deps_status
  exit 0
fi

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
build_libde265 "$prefix" windows
build_dav1d "$prefix" windows
build_libheif "$prefix" windows
build_libde265 "$native" native
build_dav1d "$native" native
build_libheif "$native" native
build_googletest
