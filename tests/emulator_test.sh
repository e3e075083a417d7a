#!/usr/bin/env bash
# The terminal device in real terminal emulators under a virtual X display:
# xterm as a VT340 (sixels), plain xterm (braille), mlterm (sixels), kitty,
# and foot (sixels) under weston. script(1) runs juliaplot inside the
# terminal, in the mode it chooses, and records every byte it writes; the
# last frame, decoded, is the canvas: every cell but the bottom row, which
# holds the status. In it the picture the same run saved, in the largest
# 4:3 area of the canvas, centred, pixel for pixel, black around (after a
# resize, brought to its place in the new canvas as the device does it),
# so that a round set stays round. xdotool resizes the terminal and presses
# the key that ends the drawing.
# Usage: emulator_test.sh JULIAPLOT FRAMES CASE
set -euo pipefail
bin=$1 frames=$2 case=$3
. "$(dirname "$0")/display.sh" 1400x900

# c = 0.001 draws a circle of radius 1 (very nearly), as round as the
# window of 3.2 x 2.4 is 4:3; the tree walk draws the whole of it, the same
# picture in every run of a mode, and then it changes no more.
printf -- '0.001 0 -1.6 1.6 -1.2 1.2\n' >"$tmp/in"

# picture MODE: the whole picture in MODE, made once; prints its file
picture() {
  if [[ ! -e $tmp/final-$1.png ]]; then
    env JULIAPLOT_DEVICE=image JULIAPLOT_MODE="$1" JULIAPLOT_TIME=0 JULIAPLOT_METHOD=complete \
      JULIAPLOT_KEY_AFTER=1000000000000 JULIAPLOT_SAVE="$tmp/final-$1.png" "$bin" <"$tmp/in" >/dev/null
  fi
  echo "$tmp/final-$1.png"
}

# blue PNG: the box around the picture's blue pixels, WxH+X+Y
blue() { convert "$1" -fuzz 5% -fill black +opaque '#0000AA' -format %@ info:; }

# What runs in the terminal: juliaplot under script(1), then what is left
# of the terminal's modes, then (in xterm) its screen printed to a file
cat >"$tmp/run" <<EOF
#!/bin/bash
env JULIAPLOT_DEVICE=terminal JULIAPLOT_TIME=0 JULIAPLOT_METHOD=complete \${NAMED:+TERM=\$NAMED} \
  JULIAPLOT_SAVE="$tmp/saved.png" LANG=C.UTF-8 "$bin" \${ARGS:-} <"$tmp/in"
echo \$? >"$tmp/rc"
stty -a >"$tmp/stty"
[[ -n \${XTERM_VERSION:-} ]] && printf '\033[i'  # media copy: the screen to the printer
touch "$tmp/done"
EOF
# (once the terminal has answered an attributes query of its own: a
# terminal still busy with its start, as foot under load, answers
# juliaplot's too late, and it would draw in braille)
cat >"$tmp/inner" <<EOF
#!/bin/bash
modes=\$(stty -g)
stty -icanon -echo
printf '\033[c'
read -r -d c -t 10 _
stty "\$modes"
clear
exec script -q -f -E never -O "$tmp/log" -c "$tmp/run"
EOF
chmod +x "$tmp/run" "$tmp/inner"

# start TERMINAL ARGS...: starts the terminal running juliaplot, with a
# home of its own, and waits until the drawing has begun; sets $wid (not
# for a Wayland terminal). Fails when the terminal ends or never gets that
# far.
start() {
  HOME=$tmp XDG_CONFIG_HOME=$tmp XDG_CACHE_HOME=$tmp "$@" -e "$tmp/inner" >"$tmp/terminal.err" 2>&1 &
  pids+=($!)
  local pid=$!
  for _ in $(seq 500); do
    grep -qF $'\e[?1049h' "$tmp/log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.02
  done
  grep -qF $'\e[?1049h' "$tmp/log" 2>/dev/null || return 1
  [[ -n ${WAYLAND_DISPLAY:-} ]] && return 0
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) || true
  [[ -n $wid ]] || fail "$1: no window"
}

# frame: decodes the last frame so far to $tmp/frame.png; sets $kind and
# $size; fails while there is none
frame() {
  local what
  what=$("$frames" last "$tmp/log" "$tmp/frame.out" 2>"$tmp/frame.err") || return 1
  read -r kind size <<<"$what"
  if [[ $kind == sixel ]]; then
    convert "sixel:$tmp/frame.out" "png:$tmp/frame.png"
  else
    convert "$tmp/frame.out" "png:$tmp/frame.png"
  fi
  [[ $(identify -format %wx%h "$tmp/frame.png") == "$size" ]] || fail "the $kind frame does not decode to $size"
}

