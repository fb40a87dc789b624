#!/usr/bin/env bash
# ctest's "win_dpi" test: the dialogs' DPI tests (DpiLayout.*) and the slideshow's
# captions (SlideshowCaption.*) at 96, 144 and 192 DPI,
# each in the one Wine prefix of their own with its LogPixels set to that DPI. The
# screenshots of each run go to <work folder>/shots-<dpi>, the sizes measured to
# <work folder>/sizes-<dpi>.txt.
# Arguments: the Win32 test program, a work folder (kept between runs: the prefix).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
tests=$1 work=$2
mkdir -p "$work"
prefix="$work/wineprefix"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

status=0
for dpi in 96 144 192; do
  shots="$work/shots-$dpi"
  rm -rf "$shots"
  mkdir -p "$shots"
  # The wine server ends with each run, and with it the registry is written out.
  WINE_BENCH_PREFIX="$prefix" "$top/scripts/wine-bench.sh" \
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  echo "== $dpi DPI"
  WINE_BENCH_PREFIX="$prefix" TOLVEX_TEST_DPI=$dpi TOLVEX_DPI_SHOTS=$(windows_path "$shots") \
    "$top/scripts/wine-bench.sh" wine "$tests" --gtest_brief=1 --gtest_filter='DpiLayout.*:SlideshowCaption.*' \
    | tee "$work/output-$dpi.txt" || status=1
  grep '^\[size\]' "$work/output-$dpi.txt" >"$work/sizes-$dpi.txt" || true
done
exit $status
