#!/usr/bin/env bash
# `make dist`: the release folder. Builds, from a Tolvex.scr, into the given folder:
#   tolvex-<version>-setup.exe   the per-user setup program (installer/Tolvex.nsi, NSIS)
#   tolvex-<version>-win64.zip   Tolvex.scr, README.md, CHANGES.md and licences/ (the licences of
#                                the libraries linked into the program, installer/licences)
#   tolvex-<version>-sha256.txt  the SHA-256 checksums of both, as sha256sum writes them
# The program is the given Tolvex.scr without its debug information.
# The version, product name and publisher are read from the version resource in
# res/Tolvex.rc, so that they are written in one place only.
set -euo pipefail

[ "$#" -eq 2 ] || { echo "usage: $0 TOLVEX_SCR OUTPUT_FOLDER" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
scr=$(realpath "$1")
out=$2
rc="$top/res/Tolvex.rc"

[ -f "$scr" ] || { echo "dist: $scr is missing (make windows)" >&2; exit 1; }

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

nsis() {
  makensis -V2 -WX -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DVERSION_QUAD=$quad" \
    "-DPRODUCT=$(resource_string ProductName)" "-DPUBLISHER=$(resource_string CompanyName)" \
    "-DCOPYRIGHT=$(resource_string LegalCopyright)" "-DICON=$top/res/Tolvex.ico" "$@"
}
# The Start-menu entry's program first: the setup program carries it.
nsis "-DOUTFILE=$staging/TolvexSettings.exe" "$top/installer/SettingsLauncher.nsi"
nsis "-DSCR=$staging/Tolvex.scr" "-DLAUNCHER=$staging/TolvexSettings.exe" "-DOUTFILE=$out/$name-setup.exe" \
  "$top/installer/Tolvex.nsi"

# The archive holds the three files at its top, named as a user sees them, and the
# licences in a folder of their own, as the setup program installs them.
cp "$top/README.md" "$top/CHANGES.md" "$staging/"
mkdir "$staging/licences"
cp "$top"/installer/licences/*.txt "$staging/licences/"
(cd "$staging" && zip -q -X "$out/$name-win64.zip" Tolvex.scr README.md CHANGES.md licences/*.txt)

(cd "$out" && sha256sum "$name-setup.exe" "$name-win64.zip" >"$name-sha256.txt")
echo "dist: $out/$name-setup.exe"
echo "dist: $out/$name-win64.zip"
echo "dist: $out/$name-sha256.txt"
