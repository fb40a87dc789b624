#!/usr/bin/env bash
# ctest's "installer" test: builds the release folder from this tree's Tolvex.scr, checks
# the archive and the checksums, then runs the installer tests under Wine in a fresh
# prefix of their own, so that the registry holds nothing but what they put there.
# Arguments: Tolvex.scr, the installer test program, a work folder (emptied first).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
scr=$1 tests=$2 work=$3

rm -rf "$work"
mkdir -p "$work"
"$top/scripts/dist.sh" "$scr" "$work/dist" >/dev/null
dist="$work/dist"

shopt -s nullglob
setups=("$dist"/tolvex-*-setup.exe)
[ "${#setups[@]}" -eq 1 ] || { echo "installer test: expected one setup program in $dist" >&2; exit 1; }
name=$(basename "${setups[0]}" -setup.exe)
(cd "$dist" && sha256sum --check --strict --quiet "$name-sha256.txt")
[ "$(cut -d' ' -f3 "$dist/$name-sha256.txt" | sort | tr '\n' ' ')" = "$name-setup.exe $name-win64.zip " ] \
  || { echo "installer test: the checksums do not name exactly the setup program and the archive" >&2; exit 1; }
# The archive: the program as released, the README, the version history and the
# libraries' licences under licences/.
release="$work/release"
python3 - "$dist/$name-win64.zip" "$top" "$release" <<'PYTHON'
import pathlib, sys, zipfile
archive, top, release = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
expected = {"Tolvex.scr": None, "README.md": top / "README.md", "CHANGES.md": top / "CHANGES.md"}
for name in ("libheif.txt", "libde265.txt", "dav1d.txt"):
    expected["licences/" + name] = top / "installer" / "licences" / name
with zipfile.ZipFile(archive) as z:
    names = sorted(z.namelist())
    if names != sorted(expected):
        sys.exit(f"installer test: the archive holds {names}")
    for name, source in expected.items():
        if source and z.read(name) != source.read_bytes():
            sys.exit(f"installer test: {name} in the archive differs from {source}")
    z.extract("Tolvex.scr", release)
PYTHON
# The released program is the built one without debug information: code, data and
# resources the same.
sections="$work/sections"
mkdir -p "$sections"
for section in .text .rdata .data .rsrc; do
  x86_64-w64-mingw32-objcopy -O binary --only-section="$section" "$scr" "$sections/built$section"
  x86_64-w64-mingw32-objcopy -O binary --only-section="$section" "$release/Tolvex.scr" "$sections/released$section"
  [ -s "$sections/built$section" ] && cmp -s "$sections/built$section" "$sections/released$section" \
    || { echo "installer test: section $section of the released Tolvex.scr differs from the built one" >&2; exit 1; }
done
if x86_64-w64-mingw32-objdump -h "$release/Tolvex.scr" | grep -q '\.debug_'; then
  echo "installer test: the released Tolvex.scr still carries debug information" >&2
  exit 1
fi

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export TOLVEX_SETUP TOLVEX_RELEASE_SCR TOLVEX_LICENCES
TOLVEX_SETUP=$(windows_path "${setups[0]}")
TOLVEX_RELEASE_SCR=$(windows_path "$release/Tolvex.scr")
TOLVEX_LICENCES=$(windows_path "$top/installer/licences")
exec env WINE_BENCH_PREFIX="$work/wineprefix" "$top/scripts/wine-bench.sh" wine "$tests" --gtest_brief=1
