#!/usr/bin/env bash
# The map of Julia sets (--map) under a virtual X display, driven as a user
# would: xdotool moves the pointer over the plane, clicks and presses keys;
# what the window shows and saves is checked against a typed run of the
# numbers its Description names. Usage: map_test.sh JULIAPLOT CASE
set -euo pipefail
bin=$1 case=$2
. "$(dirname "$0")/display.sh" 1600x900

[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0

# start [SETTING=VALUE...]: runs juliaplot --map in a window in the
# background and waits for its window; sets $wid and $pid
start() {
  env LANG=C.UTF-8 JULIAPLOT_DEVICE=window JULIAPLOT_TIME=0 JULIAPLOT_SAVE="$tmp/map.png" "$@" \
    setsid -w "$bin" --map </dev/null >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  pids+=($pid)
  findwindow
}

title() { xdotool getwindowname "$wid" 2>/dev/null || true; }

# until PATTERN: waits for the title to match the extended regular
# expression (two minutes at most: under a sanitizer on a loaded machine a
# complete half takes many seconds)
until_title() {
  local until=$((SECONDS + 120))
  while ((SECONDS < until)); do
    grep -qE "$1" <<<"$(title)" && return 0
    sleep 0.05
  done
  fail "the title never matched $1: $(title)"
}

# numbers PNG: the six numbers its Description types back
numbers() {
  identify -format '%[Description]' "$1" |
    sed -nE 's/^c = ([^ ]+) ([+-]) ([^ ]+)i; x ([^ ]+) \.\. ([^;]+); y ([^ ]+) \.\. ([^;]+);.*/\1 \2\3 \4 \5 \6 \7/p' |
    sed 's/+//'
}

# typed PNG MODE OUT: the complete method's picture of the numbers PNG's
# Description names, typed into the dialogue, at MODE
typed() {
  local six
  six=$(numbers "$1")
  [[ -n $six ]] || fail "no six numbers in the Description: $(identify -format '%[Description]' "$1")"
  printf '%s\n' "$six" | env JULIAPLOT_DEVICE=image JULIAPLOT_METHOD=complete JULIAPLOT_MODE="$2" \
    JULIAPLOT_KEY_AFTER=1000000000000 JULIAPLOT_SAVE="$3" setsid -w "$bin" >/dev/null 2>&1 ||
    fail "the typed run of $six failed"
}

same() {
  local differ
  differ=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [[ $differ == 0 ]] || fail "$differ pixels differ: $3"
}

size() { identify -format '%wx%h' "$1"; }

# the plane's pixel of c = 1 in a 640x480 half (the basilica's disk): its
# first window is re 0.875 -+ 1.8 and im -1.35 .. 1.35
basilica="342 240"

case $case in
pointer)
  # the Julia half follows the pointer; at rest it is the complete
  # method's picture of that c in the same window, and that is saved
  start
  read -r width height < <(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
  [[ "$width x $height" == "1280 x 480" ]] || fail "window is $width x $height, not 1280 x 480"
  until_title '^juliaplot - c = 0\.12[0-9]* - 0\.74[0-9]*i: connected - complete'
  xdotool mousemove --window "$wid" $basilica
  until_title '^juliaplot - c = 1\.00[0-9]* [+-] 0\.00[0-9]*i: connected - complete'
  import -window "$wid" "$tmp/shot.png"
  xdotool windowfocus --sync "$wid" key a
  ended 0
  # the plane's sign: c = 1 + 0.056i lies in the disk of period 2, lit;
  # c = -0.75 + 0.056i, where z^2 + c would have its cusp, escapes
  at() { convert "$tmp/shot.png" -format "%[hex:p{$1,$2}]" info:; }
  [[ $(at 342 230) == FFFFFF* ]] || fail "c = 1 + 0.056i is not lit: $(at 342 230)"
  [[ $(at 31 230) != FFFFFF* ]] || fail "c = -0.75 + 0.056i is lit"
  [[ ! -s $tmp/err ]] || fail "standard error: $(cat "$tmp/err")"
  [[ $(size "$tmp/map.png") == 640x480 ]] || fail "saved $(size "$tmp/map.png"), not the 640x480 half"
  numbers "$tmp/map.png" | grep -qE '^1\.00[0-9]* -?0\.00[0-9]* -2\.80[0-9]* 2\.80[0-9]* -2\.1 2\.1$' ||
    fail "the Description names $(numbers "$tmp/map.png")"
  typed "$tmp/map.png" 640x480 "$tmp/typed.png"
  same "$tmp/map.png" "$tmp/typed.png" "the saved half and the typed run"
  convert "$tmp/shot.png" -crop 640x480+640+0 +repage "$tmp/half.png"
  same "$tmp/half.png" "$tmp/typed.png" "the window's right half and the typed run"
  ;;
pick)
  # a click picks c: its whole set on the whole screen, as the typed run of
  # the Description draws it; back returns to the map where it was
  start JULIAPLOT_METHOD=complete
  until_title ': connected - complete'
  xdotool mousemove --window "$wid" $basilica
  until_title '^juliaplot - c = 1\.00[0-9]* [+-] 0\.00[0-9]*i: connected - complete'
  xdotool click 1
  until_title '^juliaplot - c = 1\.00[^:]*; x -4\.5[0-9]* \.\. 4\.5[0-9]*; y -1\.(69|70)[0-9]* \.\. 1\.(69|70)[0-9]* - complete'
  xdotool windowfocus --sync "$wid" key a
  ended 0
  [[ $(size "$tmp/map.png") == 1280x480 ]] || fail "saved $(size "$tmp/map.png"), not the whole screen"
  typed "$tmp/map.png" 1280x480 "$tmp/typed.png"
  same "$tmp/map.png" "$tmp/typed.png" "the picked set and the typed run"
  ;;
