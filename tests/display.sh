# Sourced by the tests that need a virtual X display: a temporary folder
# ($tmp), processes to end at exit ($pids), fail, ended, and a display of
# the test's own, its number chosen by Xvfb, exported as DISPLAY once it
# answers. A test that fails shows what the server said, and whether it
# still answers.
# Usage: . display.sh WIDTHxHEIGHT
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in 1 2 3 4 5; do rm -rf "$tmp" 2>/dev/null && break; sleep 0.1; done
  return 0
}
trap cleanup EXIT
answers() { timeout 5 xdpyinfo >/dev/null 2>&1; }
serverlog() {
  answers && echo "--- the display $DISPLAY answers" >&2 || echo "--- the display ${DISPLAY:-} does not answer" >&2
  echo "--- the X server's log:" >&2
  cat "$tmp/xvfb.log" >&2 || true
}
fail() {
  echo "FAIL: $*" >&2
  serverlog
  exit 1
}

# alive PID: whether the process runs (a zombie does not).
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# stacks PID: what each thread of a process that hangs waits for, for a
# failure's output, before it is ended: its name and kernel wait, and the
# stacks of all its threads where gdb is there to read them. The process
# and its children: setsid runs the program as its child when it forks.
stacks() {
  local p task
  for p in "$1" $(pgrep -P "$1" 2>/dev/null); do
    echo "--- process $p: $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)" >&2
    for task in /proc/"$p"/task/*; do
      echo "    thread ${task##*/} $(cat "$task/comm" 2>/dev/null): waits in $(cat "$task/wchan" 2>/dev/null), system call $(cut -d' ' -f1 "$task/syscall" 2>/dev/null)" >&2
    done
    command -v gdb >/dev/null &&
      timeout 60 gdb -p "$p" -batch -nx -ex 'thread apply all bt' </dev/null 2>&1 |
      grep -v -e '^\[New LWP' -e '^\[Thread debugging' -e '^Using host libthread_db' >&2
  done
  return 0
}

# hung PID WHAT: fails for a process that was to have ended: says so,
# shows its threads, and ends it.
hung() {
  echo "FAIL: $2" >&2
  stacks "$1"
  kill -9 "$1" $(pgrep -P "$1" 2>/dev/null) 2>/dev/null || true
  serverlog
  exit 1
}

# ended STATUS: waits for juliaplot ($pid) to end and checks its exit
# status, saying what it wrote on standard error ($tmp/err) if it differs.
# Ten seconds: under ThreadSanitizer and a full load, closing a window and
# saving take seconds.
ended() {
  local status=0
  for _ in $(seq 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -0 "$pid" 2>/dev/null && hung "$pid" "juliaplot is still running"
  wait "$pid" || status=$?
  [[ $status == "$1" ]] || fail "exit status $status, not $1: $(cat "$tmp/err")"
}

# findwindow: waits for juliaplot's ($pid) window and sets wid to it, the
# same window seen twice (SDL makes a window anew for an OpenGL renderer,
# and under load the first may still be found); fails when the program
# ends first or no window shows within tries looks 0.01 s apart (300).
findwindow() {
  local seen= tries=${1:-300}
  wid=
  for _ in $(seq "$tries"); do
    wid=$(xdotool search --onlyvisible --class juliaplot 2>/dev/null | head -1) || true
    [[ -n $wid && $wid == "$seen" ]] && xwininfo -id "$wid" >/dev/null 2>&1 && return 0
    seen=$wid
    wid=
    kill -0 "$pid" 2>/dev/null || fail "juliaplot ended before its window showed: $(cat "$tmp/err")"
    sleep 0.01
  done
  fail "no window appeared"
}

# startx: a server of the test's own; true once it answers. Under a full
# load a server may take a while to name its display (up to 30 s), and now
# and then one that named it does not answer: then another is started,
# three at the most, and the test fails saying why rather than finding no
# display later.
startx() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do [[ -s $tmp/display ]] && break; sleep 0.1; done
  [[ -s $tmp/display ]] || return 1
  export DISPLAY=":$(cat "$tmp/display")"
  for _ in $(seq 30); do answers && return 0; sleep 0.5; done
  return 1
}
started=
for try in 1 2 3; do
  if startx "$1"; then
    started=yes
    break
  fi
  echo "--- X server $try: no display after $SECONDS s; its log:" >&2
  cat "$tmp/xvfb.log" >&2 || true
  kill "${pids[-1]}" 2>/dev/null || true
  : >"$tmp/display"
done
[[ -n $started ]] || fail "no virtual display"
