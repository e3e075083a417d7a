# Sourced after display.sh by the tests that need a Wayland compositor:
# weston, nested in the test's virtual X display or headless, with a
# runtime folder of its own; keys through its X window; screenshots.
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# weston's shell without its panel: the panel's client draws it a while
# after weston answers (seconds under a full load), and a window mapped
# before it was placed as if there were none, its top rows then hidden
# under the panel for good
printf '[shell]\npanel-position=none\n' >"$tmp/weston.ini"

# compositor NAME [headless]: starts weston on the socket NAME, in a
# 1280x800 window on the X display (the pixman renderer, for screenshots;
# never locked for idling), or with the headless backend, which offers no
# seat; waits until it answers. Sets $westonpid and exports
# WAYLAND_DISPLAY.
compositor() {
  local args=(--backend=x11-backend.so --use-pixman --width=1280 --height=800 --debug)
  [[ ${2:-} == headless ]] && args=(--backend=headless-backend.so)
  weston "${args[@]}" --socket="$1" --config="$tmp/weston.ini" --idle-time=0 \
    >"$tmp/weston-$1.log" 2>&1 &
  westonpid=$!
  pids+=($westonpid)
  for _ in $(seq 200); do
    WAYLAND_DISPLAY=$1 weston-info >/dev/null 2>&1 && export WAYLAND_DISPLAY=$1 && return 0
    kill -0 "$westonpid" 2>/dev/null || break
    sleep 0.05
  done
  fail "weston did not start: $(tail -5 "$tmp/weston-$1.log")"
}

# pointer: moves the pointer out of weston's X window and back in, onto
# the output's last pixel, which weston places no window on (it places a
# new one where it fits whole), so that the cursor hides no part of one:
# weston then takes keys from its X window and passes them on to the
# focused Wayland window
pointer() {
  local wid
  wid=$(xdotool search --class 'Weston Compositor' | head -1)
  xdotool mousemove 1300 850 sleep 0.1 mousemove --window "$wid" 1279 799 sleep 0.1
}

westonkey() {
  pointer
  xdotool key "$@"
}

# screenshot: weston's whole output to $tmp/shot.png, the pointer out of
# the windows' way
screenshot() {
  pointer
  rm -f "$tmp"/wayland-screenshot-*.png
  (cd "$tmp" && weston-screenshooter >/dev/null 2>&1) || return 1
  mv "$tmp"/wayland-screenshot-*.png "$tmp/shot.png" 2>/dev/null
}

# onscreen PNG [FUZZ]: whether weston's output shows PNG pixel for pixel
# (colours FUZZ apart at most), found where its blue pixels are
onscreen() {
  local box shown want
  screenshot || return 1
  box() { convert "$1" -fuzz "${2:-0}" -fill black +opaque '#0000AA' -format %@ info: 2>/dev/null; }
  shown=$(box "$tmp/shot.png" "${2:-0}") want=$(box "$1" "${2:-0}")
  [[ $shown =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  local sw=${BASH_REMATCH[1]} sh=${BASH_REMATCH[2]} sx=${BASH_REMATCH[3]} sy=${BASH_REMATCH[4]}
  [[ $want =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  [[ ${BASH_REMATCH[1]}x${BASH_REMATCH[2]} == "${sw}x$sh" ]] || return 1
  local x=$((sx - BASH_REMATCH[3])) y=$((sy - BASH_REMATCH[4]))
  ((x >= 0 && y >= 0)) || return 1
  convert "$tmp/shot.png" -crop "$(identify -format %wx%h "$1")+$x+$y" +repage "$tmp/crop.png"
  [[ $(compare -metric AE -fuzz "${2:-0}" "$tmp/crop.png" "$1" null: 2>&1) == 0 ]]
}