back)
  start JULIAPLOT_METHOD=complete
  until_title ': connected - complete'
  xdotool mousemove --window "$wid" $basilica
  until_title '^juliaplot - c = 1\.00[0-9]* [+-] 0\.00[0-9]*i: connected - complete'
  xdotool click 1
  until_title '^juliaplot - c = 1\.00[^:]*; x '
  xdotool click 3
  until_title '^juliaplot - c = 1\.00[0-9]* [+-] 0\.00[0-9]*i: connected - complete'
  xdotool windowfocus --sync "$wid" key a
  ended 0
  [[ $(size "$tmp/map.png") == 640x480 ]] || fail "after back, saved $(size "$tmp/map.png"), not the half"
  numbers "$tmp/map.png" | grep -qE '^1\.00[0-9]* -?0\.00[0-9]* -2\.80[0-9]* 2\.80[0-9]* -2\.1 2\.1$' ||
    fail "after back, the Description names $(numbers "$tmp/map.png")"
  ;;
image)
  # no pixels to point at: one line before anything else, status 2, nothing saved
  status=0
  env JULIAPLOT_DEVICE=image JULIAPLOT_SAVE="$tmp/map.png" setsid -w "$bin" --map </dev/null \
    >"$tmp/out" 2>"$tmp/err" || status=$?
  [[ $status == 2 ]] || fail "status $status, not 2"
  [[ $(wc -l <"$tmp/err") == 1 ]] || fail "not one line: $(cat "$tmp/err")"
  grep -q '^juliaplot: --map: the image device shows no pixels' "$tmp/err" || fail "said: $(cat "$tmp/err")"
  [[ ! -s $tmp/out && ! -e $tmp/map.png ]] || fail "wrote something: $(cat "$tmp/out")"
  ;;
symbols)
  # a terminal drawn in symbols (tmux, no pixel size): one line, status 2
  sock=$tmp/tmux
  tmux -S "$sock" new-session -d -x 100 -y 30 \
    "env -u DISPLAY TERM=xterm-256color '$bin' --map 2>'$tmp/err'; echo \$? >'$tmp/status'"
  for _ in $(seq 200); do [[ -s $tmp/status ]] && break; sleep 0.05; done
  tmux -S "$sock" kill-server 2>/dev/null || true
  [[ $(cat "$tmp/status") == 2 ]] || fail "status $(cat "$tmp/status"), not 2"
  [[ $(wc -l <"$tmp/err") == 1 ]] || fail "not one line: $(cat "$tmp/err")"
  grep -q 'shows no pixels to point at' "$tmp/err" || fail "said: $(cat "$tmp/err")"
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "map $case: passed"
