#!/usr/bin/env bash
# The window device under a virtual X display, driven as a user would:
# xdotool presses keys, xclose clicks the close button, ImageMagick takes
# screenshots. Usage: window_test.sh JULIAPLOT XCLOSE CASE
set -euo pipefail
bin=$1 xclose=$2 case=$3
. "$(dirname "$0")/display.sh" 800x600

# Under the sanitizers: the GL driver that SDL loads under a virtual display
# leaks, and is unloaded before a leak report could name it to suppress it;
# every other check stays on
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0

dialogue=$'Inverse Mandelbrot-Iteration\nzur Bestimmung der Julia-Mengen\n\nkomplexe Ebene:\nz -> sqrt(z + c)\n\nRealteil von c: Imagin\xc3\xa4rteil von c: x-Untergrenze: x-Obergrenze: y-Untergrenze: y-Obergrenze: '

# start INPUT [SETTING=VALUE...]: runs juliaplot on the window device in the
# background and waits for its window; sets $wid and $pid
start() {
  local input=$1
  shift
  printf '%s\n' "$input" >"$tmp/in"
  env LANG=C.UTF-8 JULIAPLOT_DEVICE=window JULIAPLOT_TIME=0 "$@" \
    setsid -w "$bin" <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  pids+=($pid)
  findwindow
}

# finish STATUS: waits for juliaplot to end and checks its status and output
finish() {
  ended "$1"
  [[ $(cat "$tmp/out"; echo .) == "$dialogue." ]] || fail "standard output is not the dialogue: $(cat "$tmp/out")"
}

running() { sleep 0.3; kill -0 "$pid" 2>/dev/null; }

press() {
  xdotool windowfocus --sync "$wid"
  xdotool key "$@"
}

# passes the title shows so far
passes() { xdotool getwindowname "$wid" | sed -n 's/^juliaplot - c = .* - \([0-9,]*\) passes.*/\1/p' | tr -d ,; }

case $case in
picture)
  # the real segment of c = 2 fills within a few hundred thousand passes:
  # the window then shows exactly the image device's picture of it
  env LANG=C.UTF-8 JULIAPLOT_DEVICE=image JULIAPLOT_TIME=0 JULIAPLOT_KEY_AFTER=2000000 \
    JULIAPLOT_SAVE="$tmp/image.png" setsid -w "$bin" <<<"2 0 -2 2 -2 2" >/dev/null
  start "2 0 -2 2 -2 2" JULIAPLOT_SAVE="$tmp/window.png"
  read -r width height < <(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
  [[ "$width x $height" == "640 x 480" ]] || fail "window is $width x $height, not 640 x 480 at scale 1"
  for _ in $(seq 100); do [[ $(passes) -gt 2000000 ]] && break; sleep 0.05; done
  sleep 0.1  # one more frame
  import -window "$wid" "$tmp/shot.png"
  press a
  finish 0
  differ=$(compare -metric AE "$tmp/shot.png" "$tmp/image.png" null: 2>&1) || true
  [[ $differ == 0 ]] || fail "$differ pixels of the window differ from the image device's picture"
  differ=$(compare -metric AE "$tmp/window.png" "$tmp/image.png" null: 2>&1) || true
  [[ $differ == 0 ]] || fail "$differ pixels of the saved picture differ from the image device's"
  colours=$(convert "$tmp/shot.png" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')
  [[ $colours == "#000000 #0000AA " ]] || fail "colours shown: $colours"
  ;;
samerun)
  # the same run saves the same picture on the window as on the image device
  for device in image window; do
    env LANG=C.UTF-8 JULIAPLOT_DEVICE=$device JULIAPLOT_TIME=7 JULIAPLOT_KEY_AFTER=300000 \
      JULIAPLOT_SAVE="$tmp/$device.png" setsid -w "$bin" <<<"0.123 -0.745 -2 2 -2 2" >/dev/null ||
      fail "the $device run failed"
  done
  differ=$(compare -metric AE "$tmp/window.png" "$tmp/image.png" null: 2>&1) || true
  [[ $differ == 0 ]] || fail "$differ pixels differ between the window's and the image's picture"
  ;;
scaled)
  # a small mode is scaled by the largest whole factor that fits: 4 x 200 x 120
  start "0.123 -0.745 -2 2 -2 2" JULIAPLOT_MODE=200x120
  read -r width height < <(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
  [[ "$width x $height" == "800 x 480" ]] || fail "window is $width x $height, not 800 x 480"
  press Escape
  finish 0
  ;;
keys)
  # modifiers alone end nothing; an arrow key does
  start "0.123 -0.745 -2 2 -2 2"
  for key in shift ctrl alt super Shift_R Control_R; do
    press "$key"
    running || fail "$key alone ended the drawing"
  done
  [[ $(passes) -gt 0 ]] || fail "the title shows no passes: $(xdotool getwindowname "$wid")"
  press Left
  finish 0
  ;;
