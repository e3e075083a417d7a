#!/usr/bin/env bash
# The terminal device behind a terminal that is slow to read what the
# program writes, or stops reading for a while: the drawing goes on at
# full speed, and the run ends cleanly, no escape sequence left open.
# Usage: slowterminal_test.sh JULIAPLOT PTYRUN FRAMES CASE
set -euo pipefail
bin=$1 ptyrun=$2 frames=$3 case=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

input=$'0.123\n-0.745\n-2\n2\n-2\n2\n'
# run TERM PTYRUN-OPTIONS...: the rabbit on a 3840 x 2160 pixel terminal
# ($limit: the seconds it may take at most, where a failure would hang)
run() {
  local term=$1
  shift
  ${limit:+timeout "$limit"} env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM="$term" JULIAPLOT_DEVICE=terminal JULIAPLOT_TIME=0 \
    $(env | grep -E '^(ASAN|UBSAN|LSAN|TSAN)_OPTIONS=' || true) JULIAPLOT_KEY_AFTER="${key:-}" \
    JULIAPLOT_SAVE="${JULIAPLOT_SAVE:-}" \
    "$ptyrun" -s 384x108@3840x2160 -o "$tmp/out" -i "$input" "$@" \
    ${errto:+sh -c 'exec "$0" 2>"$1"'} "$bin" ${errto:+"$errto"} >"$tmp/result"
  cat "$tmp/result"
}
# what the program says when it gives up a terminal that takes nothing
stuck="juliaplot: terminal device: writing to the terminal: it took nothing for 5 seconds"
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" "$tmp/result"; }
count() { grep -aoF -- "$1" "$tmp/out" | wc -l; }
# closed BEGIN: pictures begun with BEGIN were sent, every sequence is
# whole and none stray, the last frame kept its cursor home, the mouse's
# modes are undone, and the terminal is back on its main screen at the end
closed() {
  [[ $(field status) == 0 ]] || fail "status $(field status)"
  (($(count "$1") > 0)) || fail "no picture was sent"
  # (and the check below: the mouse's reports end after they began)
  (($(count $'\033[?1002h\033[?1006h') > 0)) || fail "the mouse was not asked for"
  "$frames" check "$tmp/out" >/dev/null || fail "what was sent is not whole"
  [[ $(tail -c 64 "$tmp/out" | grep -acF $'\033[?1049l') == 1 ]] || fail "not back on the main screen"
}

case $case in
pause)
  # the terminal reads nothing from its first picture on: the drawing runs
  # all the same, and comes to the scripted key after its passes (were it
  # to wait for the terminal, it never would), as the picture says
  limit=300 key=1000000 JULIAPLOT_SAVE=$tmp/pause.png run xterm-kitty -p 0.05:1000
  grep -qa "; 1,000,000 passes;" "$tmp/pause.png" || fail "the drawing waited for the terminal"
  # and for three seconds: the drawing goes on, and once the terminal
  # reads again every sequence it gets is whole
  key=1.5s run xterm-kitty -p 0.05:3
  closed $'\033_G'
  ;;
slow)
  # a terminal that reads a megabyte a second (an SSH link): a key ends
  # the run, sixel pictures are whole
  run foot -r 1000000 -k 1
  closed $'\033P'
  ;;
stuck | stuckstop)
  # a terminal that never reads again (a frozen link): after a key, or a
  # stop from outside, the program gives it up once it has taken nothing
  # for 5 s, the picture saved, and ends with status 6
  # it reads nothing from the first picture on, so the frames of three
  # seconds fill it; a scripted key ends a run that was not held up
  how=(-k 3)
  [[ $case == stuckstop ]] && how=(-g "$(kill -l TSTP):3")
  # standard error elsewhere: said there
  key=30s errto=$tmp/err JULIAPLOT_SAVE=$tmp/stuck.png run xterm-kitty -p 0:1000 "${how[@]}"
  [[ $(field status) == 6 ]] || fail "status $(field status), not 6"
  [[ $(cat "$tmp/err") == "$stuck" ]] || fail "not said: $(cat "$tmp/err")"
  awk -v k="$(field key)" 'BEGIN { exit !(k >= 4.5 && k < 12) }' ||
    fail "ended $(field key) s after the $case, not 5 s or a little more"
  # the default mode: the largest 4:3 area of the terminal's pixels less
  # its bottom row of 20, 3840 x 2140
  [[ $(identify -format %wx%h "$tmp/stuck.png") == 2852x2139 ]] || fail "no whole picture saved"
  ;;
