#!/usr/bin/env bash
# `make run`: starts Tolvex.scr under the Wine bench with the given arguments
# (default /s), as a user would meet it in each mode:
#   /s (and any other letter)  full screen;
#   /c                         the settings dialog;
#   /p or /l without a handle  the preview, in a host window of the display settings'
#                              preview size made by run_helper.exe;
#   /p HANDLE                  the preview in the given window (with a display).
# A build folder without group files first gets a demo group of photographs (see
# scripts/setup.sh), or of the pictures in res/demo when those cannot be had. With
# PICTURES set to a folder, the demo group holds that folder's picture files instead,
# as dropping the folder onto the settings dialog would list them.
# With a display the program runs there until the user ends it. Without one it runs
# on the bench's virtual display: once the mode's window is up, a screenshot is saved
# and its path printed, and the run is ended as a user would end it (a mouse movement,
# the dialog's close button, closing the preview's host).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
windows="$build/windows"
scr="$windows/Tolvex.scr"
helper="$windows/scripts/tools/run_helper.exe"
# Unpacked by scripts/setup.sh into the deps folder (DEPS_DIR, by default the build
# folder's deps).
deps=${DEPS_DIR:-$build/deps}
case "$deps" in /*) ;; *) deps="$top/$deps" ;; esac
photos="$deps/demo-photos/usr/share/backgrounds"
[ "$#" -gt 0 ] || set -- /s

# The demo's photographs, in showing order: landscapes, close-ups and two upright
# ones. Left out: a texture and a rendered picture, which are no photographs.
demo_photos=(
  aitzgorri_by_Aitzol_Berasategi.jpg Picture_0B_by_freespace.jpg seeding_by_Clements_Engelhardt.jpg
  friends_by_Aitzol_Berasategi.jpg sunset_by_Aitzol_Berasategi.jpg Picture_1A_by_freespace.jpg
  picosdeeuropa_by_Aitzol_Berasategi.jpg Wine_by_Jakkub_Mede.jpg life_by_Aitzol_Berasategi.jpg
  Dragonfly_by_Bolly.jpg Bridge_by_Sander_Klootwijk.jpg
)
standard_group=$'\x95\x57\x8F\x80' # the group name "標準" in Shift-JIS

say() { echo "run: $*" >&2; }

# The Windows path of a file under Wine: drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The mode as Tolvex reads it: the second character of the first argument, a to z
# upper-cased.
letter=${1:1:1}
case "$letter" in [a-z]) letter=$(printf '%s' "$letter" | tr a-z A-Z) ;; esac

# Outside the bench: check what the run needs, then run this script again inside it.
if [ "${TOLVEX_RUN_INSIDE:-}" != 1 ]; then
  [ -f "$scr" ] || { say "$scr is missing (make windows)"; exit 1; }
  [ -f "$helper" ] || { say "$helper is missing (make windows)"; exit 1; }
  pictures=""
  if [ -n "${PICTURES:-}" ]; then
    [ -d "$PICTURES" ] || { say "PICTURES: $PICTURES is not a folder"; exit 1; }
    pictures=$(cd "$PICTURES" && pwd)
  fi
  # With a display of the user's the bench keeps it; without, it makes its own and
  # every mode ends with a screenshot.
  shots=1 bench_display=""
  [ -z "${DISPLAY:-}" ] || { shots=""; bench_display=user; }
  exec env BUILD_DIR="$build" TOLVEX_RUN_INSIDE=1 TOLVEX_RUN_SHOTS="$shots" TOLVEX_RUN_PICTURES="$pictures" \
    TOLVEX_BENCH_DISPLAY="$bench_display" "$top/scripts/wine-bench.sh" "$0" "$@"
fi

# Writes the group "標準" into the file: line 1 its name, then one Windows path a line
# given in UTF-8 on standard input, with CR LF; prints how many paths it holds. The
# file is in code page 932 when that holds every path, as Tolvex writes it, and
# otherwise in UTF-8 behind a byte-order mark, which Tolvex reads as well.
write_group() {
  local path ansi_path paths=() ansi_paths=() ansi=1
  while IFS= read -r path || [ -n "$path" ]; do
    paths+=("$path")
    if [ "$ansi" = 1 ] && ansi_path=$(printf '%s' "$path" | iconv -f UTF-8 -t CP932 2>/dev/null); then
      ansi_paths+=("$ansi_path")
    else
      ansi=0
    fi
  done
  {
    if [ "$ansi" = 1 ]; then
      printf '%s\r\n' "$standard_group"
      [ "${#ansi_paths[@]}" = 0 ] || printf '%s\r\n' "${ansi_paths[@]}"
    else
      printf '\xEF\xBB\xBF標準\r\n'
      printf '%s\r\n' "${paths[@]}"
    fi
  } >"$1"
  echo "${#paths[@]}"
}

# Whether the photograph is shown the right way up without reading its EXIF
# orientation. Tolvex does not turn pictures by their EXIF tag yet, so turned ones
# are left out of the demo; once it does, they belong in it.
upright() {
  local orientation
  orientation=$(identify -ping -format '%[EXIF:Orientation]' "$1" 2>/dev/null || true)
  [ -z "$orientation" ] || [ "$orientation" = 1 ]
}

demo_pictures() {
  local name
  for name in "${demo_photos[@]}"; do
    if [ -f "$photos/$name" ] && upright "$photos/$name"; then windows_path "$photos/$name" && echo; fi
  done
}

# Settings for a first look, unless there are settings already: two seconds a picture,
# scaled keeping the aspect ratio, on a dark blue.
write_demo_settings() {
  [ -e "$windows/Tolvex.INI" ] && return
  printf '[Time]\r\nCount=20\r\n[Show]\r\nSize=2\r\nBackColor=$00402010\r\n[File]\r\nGroupName=%s\r\n' \
    "$standard_group" >"$windows/Tolvex.INI"
}

# Settings that choose another group are made to show the group "標準", in which
# PICTURES puts its pictures; every other line stays as it is. Without the key the
# slideshow shows "標準" already.
choose_standard_group() {
  local settings="$windows/Tolvex.INI"
  [ -e "$settings" ] || return 0
  # Settings that keep a name outside the code page are in UTF-16 LE behind its mark.
  if [ "$(head -c 2 "$settings" | od -An -tx1 | tr -d ' \n')" = fffe ]; then
    iconv -f UTF-16LE -t UTF-8 "$settings" | LC_ALL=C sed "s/^GroupName=.*\$/GroupName=標準\r/I" |
      iconv -f UTF-8 -t UTF-16LE >"$settings.new"
    mv "$settings.new" "$settings"
    return
  fi
  LC_ALL=C sed -i "s/^GroupName=.*\$/GroupName=$standard_group\r/I" "$settings"
}

prepare_group() {
  local group="$windows/TOLVEX0.GRD" count
  if [ -n "${TOLVEX_RUN_PICTURES:-}" ]; then
    local listing
    listing=$(wine "$helper" list "$(windows_path "$TOLVEX_RUN_PICTURES")") || exit 1
    count=$(printf '%s' "$listing" | tr -d '\r' | write_group "$group.new")
    if [ "$count" = 0 ]; then
      rm -f "$group.new"
      say "PICTURES: no picture files that the settings dialog takes in $TOLVEX_RUN_PICTURES"
      exit 1
    fi
    mv "$group.new" "$group"
    write_demo_settings
    choose_standard_group
    say "wrote the group 標準 of the $count pictures in $TOLVEX_RUN_PICTURES into $group"
    return
  fi
  [ -z "$(find "$windows" -maxdepth 1 -iname 'tolvex?.grd' -print -quit)" ] || return 0
  count=$(demo_pictures | write_group "$group")
  local source="photographs of Debian's lomiri-wallpapers-16.04"
  if [ "$count" = 0 ]; then
    count=$(for picture in "$top"/res/demo/*; do windows_path "$picture" && echo; done | write_group "$group")
    source="pictures of res/demo"
  fi
  write_demo_settings
  say "wrote a demo group of $count $source into $group"
}

# Waits (up to 90 seconds, past the helper's own deadline) until the file holds a
# line beginning with "window " and prints it: handle, left, top, width and height.
window_line() {
  local file=$1 pid=$2 line deadline=$((SECONDS + 90))
  while [ "$SECONDS" -lt "$deadline" ]; do
    line=$(grep -a -m 1 '^window ' "$file" 2>/dev/null | tr -d '\r' || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# The screen's rectangle WIDTHxHEIGHT+LEFT+TOP into the file.
shoot() { import -window root -crop "$2" +repage "$1"; }

colours() { convert "$1" -format '%k' info: 2>/dev/null || echo 0; }

# Waits for the end of the run's process (the screen saver, or the helper watching
# it); its exit code is the screen saver's.
finish() {
  local pid=$1 status=0 deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    say "the screen saver did not end; stopped it"
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" || status=$?
  [ "$status" = 0 ] || say "the screen saver ended with exit code $status"
  return "$status"
}

# Full screen: once the first picture shows, the screen; then mouse movements end it.
shoot_full_screen() {
  local shot="$windows/run-fullscreen.png"
  wine "$scr" "$@" &
  local saver=$! shown="" deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if xdotool search --name 'Tolvex Vol.1' >/dev/null 2>&1; then
      import -window root "$shot" 2>/dev/null || true
      # The first picture is up once the screen holds more than one colour.
      if [ "$(colours "$shot")" -gt 1 ]; then
        shown=1
        break
      fi
    fi
    kill -0 "$saver" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$shown" ]; then echo "screenshot of the slideshow, full screen: $shot"; else say "no picture was seen on the screen"; fi
  # Moving on until it ends: the first movement is recorded, the next one ends it.
  local x=100
  deadline=$((SECONDS + 30))
  while kill -0 "$saver" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    xdotool mousemove "$x" 100 2>/dev/null || true
    x=$((400 - x))
    sleep 0.1
  done
  finish "$saver" || shown=""
  [ -n "$shown" ]
}

# A mode whose window is a dialog (the settings, the password message): its
# screenshot once it has painted, then the button that a user ends it with.
shoot_dialog() {
  local what=$1 name=$2 button=$3
  shift 3
  local shot="$windows/run-$name.png" out="$windows/run-$name.out"
  wine "$helper" start "$(windows_path "$scr")" "$@" >"$out" &
  local pid=$! window
  if ! window=$(window_line "$out" "$pid"); then
    say "the $what did not show"
    finish "$pid" || true
    return 1
  fi
  read -r _ handle left top width height <<<"$window"
  shoot "$shot" "${width}x${height}+${left}+${top}"
  echo "screenshot of the $what: $shot"
  wine "$helper" click "$handle" "$button"
  finish "$pid"
}

# The preview: run_helper.exe makes the host and starts the preview in it; once the
# preview shows inside, the screenshot of the host's frame; closing the frame ends the
# preview. Wine puts nothing on the screen of what a program draws into a window that
# another program's window holds, so the shot shows the host but not the pictures:
# what is printed says so, with the place and size of the preview's window.
shoot_preview() {
  local shot="$windows/run-preview.png" out="$windows/run-preview.out"
  wine "$helper" preview "$(windows_path "$scr")" >"$out" &
  local pid=$! window
  if ! window=$(window_line "$out" "$pid"); then
    say "the preview did not show"
    finish "$pid" || true
    return 1
  fi
  read -r _ handle left top width height <<<"$window"
  local inside
  inside=$(grep -a -m 1 '^preview ' "$out" | tr -d '\r')
  read -r _ _ inside_left inside_top inside_width inside_height <<<"$inside"
  shoot "$shot" "${width}x${height}+${left}+${top}"
  echo "screenshot of the preview's host window: $shot"
  say "the preview runs in it at ${inside_width}x${inside_height}+$((inside_left - left))+$((inside_top - top));" \
    "Wine shows nothing of a window held by another program's window, so its pictures are not on the screenshot"
  wine "$helper" close "$handle"
  finish "$pid"
}

prepare_group
if [ -z "${TOLVEX_RUN_SHOTS:-}" ]; then
  case "$letter" in
    P | L) [ "$#" -ge 2 ] || exec wine "$helper" preview "$(windows_path "$scr")" >/dev/null ;;
  esac
  exec wine "$scr" "$@"
fi
case "$letter" in
  C) shoot_dialog "settings dialog" settings "閉じる" "$@" ;;
  A) shoot_dialog "password mode's message" password "OK" "$@" ;;
  P | L)
    # No window of the user's is on the virtual display, whatever handle was given.
    [ "$#" -lt 2 ] || say "no window $2 on the virtual display: the preview runs in a host window made for it"
    shoot_preview
    ;;
  *) shoot_full_screen "$@" ;;
esac