close)
  # the close button ends the drawing as a key does, and the picture is saved
  start "0.123 -0.745 -2 2 -2 2" JULIAPLOT_SAVE="$tmp/closed.png"
  running || fail "ended before the close button"
  "$xclose" "$wid"
  finish 0
  [[ -s $tmp/closed.png ]] || fail "no picture saved"
  ;;
title)
  # under C.UTF-8 too the classic title is a STRING, which X clients that
  # read WM_NAME know: xdotool finds the window by it
  start "0.123 -0.745 -2 2 -2 2"
  for _ in $(seq 100); do [[ $(passes) -gt 0 ]] && break; sleep 0.05; done
  xprop -id "$wid" WM_NAME | grep -q '^WM_NAME(STRING) = "juliaplot - c = 0.123 - 0.745i; x -2 .. 2; y -2 .. 2 - [0-9,]* passes, [0-9,]* pixels\( - at [-0-9.e]* [-+] [0-9.e-]*i\)\?"$' ||
    fail "WM_NAME: $(xprop -id "$wid" WM_NAME)"
  xdotool search --name '^juliaplot - ' | grep -qx "$wid" || fail "xdotool does not find the window by its name"
  press a
  finish 0
  ;;
scripted)
  # a scripted key ends a window run too
  start "0.123 -0.745 -2 2 -2 2" JULIAPLOT_KEY_AFTER=0.5s
  finish 0
  ;;
unreachable)
  # a display that is named but cannot be reached: auto goes on to the
  # next device, the window cannot start
  free=$(for n in $(seq 601 700); do [[ -e /tmp/.X11-unix/X$n ]] || { echo $n; break; }; done)
  status=0
  env DISPLAY=":$free" JULIAPLOT_DEVICE=window setsid -w "$bin" <<<"2 0 -2 2 -2 2" >/dev/null \
    2>"$tmp/err" || status=$?
  [[ $status == 2 ]] || fail "an explicit window gave status $status, not 2"
  [[ $(wc -l <"$tmp/err") == 1 ]] || fail "not one line: $(cat "$tmp/err")"
  grep -qF "display :$free" "$tmp/err" || fail "the display is not named: $(cat "$tmp/err")"
  env DISPLAY=":$free" JULIAPLOT_KEY_AFTER=1000 JULIAPLOT_SAVE="$tmp/auto.png" setsid -w "$bin" \
    <<<"2 0 -2 2 -2 2" >/dev/null 2>"$tmp/err" || fail "auto did not go on: $(cat "$tmp/err")"
  [[ -s $tmp/auto.png ]] || fail "auto drew no picture"
  ;;
killed)
  # the window's connection killed from outside, or the window destroyed
  # from outside: the picture is saved, one line says the window or its
  # display was lost, and the status says so
  for how in kill destroy; do
    start "2 0 -2 2 -2 2" JULIAPLOT_SAVE="$tmp/$how.png"
    for _ in $(seq 100); do [[ $(passes) -gt 0 ]] && break; sleep 0.05; done
    if [[ $how == kill ]]; then xkill -id "$wid" >/dev/null; else xdotool windowclose "$wid"; fi
    finish 6
    # (libXext may add a warning of its own when the connection breaks in
    # the middle of its call)
    [[ $(grep -c '^juliaplot: ' "$tmp/err") == 1 ]] || fail "$how: not one line: $(cat "$tmp/err")"
    grep -qE "the (display|window) was lost" "$tmp/err" || fail "$how: not told: $(cat "$tmp/err")"
    [[ $(identify -format %wx%h "$tmp/$how.png") == 640x480 ]] || fail "$how: no picture saved"
  done
  # lost, and the picture cannot be saved either: both are said, the
  # display first, as it failed first, and the run ends as an unsaved one
  start "2 0 -2 2 -2 2" JULIAPLOT_SAVE=/dev/full
  for _ in $(seq 100); do [[ $(passes) -gt 0 ]] && break; sleep 0.05; done
  xkill -id "$wid" >/dev/null
  finish 4
  [[ $(grep '^juliaplot: ' "$tmp/err" | sed 's/ (.*//') == $'juliaplot: window device: the display was lost\njuliaplot: /dev/full: No space left on device' ]] ||
    fail "lost and unsaved: not the two lines in order: $(cat "$tmp/err")"
  ;;
