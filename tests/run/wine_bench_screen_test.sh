#!/usr/bin/env bash
# scripts/wine-bench.sh with WINE_BENCH_SCREEN, on a build folder of its own (its own
# Wine prefix, kept between runs): the Windows program sees a screen of that size, and
# a value that is no size is refused before anything starts. The program is the slide
# benchmark, which prints the screen it sees first; given a djpeg.exe that does not
# exist, it stops there with a message naming it and a failing exit code.
# Usage: wine_bench_screen_test.sh SLIDE_BENCH_EXE SCRATCH_FOLDER
set -uo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
bench=$1
scratch=$2
mkdir -p "$scratch"
# shellcheck source=scratch_run.sh
source "$top/tests/run/scratch_run.sh"

echo "== WINE_BENCH_SCREEN=1280x720x24"
if run sized WINE_BENCH_SCREEN=1280x720x24 TOLVEX_DJPEG="$scratch/no-djpeg.exe" scripts/wine-bench.sh wine "$bench"; then
  fail "the benchmark without its djpeg.exe exited 0"
fi
grep -q '^Screen seen by the slideshow: 1280 x 720' "$scratch/sized.out" || fail "the program did not see a 1280 x 720 screen"
grep -q 'djpeg.exe not found at .*no-djpeg.exe' "$scratch/sized.out" "$scratch/sized.err" || fail "no message names the missing djpeg.exe"

for value in 1280x720 big "1280x720x24 -ac"; do
  echo "== WINE_BENCH_SCREEN='$value'"
  if run refused WINE_BENCH_SCREEN="$value" scripts/wine-bench.sh echo started; then fail "'$value' was taken"; fi
  grep -q "WINE_BENCH_SCREEN='$value' is not <width>x<height>x<depth>" "$scratch/refused.err" ||
    fail "'$value': no message says why it is refused"
  if grep -q started "$scratch/refused.out"; then fail "'$value': the command ran"; fi
done

if [ "$failures" -gt 0 ]; then
  echo "WINE_BENCH_SCREEN: $failures failures"
  exit 1
fi
echo "WINE_BENCH_SCREEN: the screen of the size asked for, other values refused"
