#!/usr/bin/env bash
# Exploring with the mouse in the window, under a virtual X display, driven
# as a user would with xdotool: the saved picture of the last view is the
# picture that typing its Description's numbers draws, pixel for pixel.
# Usage: mouse_test.sh JULIAPLOT CASE
set -euo pipefail
bin=$1 case=$2
. "$(dirname "$0")/display.sh" 1024x768
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0

# start INPUT [SETTING=VALUE...]: juliaplot on the window device in the
# background, its window found; sets $wid and $pid
start() {
  printf '%s\n' "$1" >"$tmp/in"
  shift
  env LANG=C.UTF-8 JULIAPLOT_DEVICE=window JULIAPLOT_TIME=7 JULIAPLOT_SAVE="$tmp/window.png" "$@" \
    setsid -w "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  pids+=($pid)
  findwindow 500
}

title() { xdotool getwindowname "$wid" 2>/dev/null || true; }
# the view the title names, as its six numbers type it
view() { title | sed -n 's/^juliaplot - \(c = .*; y [^ ]* \.\. [^ ]*\) - .*/\1/p'; }
# waitfor TEXT: until the title holds it (ten seconds at most)
waitfor() {
  for _ in $(seq 1000); do [[ $(title) == *"$1"* ]] && return 0; sleep 0.01; done
  fail "the title never said '$1': $(title)"
}
# drawn OLDVIEW: until the title names a view other than OLDVIEW, drawn
# (passes or nodes counted); echoes it
drawn() {
  local now
  for _ in $(seq 1000); do
    now=$(view)
    [[ -n $now && $now != "$1" && $(title) =~ \ -\ [^-]*[1-9][0-9,]*\ (passes|nodes) ]] && {
      echo "$now"
      return 0
    }
    sleep 0.01
  done
  fail "no new view after '$1': $(title)"
}
at() { xdotool mousemove --window "$wid" "$1" "$2"; }

# gestures: a drag, the wheel up, a pan with the middle button and a right
# click back, each drawn before the next; echoes the last view
explore() {
  local v0 v1 v2 v3 v4
  for _ in $(seq 500); do v0=$(view); [[ -n $v0 ]] && break; sleep 0.01; done
  at 200 150
  xdotool mousedown 1
  at 260 180
  at 360 250
  xdotool mouseup 1
  v1=$(drawn "$v0")
  at 300 200
  xdotool click 4
  v2=$(drawn "$v1")
  at 100 100
  xdotool mousedown 2
  at 150 120
  at 200 140
  xdotool mouseup 2
  v3=$(drawn "$v2")
  xdotool click 3
  v4=$(drawn "$v3")
  [[ $v4 == "$v2" ]] || fail "back drew '$v4', not the view before, '$v2'"
  echo "$v4"
}

# description FILE: the Description of a saved picture
description() { LC_ALL=C grep -ao 'Description.c = [ -~]* pixels\?' "$1" | head -1 | tr -d '\000' | sed 's/^Description//'; }
# typed FILE: the six numbers of the view a Description names
typed() {
  description "$1" |
    sed -n 's/^c = \([^ ]*\) \([-+]\) \([^i]*\)i; x \([^ ]*\) \.\. \([^;]*\); y \([^ ]*\) \.\. \([^;]*\);.*/\1 \2\3 \4 \5 \6 \7/p' |
    sed 's/+//'
}
ended() {
  for _ in $(seq 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -0 "$pid" 2>/dev/null && fail "juliaplot is still running"
  local status=0
  wait "$pid" || status=$?
  [[ $status == 0 ]] || fail "exit status $status: $(cat "$tmp/err")"
}
same() {
  local differ
  differ=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [[ $differ == 0 ]] || fail "$differ pixels differ: $(description "$1") / $(description "$2")"
}

case $case in
walk | mirrored)
  # the random walk: the last view, drawn again from the origin with the
  # run's seed, is the typed run of its numbers with as many passes; a view
  # typed mirrored stays so, the gestures acting on it as it is seen
  [[ $case == walk ]] && input="0.123 -0.745 -2 2 -1.5 1.5" || input="0.123 -0.745 2 -2 -1.5 1.5"
  start "$input"
  last=$(explore)
  xdotool key a
  ended
  d=$(description "$tmp/window.png")
  [[ $d == *"${last#c = }"* || $d == *"$last"* ]] || fail "the Description '$d' is not the last view '$last'"
  passes=$(sed -n 's/.*seed 7; \([0-9,]*\) passes.*/\1/p' <<<"$d" | tr -d ,)
  [[ -n $passes ]] || fail "no passes in '$d'"
  if [[ $case == mirrored ]]; then
    read -r _ _ xmin xmax _ < <(typed "$tmp/window.png")
    awk "BEGIN{exit !($xmin > $xmax)}" || fail "the view is no longer mirrored: $d"
  fi
  typed "$tmp/window.png" | env JULIAPLOT_DEVICE=image JULIAPLOT_TIME=7 JULIAPLOT_KEY_AFTER="$passes" \
    JULIAPLOT_SAVE="$tmp/typed.png" "$bin" >/dev/null || fail "the typed run failed"
  same "$tmp/window.png" "$tmp/typed.png"
  ;;
