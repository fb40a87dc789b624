#!/usr/bin/env bash
# `make run` without a display, in each mode, as a new user meets it: scripts/run.sh
# on a build folder of its own (a copy of Tolvex.scr and run_helper.exe, its own Wine
# prefix kept between runs), so the group files of the real build folder stay as
# they are. Each run must exit 0 and print the path of a screenshot that is not blank.
# Usage: make_run_test.sh TOLVEX_SCR RUN_HELPER_EXE SCRATCH_FOLDER
set -uo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$3
# shellcheck source=scratch_run.sh
source "$top/tests/run/scratch_run.sh"
windows="$scratch/windows"

mkdir -p "$windows/scripts/tools"
cp "$1" "$windows/Tolvex.scr"
cp "$2" "$windows/scripts/tools/run_helper.exe"
rm -rf "$windows"/TOLVEX?.GRD "$windows"/Tolvex.INI "$windows"/run-* "$scratch/pictures" "$scratch/nothing" "$scratch/wide"

# The screenshot that the run's output names ("screenshot of ...: PATH"), checked to
# exist and to hold more than one colour.
check_shot() {
  local name=$1 path
  path=$(sed -n 's/^screenshot of [^:]*: //p' "$scratch/$name.out")
  if [ -z "$path" ]; then
    fail "$name: no screenshot path printed"
  elif [ ! -f "$path" ]; then
    fail "$name: the printed screenshot $path does not exist"
  elif [ "$(convert "$path" -format '%k' info:)" -le 1 ]; then
    fail "$name: the screenshot $path is blank"
  fi
}

ansi_path() { printf 'Z:%s' "${1//\//\\}" | iconv -f UTF-8 -t CP932; }

# Full screen with PICTURES: the group holds the folder's picture files in the order
# of the folder's listing under Windows (letters compared upper-cased, so "_" comes
# after "Z", and "b." before "B2"), as dropping the folder onto the dialog lists them;
# other files and subfolders stay out.
pictures="$scratch/pictures"
mkdir -p "$pictures/sub.jpg"
for name in a.bmp B2.jpeg b.JPG _x.jpg Z.jpg 写真.jpeg notes.txt; do
  case "$name" in *.bmp | *.txt) cp "$top/res/demo/tiles.bmp" "$pictures/$name" ;; *) cp "$top/res/demo/garden.jpg" "$pictures/$name" ;; esac
done
# Settings that choose another group are made to choose "標準"; the rest stays.
printf '[Time]\r\nCount=10\r\n[File]\r\nGroupName=%s\r\n[Show]\r\nSize=1\r\n' "$(printf '旅行' | iconv -t CP932)" \
  >"$windows/Tolvex.INI"
echo "== /s with PICTURES"
run fullscreen PICTURES="$pictures" "$top/scripts/run.sh" /s || fail "/s: exit code $?"
check_shot fullscreen
expected=$(printf '[Time]\r\nCount=10\r\n[File]\r\nGroupName=\x95\x57\x8F\x80\r\n[Show]\r\nSize=1\r\n.')
actual=$(cat "$windows/Tolvex.INI" && echo .)
[ "$actual" = "$expected" ] || fail "/s: PICTURES did not choose the group 標準: $(cat -A "$windows/Tolvex.INI")"
expected=$(
  printf '\x95\x57\x8F\x80\r\n'
  for name in a.bmp b.JPG B2.jpeg Z.jpg _x.jpg 写真.jpeg; do ansi_path "$pictures/$name" && printf '\r\n'; done
  echo .
)
actual=$(cat "$windows/TOLVEX0.GRD" && echo .)
[ "$actual" = "$expected" ] || fail "/s: the group file of PICTURES differs:
$(diff <(printf '%s' "$expected" | iconv -f CP932 -t UTF-8 | cat -A) \
       <(printf '%s' "$actual" | iconv -f CP932 -t UTF-8 | cat -A))"

