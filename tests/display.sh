# Sourced by the tests that need a virtual X display: a temporary folder
# ($tmp), processes to end at exit ($pids), fail, and a display of the
# test's own, its number chosen by Xvfb, exported as DISPLAY once it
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

Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
# under a full load a server may take a while: up to 30 s, then the test
# fails saying why rather than finding no display later
for _ in $(seq 300); do [[ -s $tmp/display ]] && break; sleep 0.1; done
[[ -s $tmp/display ]] || fail "the X server named no display"
export DISPLAY=":$(cat "$tmp/display")"
for _ in $(seq 30); do answers && break; sleep 0.5; done
answers || fail "no virtual display"