lostopening)
  # the X server killed at one moment or another of the window's opening,
  # from before SDL meets it to the first frames (the six numbers are read
  # at once; the window shows some 0.05 s after): no crash, no hang, no
  # message but the program's one line, and the status of a window that
  # could not open (2) or of a display lost while it drew (6). Each server
  # on a display number of its own, far above those that servers choose
  # for themselves, so that no other server can take the number of one
  # killed while the program still looks for it.
  num=$((3000 + $$ % 3000 * 10))
  n=0
  for delay in 0 0.02 0.03 0.035 0.04 0.045 0.05 0.055 0.06 0.065 0.07 0.08 0.09 0.1 0.12 0.15 0.2 0.3; do
    n=$((n + 1))
    # (under a full load a server now and then does not answer: another
    # is started, three at the most)
    # (-noreset: the server does not start anew as the last client goes,
    # refusing the next one meanwhile)
    up=
    for try in 1 2 3; do
      while [[ -e /tmp/.X$num-lock || -e /tmp/.X11-unix/X$num ]]; do num=$((num + 1)); done
      Xvfb ":$num" -screen 0 800x600x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
      server=$!
      pids+=($server)
      for _ in $(seq 300); do DISPLAY=":$num" answers && up=yes && break; sleep 0.1; done
      [[ -n $up ]] && break
      kill "$server" 2>/dev/null || true
      echo "--- X server $try on :$num: no answer after $SECONDS s; its log:" >&2
      cat "$tmp/xvfb.log" >&2
      num=$((num + 1))
    done
    [[ -n $up ]] || fail "no virtual display"
    export DISPLAY=":$num"  # the server a failure tells of
    sig=TERM
    ((n % 2)) || sig=KILL
    env DISPLAY=":$num" LANG=C.UTF-8 JULIAPLOT_DEVICE=window JULIAPLOT_TIME=0 setsid -w "$bin" \
      <<<"2 0 -2 2 -2 2" >/dev/null 2>"$tmp/err" &
    pid=$!
    sleep "$delay"
    kill -$sig "$server"
    # the server gone first: under a full load one may take a while to end
    # by SIGTERM, and meanwhile the program rightly draws on
    for _ in $(seq 2000); do alive "$server" || break; sleep 0.01; done
    alive "$server" && fail "the X server on :$num still runs 20 s after SIG$sig"
    # longer than the opening's deadline, which a lost display must not need
    for _ in $(seq 2000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
    kill -0 "$pid" 2>/dev/null &&
      hung "$pid" "still running 20 s after the X server on :$num ended by SIG$sig $delay s into the run: $(cat "$tmp/err")"
    status=0
    wait "$pid" || status=$?
    what="X server killed (SIG$sig) $delay s into the run"
    [[ $status == 2 || $status == 6 ]] || fail "$what: status $status: $(cat "$tmp/err")"
    [[ $(wc -l <"$tmp/err") == 1 ]] && grep -q '^juliaplot: ' "$tmp/err" ||
      fail "$what: not one line: $(cat "$tmp/err")"
    grep -q 'did not open within' "$tmp/err" && fail "$what: the opening waited for its deadline"
    [[ $status == 6 ]] && ! grep -qF 'window device: the display was lost' "$tmp/err" &&
      fail "$what: status 6 and not told: $(cat "$tmp/err")"
    echo "$delay $sig: $status $(cat "$tmp/err")" >>"$tmp/seen"
    # a killed server leaves its lock and socket behind
    wait "$server" 2>/dev/null || true
    rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
  done
  [[ -n ${JULIAPLOT_TEST_VERBOSE:-} ]] && cat "$tmp/seen"
  ;;
unanswered)
  # an X server that takes the connection and never answers (stopped): the
  # window's opening is given up after its 10 s, with one line and status 2;
  # a signal while it waits ends the run at once, by that signal
  trap 'kill -CONT "${pids[0]}" 2>/dev/null || true; cleanup' EXIT
  kill -STOP "${pids[0]}"
  env LANG=C.UTF-8 JULIAPLOT_DEVICE=window JULIAPLOT_TIME=0 setsid -w "$bin" <<<"2 0 -2 2 -2 2" \
    >/dev/null 2>"$tmp/err" &
  pid=$!
  for _ in $(seq 3000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -0 "$pid" 2>/dev/null && hung "$pid" "still waiting after 30 s"
  status=0
  wait "$pid" || status=$?
  [[ $status == 2 ]] || fail "status $status, not 2: $(cat "$tmp/err")"
  [[ $(cat "$tmp/err") == "juliaplot: graphics: window device: it did not open within 10 s" ]] ||
    fail "not the one line: $(cat "$tmp/err")"
  printf '2 0 -2 2 -2 2\n' >"$tmp/in"
  env LANG=C.UTF-8 JULIAPLOT_DEVICE=window JULIAPLOT_TIME=0 "$bin" <"$tmp/in" >/dev/null \
    2>"$tmp/err" &
  pid=$!
  # the presenter's thread is there: the window opens (by its name: a
  # sanitizer's runtime has threads of its own from the start)
  for _ in $(seq 1000); do
    cat /proc/$pid/task/*/comm 2>/dev/null | grep -qx presenter && break
    sleep 0.01
  done
  kill -TERM "$pid"
  ended 143
  [[ $(cat "$tmp/err") == "juliaplot: graphics: window device: the opening was given up: a signal came to end the run" ]] ||
    fail "signalled: not the one line: $(cat "$tmp/err")"
  kill -CONT "${pids[0]}"
  ;;
large)
  # a mode larger than the display is shrunk to fit it, the brightest
  # pixel of each block shown, so the thin segment of c = 2 survives; the
  # memory is about the screen's own
  start "2 0 -2 2 -2 2" JULIAPLOT_MODE=16384x16384
  read -r width height < <(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
  ((width <= 800 && height <= 600)) || fail "window is $width x $height, larger than the display"
  for _ in $(seq 100); do [[ $(passes) -gt 1000000 ]] && break; sleep 0.05; done
  sleep 0.1
  import -window "$wid" "$tmp/shot.png"
  lit=$(convert "$tmp/shot.png" -format %c histogram:info:- | sed -n 's/^ *\([0-9]*\):.*#0000AA.*/\1/p')
  ((${lit:-0} > width / 2)) || fail "the segment is not shown: ${lit:-0} pixels lit"
  kb=$(ps -o rss= -p "$pid" | tr -d ' ')
  ((kb < 600000)) || fail "$kb KB resident"
  press a
  finish 0
  ;;
noecho)
  # a key typed while the window opens is not echoed onto the dialogue: the
  # display is held still (SIGSTOP) so that the window takes its time, and
  # the key typed meanwhile ends the drawing before the first pass
  sock=juliaplot-noecho-$$
  t() { tmux -L "$sock" "$@"; }
  trap 't kill-server 2>/dev/null || true; kill -CONT "${pids[0]}" 2>/dev/null || true; cleanup' EXIT
  sanitizers=$(env | grep -E '^(ASAN|UBSAN|LSAN|TSAN)_OPTIONS=' | tr '\n' ' ') || true
  t -f /dev/null new-session -d -s w -x 100 -y 30 \
    "env -i PATH=/usr/bin:/bin HOME=$tmp DISPLAY=$DISPLAY LANG=C.UTF-8 TERM=tmux-256color $sanitizers bash --norc --noprofile"
  t send-keys -t w "clear; JULIAPLOT_DEVICE=window JULIAPLOT_SAVE=$tmp/none.png $bin; echo rc=\$?" Enter
  seen() { t capture-pane -p -t w | grep -qF -- "$1"; }
  for _ in $(seq 300); do seen "Realteil von c:" && break; sleep 0.02; done
  kill -STOP "${pids[0]}"
  t send-keys -t w "2 0 -2 2 -2 2" Enter
  sleep 0.5  # the sixth number is read, the window waits for the display
  t send-keys -t w x
  sleep 0.3
  t capture-pane -p -t w >"$tmp/screen"
  kill -CONT "${pids[0]}"
  for _ in $(seq 300); do seen "rc=" && break; sleep 0.02; done
  seen "rc=0" || fail "the run did not end with the key: $(t capture-pane -p -t w)"
  # the prompts follow the line typed: nothing may come after the last
  grep -q "y-Obergrenze:" "$tmp/screen" || fail "the dialogue is not on the screen: $(cat "$tmp/screen")"
  sed -n '/y-Obergrenze:/,$p' "$tmp/screen" | sed 's/.*y-Obergrenze://' | grep -q x &&
    fail "the key was echoed: $(cat "$tmp/screen")"
  [[ $(convert "$tmp/none.png" -format %c histogram:info:- | grep -c '#') == 1 ]] ||
    fail "pixels were drawn before the key was taken"
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "window $case: passed"