stuckthaw)
  # a terminal that takes nothing of its sixel pictures (a frozen link) is
  # given up once the drawing has ended; what it had not read is dropped,
  # and in its place come the end of the picture's string and the leave
  # sequence, so that when it thaws it shows the shell again: what it
  # reads, played into tmux, leaves it on its main screen, with the lines
  # after it shown
  # (status 0 where all that was sent in those seconds fit in what the
  # terminal holds, which a slow build under a sanitizer may not pass:
  # then it was not given up, and must show the shell all the same)
  key=30s errto=$tmp/err run foot -p 0.3:1000 -k 3
  [[ $(field status) == 6 || $(field status) == 0 ]] || fail "status $(field status), not 6"
  (($(count $'\033P') > 0)) || fail "no sixel picture was sent"
  socket=juliaplot-thaw-$$
  thawed() { tmux -L "$socket" "$@"; }
  thawed -f /dev/null new-session -d -s thawed -x 120 -y 40 \
    "cat '$tmp/out'; echo the shell again; sleep 60"
  trap 'thawed kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT
  for _ in $(seq 500); do
    thawed capture-pane -p -t thawed | grep -qF "the shell again" && break
    sleep 0.02
  done
  thawed capture-pane -p -t thawed | grep -qF "the shell again" ||
    fail "the thawed terminal shows no line after the picture"
  [[ $(thawed display-message -p -t thawed '#{alternate_on}') == 0 ]] ||
    fail "the thawed terminal is left on the alternate screen"
  [[ $(thawed display-message -p -t thawed '#{cursor_flag}') == 1 ]] ||
    fail "the thawed terminal's cursor is left hidden"
  ;;
stopthaw)
  # stopped from outside while the terminal reads nothing for three and a
  # half seconds (a link that freezes, then thaws), in kitty's chunks and
  # in sixel data, while it draws and once a key has ended the drawing:
  # the frame on its way is finished before the terminal is given back
  # and taken again, so that neither lands inside a picture
  stop=$(kill -l TSTP)
  for term in xterm-kitty foot; do
    key=6s run "$term" -p 1.5:3.5 -g "$stop:2"
    closed $'\033'"$([[ $term == foot ]] && echo P || echo _G)"
    # (here the stop does not stop: the terminal may be taken again and
    # given back once more after it)
    key=1.7s run "$term" -p 1.5:3.5 -g "$stop:2"
    [[ $(field status) == 0 ]] || fail "status $(field status)"
    given=$(grep -aboF $'\033[?1049l' "$tmp/out" | head -1 | cut -d: -f1)
    head -c "$((given + 8))" "$tmp/out" >"$tmp/given"
    "$frames" check "$tmp/given" >/dev/null || fail "what was sent until the stop is not whole"
  done
  ;;
stucksave)
  # the terminal given up while the picture is not saved (a full disk):
  # both are said, a line each, and the run ends as a failed device, whose
  # line comes last
  key=30s errto=$tmp/err JULIAPLOT_SAVE=/dev/full run xterm-kitty -p 0:1000 -k 3
  [[ $(field status) == 6 ]] || fail "status $(field status), not 6"
  want=$(printf '%s\n%s' "juliaplot: /dev/full: No space left on device" "$stuck")
  [[ $(cat "$tmp/err") == "$want" ]] || fail "not the save's line, then the device's: $(cat "$tmp/err")"
  ;;
stucktwice)
  # a signal while the terminal takes nothing, and a second one while the
  # first waits for it: the second ends the program at once, by the first,
  # and the picture is saved all the same
  key=30s JULIAPLOT_SAVE=$tmp/stuck.png run xterm-kitty -p 0:1000 -g "$(kill -l TERM):3" &
  runner=$!
  for _ in $(seq 200); do
    ptyrunpid=$(pgrep -P "$runner" -x ptyrun || true)
    child=${ptyrunpid:+$(pgrep -P "$ptyrunpid" || true)}
    [[ -n $child ]] && break
    sleep 0.05
  done
  [[ -n $child ]] || fail "juliaplot did not start"
  sleep 4.5
  kill -INT "$child"
  wait "$runner" || true
  [[ $(field status) == 143 ]] || fail "status $(field status), not 143 (the first signal's)"
  awk -v k="$(field key)" 'BEGIN { exit !(k < 4) }' || fail "ended $(field key) s after the signal"
  [[ $(identify -format %wx%h "$tmp/stuck.png") == 2852x2139 ]] || fail "no whole picture saved"
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "slow terminal $case: passed"
