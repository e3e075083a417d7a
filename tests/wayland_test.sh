#!/usr/bin/env bash
# The window device on Wayland: weston nested in a virtual X display, keys
# sent to weston's X window, its own screenshots. Usage: wayland_test.sh
# JULIAPLOT CASE
set -euo pipefail
bin=$1 case=$2
. "$(dirname "$0")/display.sh" 1400x900
. "$(dirname "$0")/weston.sh"

[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0  # as in window_test.sh

# what juliaplot wrote on standard error, less what ThreadSanitizer's
# symbolizer says of the mappings it cannot read, when it checks a race it
# is told to leave alone (in fontconfig)
errors() { grep -v '^LLVMSymbolizer: ' "$tmp/err" || true; }

# start [SETTING=VALUE...]: runs juliaplot on the window device in the
# background, on the real segment of c = 2; sets $pid
start() {
  env LANG=C.UTF-8 JULIAPLOT_DEVICE=window JULIAPLOT_TIME=0 "$@" \
    setsid -w "$bin" <<<"2 0 -2 2 -2 2" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  pids+=($pid)
}

# showing PNG: until weston's output shows PNG pixel for pixel, two
# minutes at most by the clock, however long each screenshot takes on a
# loaded machine; a failure says what the last one showed
showing() {
  local until=$((SECONDS + 120))
  while ((SECONDS < until)); do
    onscreen "$1" && return 0
    kill -0 "$pid" 2>/dev/null || fail "juliaplot ended: $(cat "$tmp/err")"
    sleep 0.2
  done
  local lit want
  lit=$(convert "$tmp/shot.png" -fill black +opaque '#0000AA' -format '%@, %[fx:mean*w*h*3]' info: 2>&1) || true
  want=$(convert "$1" -fill black +opaque '#0000AA' -format '%@, %[fx:mean*w*h*3]' info: 2>&1) || true
  cp "$tmp/shot.png" "${TMPDIR:-/tmp}/wayland-$case-lastshot.png" 2>/dev/null || true
  fail "the screen never showed the picture in 120 s: its blue box and weight $lit, the picture's $want"
}

# the segment fills within a few hundred thousand passes: the window shows
# exactly the image device's picture of it
env JULIAPLOT_DEVICE=image JULIAPLOT_TIME=0 JULIAPLOT_KEY_AFTER=2000000 \
  JULIAPLOT_SAVE="$tmp/image.png" setsid -w "$bin" <<<"2 0 -2 2 -2 2" >/dev/null

case $case in
picture)
  # through Wayland, not X11, though DISPLAY names the X server too: no X
  # window of its own, and weston's screenshot shows the picture 1:1; a
  # key ends it, with nothing on standard error (libdecor has its plugin)
  compositor wl
  start WAYLAND_DISPLAY=wl JULIAPLOT_SAVE="$tmp/window.png"
  showing "$tmp/image.png"
  [[ -z $(xdotool search --class juliaplot 2>/dev/null) ]] || fail "juliaplot has an X window"
  westonkey a
  ended 0
  [[ $(compare -metric AE "$tmp/window.png" "$tmp/image.png" null: 2>&1) == 0 ]] ||
    fail "the saved picture is not the image device's"
  [[ -z $(errors) ]] || fail "standard error: $(errors)"
  ;;
killed)
  # the compositor gone while it draws: the picture saved, one line, status 6
  compositor wl
  start WAYLAND_DISPLAY=wl JULIAPLOT_SAVE="$tmp/killed.png"
  showing "$tmp/image.png"
  kill "$westonpid"
  ended 6
  [[ $(errors | wc -l) == 1 ]] || fail "not one line: $(errors)"
  grep -qF "juliaplot: window device: the display was lost" "$tmp/err" || fail "not told: $(cat "$tmp/err")"
  [[ $(compare -metric AE "$tmp/killed.png" "$tmp/image.png" null: 2>&1) == 0 ]] || fail "the picture was not saved"
  ;;
seatless)
  # a compositor with no seat has no keys and does not count: the window
  # refuses it in one line, auto goes on to X11 or, with no X display, to
  # the image
  compositor bare headless
  status=0
  env -u DISPLAY WAYLAND_DISPLAY=bare JULIAPLOT_DEVICE=window JULIAPLOT_KEY_AFTER=1000 \
    setsid -w "$bin" <<<"2 0 -2 2 -2 2" >/dev/null 2>"$tmp/err" || status=$?
  [[ $status == 2 ]] || fail "an explicit window gave status $status, not 2: $(cat "$tmp/err")"
  [[ $(wc -l <"$tmp/err") == 1 ]] || fail "not one line: $(cat "$tmp/err")"
  grep -qF "display bare: has no keyboard" "$tmp/err" || fail "not told: $(cat "$tmp/err")"
  env -u DISPLAY WAYLAND_DISPLAY=bare JULIAPLOT_KEY_AFTER=1000 JULIAPLOT_SAVE="$tmp/auto.png" \
    setsid -w "$bin" <<<"2 0 -2 2 -2 2" >/dev/null 2>"$tmp/err" || fail "auto did not go on: $(cat "$tmp/err")"
  [[ -s $tmp/auto.png ]] || fail "auto drew no picture"
  start WAYLAND_DISPLAY=bare JULIAPLOT_DEVICE=auto JULIAPLOT_KEY_AFTER=1s
  for _ in $(seq 300); do
    [[ -n $(xdotool search --onlyvisible --class juliaplot 2>/dev/null) ]] && break
    kill -0 "$pid" 2>/dev/null || fail "juliaplot ended: $(cat "$tmp/err")"
    sleep 0.01
  done
  [[ -n $(xdotool search --onlyvisible --class juliaplot 2>/dev/null) ]] || fail "no X window"
  ended 0
  ;;
unreachable)
  # a Wayland display that is not there, with no runtime folder or with
  # one: one line of juliaplot's, none of libwayland's
  for runtime in unset set; do
    status=0
    if [[ $runtime == unset ]]; then
      env -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=gone JULIAPLOT_DEVICE=window \
        setsid -w "$bin" <<<"2 0 -2 2 -2 2" >/dev/null 2>"$tmp/err" || status=$?
    else
      env -u DISPLAY WAYLAND_DISPLAY=gone JULIAPLOT_DEVICE=window \
        setsid -w "$bin" <<<"2 0 -2 2 -2 2" >/dev/null 2>"$tmp/err" || status=$?
    fi
    [[ $status == 2 ]] || fail "XDG_RUNTIME_DIR $runtime: status $status, not 2"
    [[ $(wc -l <"$tmp/err") == 1 ]] && grep -q '^juliaplot: .*display gone: cannot be reached' "$tmp/err" ||
      fail "XDG_RUNTIME_DIR $runtime: not one line of juliaplot's: $(cat "$tmp/err")"
  done
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "wayland $case: passed"
