#!/usr/bin/env bash
# Runs a command in the Wine test bench on two monitors: an X server of its own with
# Xorg's dummy driver, a 1024x768 primary and a 768x1024 portrait monitor right of
# it at (1024, 0). Xvfb shows Wine one monitor only. The bench uses a Wine prefix of
# its own (a wine server keeps the display it started with):
#   two-monitors.sh PREFIX_FOLDER COMMAND...
# Stops only what it started.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)  # Wine takes an absolute prefix path only
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-xorg.XXXXXX")
xorg_pid=""

cleanup() {
  if [ -n "$xorg_pid" ]; then
    kill "$xorg_pid" 2>/dev/null || true
    wait "$xorg_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806
  Modeline "768x1024" 65.00 768 792 928 1088 1024 1027 1033 1062
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768"
    Virtual 1792 1024
  EndSubSection
EndSection
CONF

# Runs as root (through sudo otherwise) in place of the shell started in the
# background for it, so that $! is the process itself (or sudo, which passes
# signals on) and the clean-up's kill reaches the server.
exec_as_root() { if [ "$(id -u)" = 0 ]; then exec "$@"; else exec sudo "$@"; fi; }

# The server names a free display itself.
exec_as_root Xorg -displayfd 3 -noreset -nolisten tcp -config "$work/xorg.conf" -logfile "$work/Xorg.log" \
  3>"$work/display" </dev/null >/dev/null 2>&1 &
xorg_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xorg_pid" 2>/dev/null || { echo "two-monitors: Xorg did not start:" >&2; tail -n 20 "$work/Xorg.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "two-monitors: Xorg named no display" >&2; exit 1; }
display=$(head -n 1 "$work/display")
export DISPLAY=":$display"

xrandr --addmode DUMMY1 768x1024
xrandr --output DUMMY1 --mode 768x1024 --right-of DUMMY0
# Wine reads the outputs' present state: a query makes the server probe DUMMY1,
# which counts as disconnected until then.
for _ in $(seq 1 100); do
  xrandr | grep -q '^DUMMY1 connected 768x1024+1024+0' && break
  sleep 0.1
done
xrandr | grep -q '^DUMMY1 connected 768x1024+1024+0' || { echo "two-monitors: no second monitor" >&2; xrandr >&2; exit 1; }

TOLVEX_BENCH_DISPLAY=user WINE_BENCH_PREFIX="$prefix" "$top/scripts/wine-bench.sh" "$@"
