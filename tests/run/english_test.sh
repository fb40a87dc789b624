#!/usr/bin/env bash
# ctest's "win_english" test: the English user interface in an English prefix of its
# own (en_US.UTF-8, ANSI code page 1252), and Japanese names carried between it and a
# Japanese prefix (932) through one shared folder: English makes, Japanese reads and
# adds, English reads (CrossPrefix.*, one stage a run).
# Last, Tolvex.scr itself in the English prefix (EnglishProgram.*).
# Arguments: the Win32 test program, the end-to-end test program, a work folder
# (kept between runs: the prefixes).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
tests=$1 e2e=$2 work=$3
mkdir -p "$work"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
shared="$work/shared"
rm -rf "$shared"
mkdir -p "$shared"

# Runs a test program in one prefix: language (ja or en), stage, gtest filter, and
# the program when it is not the Win32 tests.
run() {
  local language=$1 stage=$2 filter=$3 program=${4:-$tests} prefix locale
  case $language in
  ja) prefix="$work/wineprefix-ja" locale=ja_JP.UTF-8 ;;
  en) prefix="$work/wineprefix-en" locale=en_US.UTF-8 ;;
  esac
  echo "== $language: $stage"
  WINE_BENCH_PREFIX="$prefix" WINE_BENCH_LANG=$locale TOLVEX_TEST_LANGUAGE=$language TOLVEX_TEST_STAGE=$stage \
    TOLVEX_SHARED_FOLDER=$(windows_path "$shared") \
    "$top/scripts/wine-bench.sh" wine "$program" --gtest_brief=1 --gtest_filter="$filter"
}

run en en-make 'TextResources.*:EnglishUi.*:CrossPrefix.*'
run ja ja 'TextResources.*:CrossPrefix.*'
run en en-read 'CrossPrefix.*'
run en program 'EnglishProgram.*' "$e2e"