complete)
  # the complete method: each view drawn whole by the tree walk, at the
  # window's size once it is resized; the typed run of the last view at
  # that size is the same picture
  start "0.123 -0.745 -2 2 -1.5 1.5" JULIAPLOT_METHOD=complete
  last=$(explore)
  xdotool windowsize "$wid" 500 420
  last=$(drawn "$last")
  # (under a sanitizer on a loaded machine this view takes many seconds)
  finished=' - (complete|as fine as [a-z ]*|too deep for doubles): '
  for ((until = SECONDS + 120; SECONDS < until; )); do
    [[ $(title) =~ $finished ]] && break
    sleep 0.05
  done
  [[ $(title) =~ $finished ]] || fail "the tree walk never finished: $(title)"
  xdotool key a
  ended
  d=$(description "$tmp/window.png")
  [[ $d == *"; 500x420; method complete; "* ]] || fail "Description: $d"
  typed "$tmp/window.png" | env JULIAPLOT_DEVICE=image JULIAPLOT_METHOD=complete JULIAPLOT_MODE=500x420 JULIAPLOT_KEY_AFTER=1000000000000 \
    JULIAPLOT_SAVE="$tmp/typed.png" "$bin" >/dev/null || fail "the typed run failed"
  same "$tmp/window.png" "$tmp/typed.png"
  ;;
dragkey)
  # a key while the left button drags ends the drawing at once; the
  # rectangle never reaches the saved picture
  start "2 0 -2 2 -2 2" JULIAPLOT_KEY_AFTER=2000000000
  waitfor " passes"
  at 100 100
  xdotool mousedown 1
  at 300 300
  xdotool key a
  ended
  xdotool mouseup 1 || true
  colours=$(convert "$tmp/window.png" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')
  [[ $colours == "#000000 #0000AA " ]] || fail "colours saved: $colours"
  ;;
smaller)
  # the walk keeps its picture in a window resized smaller, and shows it
  # whole: each window pixel the brightest of its 2 x 2 block
  start "2 0 -2 2 -2 2"
  for _ in $(seq 1000); do
    n=$(title | sed -n 's/.* - \([0-9,]*\) passes.*/\1/p' | tr -d ,)
    [[ -n $n && $n -gt 2000000 ]] && break
    sleep 0.01
  done
  xdotool windowsize "$wid" 320 240
  # the picture saved at the end, as the window should show it, and the
  # window as it shows it, until they agree (ten seconds at most)
  JULIAPLOT_DEVICE=image JULIAPLOT_TIME=7 JULIAPLOT_KEY_AFTER=3000000 JULIAPLOT_SAVE="$tmp/full.png" \
    "$bin" <<<"2 0 -2 2 -2 2" >/dev/null
  convert "$tmp/full.png" -scale 50% -colorspace gray -threshold 0 "$tmp/want.pbm"
  for _ in $(seq 100); do
    import -window "$wid" "$tmp/shot.png" 2>/dev/null || true
    convert "$tmp/shot.png" -colorspace gray -threshold 0 "$tmp/got.pbm" 2>/dev/null || true
    differ=$(compare -metric AE "$tmp/got.pbm" "$tmp/want.pbm" null: 2>&1) || true
    [[ $differ == 0 ]] && break
    sleep 0.1
  done
  [[ $differ == 0 ]] || fail "the window resized smaller does not show the whole picture: $differ pixels differ"
  xdotool key a
  ended
  ;;
*)
  fail "no case $case"
  ;;
esac
