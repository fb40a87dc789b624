#!/usr/bin/env bash
# ctest's "win_dpi" test: the dialogs' DPI tests (DpiLayout.*) at 96, 144 and 192 DPI,
# in a Japanese prefix (ANSI code page 932) and an English one (en_US.UTF-8, code
# page 1252), and the slideshow's captions (SlideshowCaption.*) in the Japanese one,
# each prefix of their own with its LogPixels set to that DPI. The screenshots of
# each run go to <work folder>/shots-<dpi> (English: shots-en-<dpi>), the sizes
# measured to <work folder>/sizes-<dpi>.txt (sizes-en-<dpi>.txt).
# Arguments: the Win32 test program, a work folder (kept between runs: the prefixes).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
tests=$1 work=$2
mkdir -p "$work"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

status=0
for language in ja en; do
  case $language in
  ja) prefix="$work/wineprefix" locale=ja_JP.UTF-8 suffix="" filter='DpiLayout.*:SlideshowCaption.*' ;;
  en) prefix="$work/wineprefix-en" locale=en_US.UTF-8 suffix="en-" filter='DpiLayout.*' ;;
  esac
  for dpi in 96 144 192; do
    shots="$work/shots-$suffix$dpi"
    rm -rf "$shots"
    mkdir -p "$shots"
    # The wine server ends with each run, and with it the registry is written out.
    WINE_BENCH_PREFIX="$prefix" WINE_BENCH_LANG=$locale "$top/scripts/wine-bench.sh" \
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    echo "== $language, $dpi DPI"
    WINE_BENCH_PREFIX="$prefix" WINE_BENCH_LANG=$locale TOLVEX_TEST_DPI=$dpi TOLVEX_TEST_LANGUAGE=$language \
      TOLVEX_DPI_SHOTS=$(windows_path "$shots") \
      "$top/scripts/wine-bench.sh" wine "$tests" --gtest_brief=1 --gtest_filter="$filter" \
      | tee "$work/output-$suffix$dpi.txt" || status=1
    grep '^\[size\]' "$work/output-$suffix$dpi.txt" >"$work/sizes-$suffix$dpi.txt" || true
  done
done
exit $status