# Names code page 932 cannot hold: the group file is then UTF-8 behind a byte-order
# mark, and no picture is left out.
echo "== /s with PICTURES whose names code page 932 cannot hold"
wide="$scratch/wide"
rm -rf "$wide"
mkdir -p "$wide"
for name in café.jpg 사진.bmp 写真.jpeg; do
  case "$name" in *.bmp) cp "$top/res/demo/tiles.bmp" "$wide/$name" ;; *) cp "$top/res/demo/garden.jpg" "$wide/$name" ;; esac
done
run wide PICTURES="$wide" "$top/scripts/run.sh" /s || fail "/s with wide names: exit code $?"
check_shot wide
expected=$(
  printf '\xEF\xBB\xBF標準\r\n'
  for name in café.jpg 写真.jpeg 사진.bmp; do printf 'Z:%s\r\n' "${wide//\//\\}\\$name"; done
  echo .
)
actual=$(cat "$windows/TOLVEX0.GRD" && echo .)
[ "$actual" = "$expected" ] || fail "/s with wide names: the group file differs:
$(diff <(printf '%s' "$expected" | cat -A) <(printf '%s' "$actual" | cat -A))"

# A folder without picture files is refused and the group file stays as it was.
echo "== PICTURES without pictures"
mkdir -p "$scratch/nothing"
touch "$scratch/nothing/readme.txt"
before=$(md5sum <"$windows/TOLVEX0.GRD")
if run empty PICTURES="$scratch/nothing" "$top/scripts/run.sh" /s; then fail "PICTURES without pictures: exit code 0"; fi
grep -q 'no picture files' "$scratch/empty.err" || fail "PICTURES without pictures: no message says why"
[ "$(md5sum <"$windows/TOLVEX0.GRD")" = "$before" ] || fail "PICTURES without pictures: the group file changed"

# The settings dialog on the demo group: closed by its close button, it writes the
# settings as a user leaves them (here over a file holding only the change time).
echo "== /c"
rm -f "$windows/TOLVEX0.GRD"
printf '[Time]\r\nCount=35\r\n' >"$windows/Tolvex.INI"
run settings "$top/scripts/run.sh" /c || fail "/c: exit code $?"
check_shot settings
expected=$(printf '[Time]\r\nCount=35\r\n[Show]\r\nSize=0\r\nBackColor=clBlack\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape=1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\nGroupName=\x95\x57\x8F\x80\r\nFolderEntries=0\r\n.')
actual=$(cat "$windows/Tolvex.INI" && echo .)
[ "$actual" = "$expected" ] || fail "/c: the settings written on closing differ: $(cat -A "$windows/Tolvex.INI")"
if [ -f "$DEPS_DIR/demo-photos/.complete" ]; then demo=aitzgorri_by_Aitzol_Berasategi.jpg; else demo=garden.jpg; fi
grep -q "$demo" "$windows/TOLVEX0.GRD" || fail "/c: the demo group does not hold $demo"

# The preview in a host window of the display settings' preview size: the screen
# saver's window fills the host, and closing the host ends the run well. A group
# file that is there already (a developer's own) is shown as it is, never replaced
# by the demo group.
echo "== /p"
own_group=$(printf '\x95\x57\x8F\x80\r\n%s\r\n%s\r\n' "$(ansi_path "$top/res/demo/tiles.bmp")" "$(ansi_path "$top/res/demo/garden.jpg")")
printf '%s' "$own_group" >"$windows/TOLVEX0.GRD"
run preview "$top/scripts/run.sh" /p || fail "/p: exit code $?"
check_shot preview
grep -q 'the preview runs in it at 152x112+' "$scratch/preview.err" || fail "/p: the preview did not fill a 152 x 112 host"
[ "$(cat "$windows/TOLVEX0.GRD")" = "$own_group" ] || fail "/p: the group file that was there was replaced"

if [ "$failures" -gt 0 ]; then
  echo "make run: $failures failures"
  exit 1
fi
echo "make run: every mode ended with a screenshot"
