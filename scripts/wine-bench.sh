#!/usr/bin/env bash
# Runs a command in the Wine test bench: a private prefix under the build folder,
# the Japanese locale (ANSI code page 932) unless WINE_BENCH_LANG names another, a
# private virtual display of 1024x768 (the tests assume that screen and drive its
# pointer), and one persistent wine server for the whole run. Stops only what it
# started.
# TOLVEX_BENCH_DISPLAY=user keeps the DISPLAY given instead (make run on the user's
# screen); any inherited DISPLAY is otherwise ignored.
# WINE_BENCH_SCREEN=<width>x<height>x<depth> gives the virtual display another size
# (the slide benchmark's 1920x1080x24 and 3840x2160x24); the wine server started
# below then belongs to that display.
set -Eeuo pipefail
# A step of the set-up that fails names itself, instead of ending the run silently.
trap 'echo "wine-bench: failed with exit code $?: $BASH_COMMAND" >&2' ERR

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$top" && mkdir -p "${BUILD_DIR:-build}" && cd "${BUILD_DIR:-build}" && pwd)

# WINE_BENCH_PREFIX: another prefix folder, for tests that need a registry of their own.
export WINEPREFIX="${WINE_BENCH_PREFIX:-$build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# WINE_BENCH_LANG: another locale (the English user interface's tests run in
# en_US.UTF-8, ANSI code page 1252), in a prefix of its own.
export LANG="${WINE_BENCH_LANG:-ja_JP.UTF-8}" LC_ALL="${WINE_BENCH_LANG:-ja_JP.UTF-8}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

screen="${WINE_BENCH_SCREEN:-1024x768x24}"
if ! [[ "$screen" =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
  echo "wine-bench: WINE_BENCH_SCREEN='$screen' is not <width>x<height>x<depth>" >&2
  exit 1
fi

xvfb_pid=""
started_server=""

cleanup() {
  if [ -n "$started_server" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

start_display() {
  if [ "${TOLVEX_BENCH_DISPLAY:-}" = user ]; then
    [ -n "${DISPLAY:-}" ] || { echo "wine-bench: TOLVEX_BENCH_DISPLAY=user without a DISPLAY" >&2; exit 1; }
    return
  fi
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fd_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  local number
  number=$(head -n 1 "$fd_file")
  rm -f "$fd_file"
  [ -n "$number" ] || { echo "wine-bench: Xvfb gave no display within 10 seconds" >&2; exit 1; }
  export DISPLAY=":$number"
}

prefix_ready() {
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.tolvex-ready" ] && [ -f "$WINEPREFIX/.tolvex-fonts" ] \
    && [ -f "$WINEPREFIX/.tolvex-nodebugger" ] && [ -f "$WINEPREFIX/.tolvex-dialog-fonts" ]
}

# One step of the prefix's set-up, its output hidden; a failure names the step.
step() {
  "$@" >/dev/null 2>&1 || {
    echo "wine-bench: failed with exit code $?: $*" >&2
    return 1
  }
}

# Each step may run again on a prefix half made: wineboot -i updates it, reg add /f
# overwrites.
set_up_prefix() {
  wineboot -i >/dev/null 2>&1 || true
  # Without a window manager, destroying a managed top-level window takes seconds.
  step wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f || return 1
  # The dialogs' font, a proportional Japanese Gothic, drawn with the installed IPA one.
  step wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v 'ＭＳ Ｐゴシック' /d 'IPAPGothic' /f || return 1
  if [[ "$LANG" != ja_JP* ]]; then
    # Windows' own dialog font, which Wine lacks, drawn with DejaVu Sans; Japanese
    # names in it with the IPA Gothic, as Windows links its Western dialog fonts to a
    # Japanese one.
    step wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v 'MS Shell Dlg' /d 'DejaVu Sans' /f || return 1
    step wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v 'DejaVu Sans' /t REG_MULTI_SZ /d 'ipagp.ttf,IPAPGothic' /f || return 1
  fi
  # A crashing test program ends at once instead of waiting in Wine's debugger.
  step wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f || return 1
  step wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'false' /f || return 1
  step wineserver -w || return 1
  touch "$WINEPREFIX/.tolvex-ready" "$WINEPREFIX/.tolvex-fonts" "$WINEPREFIX/.tolvex-nodebugger" \
    "$WINEPREFIX/.tolvex-dialog-fonts"
}

# A failed set-up of a new prefix is tried once more, after its wine server is gone:
# a run on a CI machine once ended silently while creating one.
make_prefix() {
  prefix_ready && return
  echo "wine-bench: creating the Wine prefix" >&2
  set_up_prefix && return
  echo "wine-bench: creating the Wine prefix again" >&2
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  set_up_prefix || {
    echo "wine-bench: the Wine prefix $WINEPREFIX could not be made" >&2
    exit 1
  }
}

start_display
make_prefix
wineserver -p
started_server=1
# Start Wine's own services now, detached from our output: started later by a test,
# they would inherit its pipes and keep the test runner waiting. Should that fail,
# the command still runs, and starts them itself.
wineboot </dev/null >/dev/null 2>&1 || echo "wine-bench: wineboot ended with exit code $?; going on" >&2
# The command's own exit code is its result, not a failure of the set-up.
trap - ERR
status=0
"$@" || status=$?
exit "$status"
