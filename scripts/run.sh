#!/usr/bin/env bash
# `make run`: starts Tolvex.scr under the Wine bench with the given arguments
# (default /s). A build folder without group files first gets a demo group of the
# pictures in res/demo. With a display the screen saver runs until the user ends
# it; without one it runs on the bench's virtual display, a screenshot is saved once
# the first picture shows, and the screen saver is ended by two mouse movements.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
windows="$build/windows"
scr="$windows/Tolvex.scr"
[ "$#" -gt 0 ] || set -- /s

# The Windows path of a file under Wine: drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

write_demo_group() {
  local group="$windows/TOLVEX0.GRD"
  # Line 1 is the group name "標準" in Shift-JIS; then one path a line, CR LF.
  {
    printf '\x95\x57\x8F\x80\r\n'
    for picture in "$top"/res/demo/*; do printf '%s\r\n' "$(windows_path "$picture")"; done
  } >"$group"
  if [ ! -e "$windows/Tolvex.INI" ]; then
    # Two seconds a picture, scaled keeping the aspect ratio, on a dark blue.
    printf '[Time]\r\nCount=20\r\n[Show]\r\nSize=2\r\nBackColor=$00402010\r\n[File]\r\nGroupName=\x95\x57\x8F\x80\r\n' \
      >"$windows/Tolvex.INI"
  fi
  echo "run: wrote a demo group of res/demo into $group" >&2
}

# Inside the bench without a display of the user's: run, take the screenshot, end.
run_on_virtual_display() {
  local shot="$windows/run-screenshot.png"
  wine "$scr" "$@" &
  local saver=$!
  local shown=""
  for _ in $(seq 1 200); do
    if xdotool search --name 'Tolvex Vol.1' >/dev/null 2>&1; then
      import -window root "$shot" 2>/dev/null || true
      # The first picture is up once the screen holds more than one colour.
      local colours
      colours=$(convert "$shot" -format '%k' info: 2>/dev/null || echo 0)
      if [ "$colours" -gt 1 ]; then
        shown=1
        break
      fi
    fi
    kill -0 "$saver" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$shown" ]; then echo "$shot"; else echo "run: no picture was seen on the screen" >&2; fi
  # The first movement is recorded, the second one ends the screen saver.
  xdotool mousemove 100 100 2>/dev/null || true
  sleep 0.2
  xdotool mousemove 300 300 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$saver" 2>/dev/null || break
    sleep 0.1
  done
  if kill "$saver" 2>/dev/null; then echo "run: the screen saver did not end on the mouse; stopped it" >&2; fi
  wait "$saver" 2>/dev/null || true
  [ -n "$shown" ]
}

if [ "${TOLVEX_RUN_INSIDE:-}" = 1 ]; then
  run_on_virtual_display "$@"
  exit
fi

[ -f "$scr" ] || { echo "run: $scr is missing (make windows)" >&2; exit 1; }
if [ -z "$(find "$windows" -maxdepth 1 -iname 'tolvex?.grd' -print -quit)" ]; then write_demo_group; fi

if [ -n "${DISPLAY:-}" ]; then
  exec env BUILD_DIR="$build" TOLVEX_BENCH_DISPLAY=user "$top/scripts/wine-bench.sh" wine "$scr" "$@"
fi
exec env BUILD_DIR="$build" TOLVEX_RUN_INSIDE=1 "$top/scripts/wine-bench.sh" "$0" "$@"
