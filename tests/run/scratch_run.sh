# Sourced by the run tests, after they set `top` (the source folder) and `scratch`
# (a build folder of their own): counting failures, and running a command on the
# scratch folder without a display.
# run NAME COMMAND...: runs from the top folder with BUILD_DIR=$scratch, its standard
# output and error in $scratch/NAME.out and .err, then shows them and its exit code;
# returns that code. The command runs in a process group of its own, so that a test stopped
# half-way (a timeout) ends it with everything it started: the virtual display, and
# the Wine processes through the scratch prefix's server.

# The scratch folder has no libraries or demo photographs of its own: the runs use
# those of the real build (DEPS_DIR, which the build's tests pass).
export DEPS_DIR=${DEPS_DIR:-$top/build/deps}

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

running=""
stop_run() {
  if [ -n "$running" ]; then
    kill -TERM -- "-$running" 2>/dev/null
    WINEPREFIX="$scratch/wineprefix" wineserver -k 2>/dev/null
  fi
}
trap 'stop_run; exit 1' TERM INT

run() {
  local name=$1
  shift
  setsid env -C "$top" -u DISPLAY BUILD_DIR="$scratch" "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" &
  running=$!
  wait "$running"
  local status=$?
  running=""
  cat "$scratch/$name.out" "$scratch/$name.err"
  echo "($name: exit code $status)"
  return "$status"
}
