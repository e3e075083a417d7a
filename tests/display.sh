# Sourced by the tests that need a virtual X display: a temporary folder
# ($tmp), processes to end at exit ($pids), fail, and a display of the
# test's own, its number chosen by Xvfb, exported as DISPLAY.
# Usage: . display.sh WIDTHxHEIGHT
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in 1 2 3 4 5; do rm -rf "$tmp" 2>/dev/null && break; sleep 0.1; done
  return 0
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [[ -s $tmp/display ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$tmp/display")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
xdpyinfo >/dev/null 2>&1 || fail "no virtual display"
