#!/usr/bin/env bash
# ctest's "installer" test: builds the release folder from this tree's Tolvex.scr, checks
# the archive and the checksums, then runs the installer tests under Wine in a fresh
# prefix of their own, so that the registry holds nothing but what they put there.
# Arguments: Tolvex.scr (with the libheif.dll beside it), the installer test program, a
# work folder (emptied first). The set-up's records of the libraries built are read from
# the deps folder (DEPS_DIR).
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
# The archive: the program and libheif.dll as released, the README, the version history
# and the licences under licences/, each the source tree's text with the Debian version
# and the options of the library built filled in.
release="$work/release"
deps=${DEPS_DIR:-$top/build/deps}
python3 - "$dist/$name-win64.zip" "$top" "$release" "$deps/mingw/share/tolvex/built" <<'PYTHON'
import pathlib, re, sys, zipfile
archive, top, release, built = (pathlib.Path(a) for a in sys.argv[1:5])
expected = {"Tolvex.scr": None, "libheif.dll": None, "README.md": (top / "README.md").read_bytes(),
            "CHANGES.md": (top / "CHANGES.md").read_bytes()}
for name in ("libheif.txt", "libde265.txt", "dav1d.txt"):
    text = (top / "installer" / "licences" / name).read_bytes()
    ending = b"\r\n" if b"\r\n" in text else b"\n"
    for library in ("libheif", "libde265", "dav1d"):
        debian = (built / library).read_bytes().strip()
        upstream = re.sub(rb"-[^-]*$", b"", re.sub(rb"^[0-9]+:", b"", debian))
        options = ending.join(b"  " + o for o in (built / (library + ".options")).read_bytes().splitlines())
        text = text.replace(b"@VERSION:" + library.encode() + b"@", debian)
        text = text.replace(b"@UPSTREAM:" + library.encode() + b"@", upstream)
        text = text.replace(b"@OPTIONS:" + library.encode() + b"@", options)
    if re.search(rb"@(VERSION|UPSTREAM|OPTIONS):", text) or b"apt-get source " + name[:-4].encode() + b"=" not in text:
        sys.exit(f"installer test: the licence {name} has no version filled in")
    expected["licences/" + name] = text
with zipfile.ZipFile(archive) as z:
    names = sorted(z.namelist())
    if names != sorted(expected):
        sys.exit(f"installer test: the archive holds {names}")
    for name, text in expected.items():
        if text is not None and z.read(name) != text:
            sys.exit(f"installer test: {name} in the archive is not the text expected")
    z.extractall(release)
PYTHON
# The released program and library are the built ones without debug information: code,
# data and resources the same.
sections="$work/sections"
mkdir -p "$sections"
for file in Tolvex.scr libheif.dll; do
  for section in .text .rdata .data .rsrc; do
    x86_64-w64-mingw32-objcopy -O binary --only-section="$section" "$(dirname "$scr")/$file" "$sections/built$section" \
      2>/dev/null || true
    x86_64-w64-mingw32-objcopy -O binary --only-section="$section" "$release/$file" "$sections/released$section" \
      2>/dev/null || true
    # A DLL without resources has no .rsrc section in either.
    [ "$file" = libheif.dll ] && [ "$section" = .rsrc ] && [ ! -s "$sections/built$section" ] && continue
    [ -s "$sections/built$section" ] && cmp -s "$sections/built$section" "$sections/released$section" \
      || { echo "installer test: section $section of the released $file differs from the built one" >&2; exit 1; }
  done
  if x86_64-w64-mingw32-objdump -h "$release/$file" | grep -q '\.debug_'; then
    echo "installer test: the released $file still carries debug information" >&2
    exit 1
  fi
done

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export TOLVEX_SETUP TOLVEX_RELEASE_SCR TOLVEX_RELEASE_DLL TOLVEX_LICENCES
TOLVEX_SETUP=$(windows_path "${setups[0]}")
TOLVEX_RELEASE_SCR=$(windows_path "$release/Tolvex.scr")
TOLVEX_RELEASE_DLL=$(windows_path "$release/libheif.dll")
TOLVEX_LICENCES=$(windows_path "$release/licences")
exec env WINE_BENCH_PREFIX="$work/wineprefix" "$top/scripts/wine-bench.sh" wine "$tests" --gtest_brief=1