# showing [SIZE]: until the last frame shows the whole picture (and is
# not SIZE in size). The first frame is the canvas, and the mode is the
# largest 4:3 area of it: $canvas and $mode; a later frame shows that
# picture brought to its place in its size.
mode= canvas=
showing() {
  for _ in $(seq 250); do
    if frame && [[ $size != "${1:-}" ]]; then
      if [[ -z $mode ]]; then
        canvas=$size
        local w=${size%x*} h=${size#*x}
        local k=$((w / 4 < h / 3 ? w / 4 : h / 3))
        mode=$((4 * k))x$((3 * k))
      fi
      "$frames" place "$(picture "$mode")" "${size%x*}" "${size#*x}" "$tmp/meant.ppm"
      [[ $(compare -metric AE -fuzz 5% "$tmp/frame.png" "$tmp/meant.ppm" null: 2>&1) == 0 ]] && return 0
    fi
    sleep 0.02
  done
  fail "no frame showed the whole picture${mode:+ in $mode}${1:+ in a size other than $1}: $(cat "$tmp/frame.err")"
}

press() {
  if [[ -n ${WAYLAND_DISPLAY:-} ]]; then
    westonkey "$@"
    return
  fi
  xdotool windowfocus --sync "$wid"
  xdotool key "$@"
}

# finish: waits for juliaplot to end, then checks its status and that the
# terminal's modes are back
finish() {
  for _ in $(seq 500); do [[ -e $tmp/done ]] && break; sleep 0.02; done
  [[ -e $tmp/done ]] || fail "juliaplot did not end"
  [[ $(cat "$tmp/rc") == 0 ]] || fail "exit status $(cat "$tmp/rc")"
  grep -qw icanon "$tmp/stty" && grep -qw echo "$tmp/stty" && grep -qw isig "$tmp/stty" ||
    fail "terminal left in raw mode: $(cat "$tmp/stty")"
  # the last word on the cursor and the screen: shown, and the main screen
  local after
  after=$(tail -c 4096 "$tmp/log")
  [[ ${after##*$'\e[?25'} == h* && ${after##*$'\e[?1049'} == l* ]] ||
    fail "the cursor or the main screen was not restored"
  # and the mouse's reports, asked for while drawing, ended
  # (1003 where a map follows every move, 1002 otherwise)
  local track=${TRACK:-1002}
  grep -qaF $'\e[?'$track'h' "$tmp/log" || fail "the mouse was not reported while drawing"
  [[ ${after##*$'\e[?'$track} == l* && ${after##*$'\e[?1006'} == l* ]] ||
    fail "the mouse is still reported"
}

# exact KIND [resized]: the run saved the whole picture in the mode it
# chose, and its last frame is in KIND and shows exactly that picture, in
# no colours but the picture's: one pixel a pixel in the middle of the
# canvas, or after a resize brought to its place in the frame's size; and
# the circle is round in it
exact() {
  local saved
  saved=$(identify -format %wx%h "$tmp/saved.png")
  [[ $saved == "$mode" ]] || fail "the mode is $saved, the first frame was $mode"
  [[ $(compare -metric AE "$tmp/saved.png" "$(picture "$mode")" null: 2>&1) == 0 ]] ||
    fail "the picture saved is not the whole picture"
  frame || fail "no frame: $(cat "$tmp/frame.err")"
  [[ $kind == "$1" ]] || fail "drawn in $kind, not $1"
  [[ -n ${2:-} || $size == "$canvas" ]] || fail "the $kind frame is $size, the canvas $canvas"
  "$frames" place "$tmp/saved.png" "${size%x*}" "${size#*x}" "$tmp/meant.ppm"
  # sixel colours are whole percents and xterm's 256 approximate: 5% apart at most
  local differ
  differ=$(compare -metric AE -fuzz 5% "$tmp/frame.png" "$tmp/meant.ppm" null: 2>&1) || true
  [[ $differ == 0 ]] || fail "$differ pixels of the $size $kind frame differ from the picture saved"
  local colours
  colours=$(identify -format %k "$tmp/frame.png")
  [[ $colours == 2 ]] || fail "the frame has $colours colours, not 2"
  # one to one and centred, told apart from the placing above: the blue
  # of the frame is the blue of the picture, moved by half of what the
  # canvas has to spare
  local shown want
  shown=$(blue "$tmp/frame.png") want=$(blue "$tmp/saved.png")
  [[ $shown =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no blue in the frame"
  local bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
  ((bw - bh <= 2 && bh - bw <= 2)) || fail "the circle is ${bw}x$bh in the frame: not round"
  if [[ -z ${2:-} ]]; then
    [[ $want =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no blue in the picture"
    local x=$(((${size%x*} - ${saved%x*}) / 2 + BASH_REMATCH[3]))
    local y=$(((${size#*x} - ${saved#*x}) / 2 + BASH_REMATCH[4]))
    [[ $shown == "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}+$x+$y" ]] ||
      fail "the circle is at $shown in the frame, not ${BASH_REMATCH[1]}x${BASH_REMATCH[2]}+$x+$y"
  fi
}

# anew: forgets the run before, for another in the same case
anew() {
  rm -f "$tmp/log" "$tmp/done" "$tmp/rc" "$tmp/saved.png"
  mode=
}

case $case in
xterm-sixel)
  # xterm as a VT340 answers the attributes query with sixels, which the
  # name xterm does not tell; a resize during the drawing keeps the main
  # screen, and the cells the picture leaves are black
  start xterm -ti vt340 -b 0 -fa 'DejaVu Sans Mono' -fs 10 -geometry 80x24 \
    -xrm 'XTerm*printerCommand: cat >'"$tmp/screen" -xrm 'XTerm*printAttributes: 0' \
    -xrm 'XTerm*printerAutoClose: true' || fail "xterm did not start: $(cat "$tmp/terminal.err")"
  showing
  [[ $kind == sixel ]] || fail "drawn in $kind, not sixel"
  read -r width height < <(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
  cellw=$((width / 80)) cellh=$((height / 24))
  # smaller: xterm keeps the cursor's row in sight, and the picture leaves
  # the bottom rows free
  xdotool windowsize "$wid" $((50 * cellw)) $((16 * cellh))
  showing "$size"
  # on the screen: one blue on black above the status row, none of xterm's
  # white background, and the status in grey on black below
  blueonblack() {
    import -window "$wid" "$tmp/shot.png"
    convert "$tmp/shot.png" -crop $((50 * cellw))x$((15 * cellh))+0+0 -format %c histogram:info:- >"$tmp/colours"
    [[ $(wc -l <"$tmp/colours") == 2 ]] && ! grep -qv '(0,0,[0-9]*)' "$tmp/colours" || return 1
    convert "$tmp/shot.png" -crop $((50 * cellw))x${cellh}+0+$((15 * cellh)) -format %c histogram:info:- >"$tmp/status"
    (($(wc -l <"$tmp/status") > 2)) && ! grep -vE '\((0|[1-9][0-9]?|1[0-6][0-9]|17[0-5]),\1,\1\)' "$tmp/status" | grep -q .
  }
  for _ in $(seq 100); do blueonblack && break; sleep 0.02; done
  blueonblack || fail "the screen is not blue on black with a grey status after the resize: $(cat "$tmp/colours" "$tmp/status")"
  press q
  finish
  exact sixel resized
  for _ in $(seq 100); do grep -qF "y-Obergrenze:" "$tmp/screen" 2>/dev/null && break; sleep 0.02; done
  grep -qF "Inverse Mandelbrot-Iteration" "$tmp/screen" && grep -qF "y-Obergrenze:" "$tmp/screen" ||
    fail "the dialogue is gone from the main screen: $(cat "$tmp/screen" 2>/dev/null)"
  ;;
xterm-braille)
  # plain xterm has no sixels: braille, one dot a pixel of the canvas
  start xterm -b 0 -fa 'DejaVu Sans Mono' -fs 10 -geometry 80x24 ||
    fail "xterm did not start: $(cat "$tmp/terminal.err")"
  showing
  press Escape
  finish
  exact braille
  ;;
mlterm)
  # mlterm's cells are 19 pixels high: the sixel canvas is cut to whole
  # bands of six rows, or chafa would resample it
  start mlterm -geometry 80x24 || fail "mlterm did not start: $(cat "$tmp/terminal.err")"
  showing
  press space
  finish
  exact sixel
  ;;
foot)
  # foot on Wayland has sixels; weston's screenshot shows the picture, one
  # pixel a pixel
  . "$(dirname "$0")/weston.sh"
  compositor wl
  start foot -o font='DejaVu Sans Mono:size=10' -W 80x24 || fail "foot did not start: $(cat "$tmp/terminal.err")"
  showing
  [[ $kind == sixel ]] || fail "drawn in $kind, not sixel"
  for _ in $(seq 50); do onscreen "$(picture "$mode")" 5% && break; sleep 0.05; done
  onscreen "$(picture "$mode")" 5% || fail "weston does not show the picture 1:1"
  press space
  finish
  exact sixel
  ;;
kitty)
  # kitty needs OpenGL 3.3, which the virtual display has only in software
  export LIBGL_ALWAYS_SOFTWARE=1
  if ! start kitty --config NONE -o initial_window_width=80c -o initial_window_height=24c; then
    echo "kitty does not start on this display: $(tail -3 "$tmp/terminal.err")"
    exit 77
  fi
  showing
  press a
  finish
  exact kitty
  # under another name, kitty graphics by its answer to kitty's query
  anew
  NAMED=xterm-256color start kitty --config NONE -o initial_window_width=80c \
    -o initial_window_height=24c || fail "kitty did not start again: $(cat "$tmp/terminal.err")"
  showing
  press a
  finish
  exact kitty
  ;;
mouse | mousekitty)
  # xterm (and kitty, MOUSETERM=kitty) reports the mouse in its pixels
  # (it answers 1016 as a mode it has): a drag with the left button shows
  # its rectangle over the picture where the pointer was pressed and
  # where it is now, and ends no drawing; nor do the wheel and the button let go (which give the
  # drawing new views to draw); a key still ends it
  [[ $case == mousekitty ]] && MOUSETERM=kitty
  if [[ ${MOUSETERM:-xterm} == kitty ]]; then
    export LIBGL_ALWAYS_SOFTWARE=1
    start kitty --config NONE -o initial_window_width=80c -o initial_window_height=24c ||
      { echo "kitty does not start on this display"; exit 77; }
  else
    start xterm -ti vt340 -b 0 -fa 'DejaVu Sans Mono' -fs 10 -geometry 80x24 ||
      fail "xterm did not start: $(cat "$tmp/terminal.err")"
  fi
  showing
  grep -qaF $'\e[?1002h\e[?1006h\e[?1016h' "$tmp/log" || fail "the mouse is not asked for in pixels"
  # both say alternate scroll is off (xterm) or missing (kitty): left alone
  grep -qaF $'\e[?1007l' "$tmp/log" && fail "alternate scroll turned off where it was not on"
  # the picture's area in the canvas now (a terminal that grew after it
  # opened shows the picture enlarged, each pixel t pixels or fewer)
  frame || fail "no frame"
  w=${mode%x*} cw=${size%x*} ch=${size#*x}
  k=$((cw / 4 < ch / 3 ? cw / 4 : ch / 3))
  aw=$((4 * k)) ah=$((3 * k)) ax=$(((cw - 4 * k) / 2)) ay=$(((ch - 3 * k) / 2))
  t=$(((aw + w - 1) / w))
  x0=$((ax + aw / 4)) y0=$((ay + ah / 4)) x1=$((ax + aw / 2)) y1=$((ay + ah / 2))
  # (kitty takes the pointer's first move into its window for an entry
  # and reports a press after it at 0,0: the pointer moves twice, and the
  # press waits a little)
  xdotool mousemove --window "$wid" $((x0 + 1)) $((y0 + 1))
  sleep 0.5
  xdotool mousemove --window "$wid" "$x0" "$y0"
  sleep 0.5
  xdotool mousedown 1
  xdotool mousemove --window "$wid" $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
  xdotool mousemove --window "$wid" "$x1" "$y1"
  yellow() { convert "$tmp/frame.png" -fuzz 5% -fill black +opaque '#FFFF55' -format %@ info:; }
  # pixels are taken as counting from 1, as xterm counts them; kitty counts
  # from 0, and its rectangle lands a pixel up and left
  off=0
  [[ ${MOUSETERM:-xterm} == kitty ]] && off=1
  near() { local d=$(($1 - $2)); ((d <= t && -d <= t)); }
  placed() {
    [[ $(yellow 2>/dev/null) =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    local bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
    near "$bx" $((x0 - off)) && near "$by" $((y0 - off)) &&
      near $((bx + bw - 1)) $((x1 - off)) && near $((by + bh - 1)) $((y1 - off))
  }
  for _ in $(seq 250); do frame && placed && break; sleep 0.02; done
  placed || fail "the rectangle is at $(yellow), not from $((x0 - off)),$((y0 - off)) to $((x1 - off)),$((y1 - off)) (within $t)"
  [[ -e $tmp/done ]] && fail "the drag ended the drawing"
  xdotool mouseup 1
  xdotool click 4 click 5
  sleep 1
  [[ -e $tmp/done ]] && fail "the mouse ended the drawing"
  press q
  finish
  ;;
map | mapkitty)
  # the map in sixels (xterm) and in kitty's pixels: every move of the
  # pointer is asked for; the Julia half follows it, and the half saved at
  # the end is the complete method's picture of the numbers its
  # Description names, typed
  # (wide enough that the status row keeps the readout whole)
  export ARGS=--map TRACK=1003
  if [[ $case == mapkitty ]]; then
    export LIBGL_ALWAYS_SOFTWARE=1
    start kitty --config NONE -o initial_window_width=120c -o initial_window_height=30c ||
      { echo "kitty does not start on this display"; exit 77; }
  else
    start xterm -ti vt340 -b 0 -fa 'DejaVu Sans Mono' -fs 10 -geometry 120x30 ||
      fail "xterm did not start: $(cat "$tmp/terminal.err")"
  fi
  # (asked for just after the alternate screen, in a write of its own)
  for _ in $(seq 250); do grep -qaF $'\e[?1003h\e[?1006h\e[?1016h' "$tmp/log" && break; sleep 0.02; done
  grep -qaF $'\e[?1003h\e[?1006h\e[?1016h' "$tmp/log" || fail "every move is not asked for in pixels"
  # the status row's last words: the readout of the c under the pointer
  readout() { grep -aoE 'juliaplot - c = [-0-9.e]+ [+-] [0-9.e]+i: [a-z]+[^-]*- complete' "$tmp/log" | tail -1; }
  # (a complete picture of the whole set: under a sanitizer on a loaded
  # machine that takes seconds, so the waits for one go on for up to 30 s)
  for _ in $(seq 1500); do [[ $(readout) == *"c = 0.1"*" - 0.74"* ]] && break; sleep 0.02; done
  [[ $(readout) == *"c = 0.1"*" - 0.74"* ]] || fail "the rabbit's c was not drawn first: $(readout)"
  frame || fail "no frame"
  # a quarter across the canvas and halfway down: a c of the plane's left
  cw=${size%x*} ch=${size#*x}
  xdotool mousemove --window "$wid" $((cw / 4)) $((ch / 2))
  for _ in $(seq 1500); do [[ -n $(readout) && $(readout) != *"c = 0.1"*" - 0.74"* ]] && break; sleep 0.02; done
  [[ $(readout) != *"c = 0.1"*" - 0.74"* ]] || fail "the readout did not follow the pointer: $(readout)"
  press q
  finish
  six=$(identify -format '%[Description]' "$tmp/saved.png" |
    sed -nE 's/^c = ([^ ]+) ([+-]) ([^ ]+)i; x ([^ ]+) \.\. ([^;]+); y ([^ ]+) \.\. ([^;]+);.*/\1 \2\3 \4 \5 \6 \7/p' |
    sed 's/+//')
  [[ -n $six ]] || fail "no six numbers in the Description"
  [[ $(readout) == *"c = ${six%% *} "* ]] || fail "the saved c, ${six%% *}, is not the readout's: $(readout)"
  printf '%s\n' "$six" >"$tmp/in"
  [[ $(compare -metric AE "$tmp/saved.png" "$(picture "$(identify -format %wx%h "$tmp/saved.png")")" \
    null: 2>&1) == 0 ]] || fail "the saved half is not the typed run's picture of $six"
  ;;
notkitty)
  # a terminal named kitty that is not: xterm, as a VT340 with sixels and
  # plain with braille, answers the attributes query and not kitty's, and
  # gets no kitty graphics
  for how in sixel braille; do
    anew
    term=(xterm -b 0 -fa 'DejaVu Sans Mono' -fs 10 -geometry 80x24)
    [[ $how == sixel ]] && term+=(-ti vt340)
    NAMED=xterm-kitty start "${term[@]}" || fail "xterm did not start: $(cat "$tmp/terminal.err")"
    showing
    press q
    finish
    exact "$how"
    count() { { grep -aoF -- "$1" "$tmp/log" || true; } | wc -l; }
    pictures=$(($(count $'\e_G') - $(count $'\e_Gi=31,s=1,v=1,a=q,')))
    ((pictures == 0)) || fail "$pictures kitty sequences to xterm ($how) named kitty"
  done
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "emulator $case: passed"
