#!/usr/bin/env bash
# `make dist`: the release folder. Builds, from a Tolvex.scr, into the given folder:
#   tolvex-<version>-setup.exe   the per-user setup program (installer/Tolvex.nsi, NSIS)
#   tolvex-<version>-win64.zip   Tolvex.scr, libheif.dll, README.md, CHANGES.md and licences/ (the
#                                licences of libheif.dll's libraries, installer/licences, with the
#                                versions and options they were built with filled in)
#   tolvex-<version>-sha256.txt  the SHA-256 checksums of both, as sha256sum writes them
# The program is the given Tolvex.scr without its debug information, with the libheif.dll
# the build put beside it. The versions and build options come from the records of
# scripts/setup.sh in the deps folder (DEPS_DIR, as the set-up takes it).
# The version, product name and publisher are read from the version resource in
# res/Tolvex.rc, so that they are written in one place only.
set -euo pipefail

[ "$#" -eq 2 ] || { echo "usage: $0 TOLVEX_SCR OUTPUT_FOLDER" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
scr=$(realpath "$1")
out=$2
rc="$top/res/Tolvex.rc"

[ -f "$scr" ] || { echo "dist: $scr is missing (make windows)" >&2; exit 1; }
dll="$(dirname "$scr")/libheif.dll"
[ -f "$dll" ] || { echo "dist: $dll is missing (make windows)" >&2; exit 1; }
deps=${DEPS_DIR:-${BUILD_DIR:-build}/deps}
case "$deps" in /*) ;; *) deps="$top/$deps" ;; esac
built="$deps/mingw/share/tolvex/built"

# A string of the version resource: VALUE "Name", "text\0"
resource_string() {
  local value
  value=$(sed -n "s/^[[:space:]]*VALUE \"$1\", \"\\(.*\\)\\\\0\"[[:space:]]*\$/\\1/p" "$rc" | head -n 1)
  [ -n "$value" ] || { echo "dist: no \"$1\" in $rc" >&2; exit 1; }
  printf '%s' "$value"
}

version=$(resource_string FileVersion)
[[ "$version" =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || { echo "dist: FileVersion \"$version\" is not a version number" >&2; exit 1; }
# The setup program's own version resource wants all four numbers.
quad=$version
while [[ "$quad" =~ ^[0-9]+(\.[0-9]+){0,2}$ ]]; do quad="$quad.0"; done

name="tolvex-$version"
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# The release carries the program without its debug information, a tenth of the size.
# Its header's time stamp is the last commit's, so that the same sources give the same file.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
x86_64-w64-mingw32-strip -o "$staging/Tolvex.scr" "$scr"
x86_64-w64-mingw32-strip -o "$staging/libheif.dll" "$dll"

# The licence texts, each saying the Debian version of the source its library was built
# from and the options, as the set-up recorded them.
mkdir "$staging/licences"
for template in "$top"/installer/licences/*.txt; do
  text=$(cat "$template"; printf x)
  for library in libheif libde265 dav1d; do
    [ -f "$built/$library" ] && [ -f "$built/$library.options" ] ||
      { echo "dist: $built holds no record of the $library built (scripts/setup.sh)" >&2; exit 1; }
    debian=$(cat "$built/$library")
    upstream=${debian#*:}
    upstream=${upstream%-*}
    # One option a line, indented, with the template's own line ends.
    ending=$'\n'
    [[ "$text" == *$'\r\n'* ]] && ending=$'\r\n'
    options=
    while IFS= read -r option; do options+="  $option$ending"; done <"$built/$library.options"
    options=${options%"$ending"}
    text=${text//"@VERSION:$library@"/$debian}
    text=${text//"@UPSTREAM:$library@"/$upstream}
    text=${text//"@OPTIONS:$library@"/$options}
  done
  if grep -qE '@(VERSION|UPSTREAM|OPTIONS):[a-z0-9]+@' <<<"$text"; then
    echo "dist: $template names a library whose version is not filled in" >&2
    exit 1
  fi
  printf '%s' "${text%x}" >"$staging/licences/$(basename "$template")"
done

nsis() {
  makensis -V2 -WX -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DVERSION_QUAD=$quad" \
    "-DPRODUCT=$(resource_string ProductName)" "-DPUBLISHER=$(resource_string CompanyName)" \
    "-DCOPYRIGHT=$(resource_string LegalCopyright)" "-DICON=$top/res/Tolvex.ico" "$@"
}
# The Start-menu entry's program first: the setup program carries it.
nsis "-DOUTFILE=$staging/TolvexSettings.exe" "$top/installer/SettingsLauncher.nsi"
nsis "-DSCR=$staging/Tolvex.scr" "-DHEIF_DLL=$staging/libheif.dll" "-DLICENCES=$staging/licences" \
  "-DLAUNCHER=$staging/TolvexSettings.exe" "-DOUTFILE=$out/$name-setup.exe" "$top/installer/Tolvex.nsi"

# The archive holds the four files at its top, named as a user sees them, and the
# licences in a folder of their own, as the setup program installs them.
cp "$top/README.md" "$top/CHANGES.md" "$staging/"
(cd "$staging" && zip -q -X "$out/$name-win64.zip" Tolvex.scr libheif.dll README.md CHANGES.md licences/*.txt)

(cd "$out" && sha256sum "$name-setup.exe" "$name-win64.zip" >"$name-sha256.txt")
echo "dist: $out/$name-setup.exe"
echo "dist: $out/$name-win64.zip"
echo "dist: $out/$name-sha256.txt"
