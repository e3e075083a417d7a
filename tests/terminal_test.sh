#!/usr/bin/env bash
# The terminal device and the terminal's keyboard, in a real terminal:
# tmux runs juliaplot in a shell, send-keys types, capture-pane reads the
# screen. Usage: terminal_test.sh JULIAPLOT CASE
set -euo pipefail
bin=$1 case=$2
tmp=$(mktemp -d)
socket=juliaplot-test-$$
t() { tmux -L "$socket" "$@"; }
cleanup() {
  t kill-server 2>/dev/null || true
  for _ in 1 2 3 4 5; do rm -rf "$tmp" 2>/dev/null && break; sleep 0.1; done
  return 0
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  t capture-pane -p -t juliaplot >&2 || true
  exit 1
}

sanitizers=$(env | grep -E '^(ASAN|UBSAN|LSAN|TSAN)_OPTIONS=' | tr '\n' ' ') || true
t -f /dev/null new-session -d -s juliaplot -x 100 -y 30 \
  "env -i PATH=/usr/bin:/bin HOME=$tmp HISTFILE=/dev/null LANG=C.UTF-8 TERM=tmux-256color $sanitizers bash --norc --noprofile"
t set-option -t juliaplot status off
screen() { t capture-pane -p -t juliaplot; }
type() { t send-keys -t juliaplot "$@"; }

# within COMMAND...: until COMMAND succeeds, $tries looks 0.02 s apart
# (five seconds) at most; its status at the last look
tries=250
within() {
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.02
  done
  "$@"
}
# waitfor TEXT [GONE]: until the screen shows TEXT (and not GONE)
shows() { screen >"$tmp/now" && grep -qF -- "$1" "$tmp/now" && ! { [[ -n ${2:-} ]] && grep -qF -- "$2" "$tmp/now"; }; }
waitfor() { tries=300 within shows "$@" || fail "the screen never showed '$1'${2:+ without '$2'}"; }
# waitnew TEXT: until the screen shows TEXT and no "rc=": the last run's
# screen is gone, cleared by the next, which has not ended yet
waitnew() { waitfor "$1" "rc="; }
# segment: the lit cells of screen row 15, once the segment of c = 2 is
# drawn whole there (five seconds at most: the random walk lights it)
lit15() { screen | sed -n 15p | grep -o '⠒' | wc -l || true; }
whole() { (($(lit15) == 74)); }
segment() { within whole || true; lit15; }
# lastends TEXT: the screen's last line that is not empty ends with TEXT
lastline() { screen | grep -v '^$' | tail -1; }
lastends() { [[ $(lastline) == *"$1" ]]; }
# lit: the screen shows a lit cell of the segment
lit() { screen | grep -qF '⠒'; }
unlit() { ! lit; }
flag() { t display-message -p -t juliaplot "#{$1}"; }

# run SETTINGS...: starts juliaplot at the shell prompt and records, after
# it ends, its exit status and what is left of the terminal's modes
# ($args: its command line; $pre: shell commands just before it, such as
# limits)
args= pre=
run() {
  rm -f "$tmp/pid" "$tmp/stty"
  type "clear; env JULIAPLOT_TIME=0 $* sh -c 'echo \$\$ >$tmp/pid; $pre exec $bin $args'; echo rc=\$?; stty -a >$tmp/stty" Enter
}
dialogue() {
  type 2 Enter 0 Enter -2 Enter 2 Enter -2 Enter 2 Enter
}
# drawing: the drawing has started, the mouse reported while a button is
# held, in SGR's form
drawing() {
  for _ in $(seq 300); do
    [[ $(flag alternate_on) == 1 && $(flag mouse_button_flag) == 1 ]] && break
    sleep 0.02
  done
  [[ $(flag alternate_on) == 1 ]] || fail "the drawing never started"
  [[ $(flag mouse_button_flag) == 1 && $(flag mouse_sgr_flag) == 1 ]] ||
    fail "the mouse is not reported while drawing"
}
# mouseoff: the terminal reports no mouse
mouseoff() {
  [[ $(flag mouse_any_flag) == 0 && $(flag mouse_button_flag) == 0 && $(flag mouse_sgr_flag) == 0 ]] ||
    fail "the mouse is still reported $1"
}
# report BYTES...: sends each as the terminal's mouse would, the gap
# between them ($gap seconds) splitting a report; in one command of tmux,
# whose server keeps the gap, so that a loaded machine's slow start of a
# client does not make it longer than a slow link's
gap=0
report() {
  local r command=()
  for r in "$@"; do
    if ((${#command[@]})); then
      command+=(';')
      [[ $gap != 0 ]] && command+=(run-shell -d "$gap" -C "set-option -g @gap $gap" ';')
    fi
    # (the bytes in hexadecimal, one word each)
    command+=(send-keys -t juliaplot -H $(printf '%s' "$r" | od -An -tx1))
  done
  t "${command[@]}"
}
# restored: the dialogue back on the normal screen, cursor shown, echo and
# line editing on
restored() {
  waitfor "rc=$1"
  screen | grep -qF "y-Obergrenze:" || fail "the dialogue is gone"
  [[ $(flag alternate_on) == 0 ]] || fail "left on the alternate screen"
  [[ $(flag cursor_flag) == 1 ]] || fail "cursor left hidden"
  mouseoff "after the drawing"
  for _ in $(seq 100); do [[ -s $tmp/stty ]] && break; sleep 0.02; done
  grep -qw icanon "$tmp/stty" && grep -qw echo "$tmp/stty" && grep -qw isig "$tmp/stty" ||
    fail "terminal left in raw mode: $(cat "$tmp/stty")"
}
# putback: the kernel lets a program put keys back in its terminal's input
# (TIOCSTI), as the end of the drawing does with keys typed ahead among the
# mouse's reports
putback() { [[ ! -e /proc/sys/dev/tty/legacy_tiocsti || $(cat /proc/sys/dev/tty/legacy_tiocsti) == 1 ]]; }
# left: the bytes left for the shell to read, in od's notation (what is
# waited for is not in the command line's own echo)
left() {
  type "stty -icanon -echo min 0 time 3; head -c 16 | od -An -c >$tmp/left; stty sane; echo 'all''read'" Enter
  waitfor "allread"
  tr -d ' \n' <"$tmp/left"
}

case $case in
picture)
  # c = 2 draws the real segment: one row of braille cells in the middle
  # of the largest 4:3 area of the 200 x 116 dots above the status row,
  # 152 x 114 from dot 24, 1: dot row 57 of the canvas (pixel row 56 of the
  # picture), the second row of dots in the cells of screen row 15, and
  # dots 25 to 174 of them, the cells from the 13th to the 88th of 100
  run JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  segment >/dev/null
  screen >"$tmp/picture"
  rows=$(head -29 "$tmp/picture" | grep -n '[^⠀ ]' | cut -d: -f1 | tr '\n' ' ')
  [[ $rows == "15 " ]] || fail "lit cells on screen rows $rows, not just row 15"
  line=$(sed -n 15p "$tmp/picture")
  lit=$(grep -o '⠒' <<<"$line" | wc -l)
  ((lit == 74)) || fail "$lit cells of the segment are lit, not 74"
  line=${line//⠀/ }
  line=${line%"${line##*[! ]}"}
  # (characters, not bytes)
  before=$(LC_ALL=C.UTF-8 bash -c 'l=$1; l=${l%%[! ]*}; echo ${#l}' _ "$line")
  width=$(LC_ALL=C.UTF-8 bash -c 'echo ${#1}' _ "$line")
  [[ $before == 12 && $width == 88 ]] || fail "the segment is in cells $((before + 1)) to $width, not 13 to 88"
  type q
  restored 0
  [[ -z $(left) ]] || fail "bytes left over"
  ;;
status)
  # the bottom row says what the window's title says, as the random walk
  # goes on, and as the tree walk is complete; on a terminal made narrow,
  # cut to one column less than its width, so that it never wraps
  run JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  waitfor " pixels"
  [[ $(screen | tail -1) =~ ^juliaplot\ -\ c\ =\ 2\ \+\ 0i\;\ x\ -2\ \.\.\ 2\;\ y\ -2\ \.\.\ 2\ -\ [0-9,]+\ passes,\ [0-9,]+\ pixels$ ]] ||
    fail "the status row is '$(screen | tail -1)'"
  type q
  restored 0
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_METHOD=complete
  dialogue
  drawing
  waitfor " - complete: "
  said=$(screen | tail -1)
  [[ $said =~ ^juliaplot\ -\ c\ =\ 2\ \+\ 0i\;\ x\ -2\ \.\.\ 2\;\ y\ -2\ \.\.\ 2\ -\ complete:\ [0-9,]+\ nodes,\ [0-9,]+\ pixels$ ]] ||
    fail "the status row is '$said'"
  [[ $(screen | wc -l) == 30 ]] || fail "the screen is not 30 rows"
  # (28 columns: tmux's own cut of the old row, "... x -2", is not the
  # program's, "... x -")
  t resize-window -t juliaplot -x 28 -y 10
  for _ in $(seq 100); do [[ $(screen | tail -1) == "${said:0:27}" ]] && break; sleep 0.02; done
  screen >"$tmp/narrow"
  [[ $(tail -1 "$tmp/narrow") == "${said:0:27}" ]] || fail "the narrow status row is '$(tail -1 "$tmp/narrow")', not '${said:0:27}'"
  [[ $(wc -l <"$tmp/narrow") == 10 ]] || fail "the narrow screen is not 10 rows"
  ! head -9 "$tmp/narrow" | grep -q '[[:alnum:]]' || fail "the status wrapped onto the canvas"
  t resize-window -t juliaplot -x 100 -y 30
  type q
  restored 0
  ;;
arrow)
  # an arrow key ends the drawing and is consumed whole
  run
  dialogue
  drawing
  type Left
  restored 0
  [[ -z $(left) ]] || fail "left of the arrow key: $(cat "$tmp/left")"
  ;;
complete)
  # the tree walk: a key ends it in the middle of a large picture, and
  # after a small one is complete
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_METHOD=complete JULIAPLOT_MODE=3840x2160 \
    JULIAPLOT_SAVE=$tmp/large.png
  type 0.123 Enter -0.745 Enter -1.6 Enter 1.6 Enter -1.2 Enter 1.2 Enter
  drawing
  type q
  restored 0
  grep -qa "method complete; [0-9]" "$tmp/large.png" || fail "the large picture was complete"
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_METHOD=complete JULIAPLOT_SAVE=$tmp/small.png
  dialogue
  drawing
  sleep 1
  type q
  restored 0
  grep -qa "method complete; picture complete" "$tmp/small.png" || fail "not complete"
  [[ -z $(left) ]] || fail "bytes left over"
  ;;
ctrlc)
  # in raw mode Ctrl-C is a key like any other: a normal end
  run JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  type C-c
  restored 0
  ;;
sigterm)
  # SIGTERM during the drawing: the terminal comes back, the picture is
  # saved, and the program ends by the signal
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_SAVE=$tmp/term.png
  dialogue
  drawing
  kill -TERM "$(cat "$tmp/pid")"
  restored 143
  [[ -s $tmp/term.png ]] || fail "no picture saved"
  ;;
typeahead)
  # a key typed with the numbers waits before the first pass: nothing is
  # drawn, that one key is consumed and the next is left for the shell
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_SAVE=$tmp/none.png
  waitfor "Realteil von c:"
  type "2" Enter "0" Enter "-2" Enter "2" Enter "-2" Enter "2" Enter "xy"
  restored 0
  # the shell's line editor has taken the y as the start of a command line
  # (where the mouse's reports are taken out at the end, it was put back)
  if putback; then
    within lastends y || fail "the shell was not left the y"
  fi
  [[ -s $tmp/none.png ]] || fail "no picture saved"
  [[ $(convert "$tmp/none.png" -format %c histogram:info:- | grep -c '#') == 1 ]] ||
    fail "pixels were drawn"
  ;;
image)
  # on the image device with the input piped, a key in the terminal still
  # ends the drawing, and the status line is cleared
  type "clear; printf '0.123 -0.745 -2 2 -2 2\\n' | env JULIAPLOT_DEVICE=image JULIAPLOT_SAVE=$tmp/i.png $bin; echo rc=\$?; stty -a >$tmp/stty" Enter
  waitfor "passes/s"
  type a
  restored 0
  screen | grep -q "passes/s" && fail "the status line was not cleared"
  [[ -s $tmp/i.png ]] || fail "no picture saved"
  ;;
fulldisk)
  # a picture that cannot be saved is reported once the terminal is back
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_SAVE=/dev/full
  dialogue
  drawing
  type a
  restored 4
  # -J: a line tmux wrapped is one line, its space at the wrap kept
  t capture-pane -p -J -t juliaplot | grep -qF "juliaplot: /dev/full: No space left on device" ||
    fail "no error shown"
  ;;
stopped)
  # stopped from outside: the shell has its screen and its modes while the
  # program is stopped; after fg the drawing is back, raw, and a key ends it
  run JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  kill -TSTP "$(cat "$tmp/pid")"
  waitfor "Stopped"
  [[ $(flag alternate_on) == 0 ]] || fail "left on the alternate screen while stopped"
  [[ $(flag cursor_flag) == 1 ]] || fail "cursor left hidden while stopped"
  mouseoff "while stopped"
  type "stty -a >$tmp/stopped" Enter
  for _ in $(seq 100); do [[ -s $tmp/stopped ]] && break; sleep 0.02; done
  grep -qw icanon "$tmp/stopped" || fail "raw while stopped: $(cat "$tmp/stopped")"
  # the stopped job's list went on (rc=148); fg tells how it ends
  : >"$tmp/stty"
  type "fg; echo rc=\$?; stty -a >$tmp/stty" Enter
  drawing
  for _ in $(seq 100); do screen | grep -qF '⠒' && break; sleep 0.02; done
  screen | grep -qF '⠒' || fail "not drawn again after fg"
  type q
  restored 0
  [[ -z $(left) ]] || fail "bytes left over"
  ;;
sigstop)
  # stopped by SIGSTOP, which nothing can catch, and continued from outside:
  # in the background now, it waits at the mode change; after fg the
  # terminal is taken again, raw, and drawn anew at once
  run JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  pid=$(cat "$tmp/pid")
  kill -STOP "$pid"
  waitfor "Stopped"
  kill -CONT "$pid"
  sleep 0.3
  t clear-history -t juliaplot
  # the old picture cleared, and the screen kept so until fg (the job waits
  # meanwhile): what shows after it is drawn anew
  type "clear; read -r; fg" Enter
  within unlit || fail "drawn while in the background"
  type Enter
  # drawn anew when the terminal is taken again, not at the next frame that
  # happens to come: five seconds are for a machine that is busy
  within lit || fail "not drawn again within five seconds of fg"
  type q
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$pid" 2>/dev/null && fail "a key did not end it"
  [[ $(flag alternate_on) == 0 ]] || fail "left on the alternate screen"
  mouseoff "after the drawing"
  ;;
mouse)
  # the mouse's reports while drawing are no keys, whole or split across
  # reads: a move with no button, a press, a drag with the left button,
  # which shows its rectangle over the picture; a key during the drag
  # ends the drawing, and the saved picture has no rectangle in it
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_SAVE=$tmp/drag.png
  dialogue
  drawing
  screen >"$tmp/before"
  report $'\e[<35;50;15M' $'\e[M#!!'
  gap=0.15 report $'\e[<0;' '20;5M' $'\e[<' '32;40;12M'
  for _ in $(seq 100); do screen | grep -qF '⠤⠤⠤⠤' && break; sleep 0.02; done
  [[ $(flag alternate_on) == 1 ]] || fail "a mouse report ended the drawing"
  screen | grep -qF '⠤⠤⠤⠤' || fail "no rectangle drawn over the picture"
  # the status row follows the pointer: cell (40, 12) is the centre of
  # the screen's pixel (54.5, 44.5), at -2 + 54.5 * 4 / 151 = -0.55629...
  # (the imaginary part, last, is cut off at the row's end)
  waitfor " - at -0.556"
  type q
  restored 0
  [[ -z $(left) ]] || fail "bytes left over"
  colours=$(convert "$tmp/drag.png" -format %c histogram:info:- | grep -c '#')
  ((colours == 2)) || fail "the saved picture has $colours colours: the rectangle was saved"
  ;;
mousetail)
  # a key pressed while the mouse moves: the reports after it are taken out
  # at the end, none reaches the shell's line, and a key typed among them
  # is left for the shell where it can be put back
  run JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  t send-keys -t juliaplot -l $'q\e[<35;50;25Mx\e[<35;51;25M\e[<0;52;25M\e[<0;52;25m'
  restored 0
  # (the shell shows the key put back once it has drawn its prompt)
  if putback; then
    within lastends x || true
  else
    sleep 0.2
  fi
  line=$(lastline)
  [[ $line == *\;* || $line == *'<'* || $line == *25M* ]] && fail "reports left for the shell: $line"
  if putback; then
    [[ $line == *x ]] || fail "the key typed among the reports is lost: $line"
  fi
  ;;
mouseview)
  # a drag, a wheel zoom, a pan with the right button and a back, in
  # cells: the drawing goes on through them, and the picture saved is,
  # pixel for pixel, the one its Description's view gives when typed (the
  # walk with the same seed and passes, and the tree walk)
  for method in walk complete; do
    rm -f "$tmp/view.png" "$tmp/stty"
    run JULIAPLOT_DEVICE=terminal JULIAPLOT_SAVE=$tmp/view.png JULIAPLOT_METHOD=$method
    type 0.5 Enter 0.5 Enter -2 Enter 2 Enter -1.5 Enter 1.5 Enter
    drawing
    report $'\e[<0;30;5M' $'\e[<32;40;10M' $'\e[<32;50;15M' $'\e[<0;50;15m'
    sleep 0.3
    report $'\e[<64;45;12M'
    sleep 0.3
    report $'\e[<2;45;12M' $'\e[<34;49;14M' $'\e[<2;49;14m'
    sleep 0.3
    report $'\e[<2;45;12M' $'\e[<2;45;12m'
    sleep 0.5
    [[ $(flag alternate_on) == 1 ]] || fail "$method: the mouse ended the drawing"
    if [[ $method == complete ]]; then  # (wide enough for the status row to say so)
      t resize-window -t juliaplot -x 250 -y 30
      waitfor " - complete: "
      t resize-window -t juliaplot -x 100 -y 30
    fi
    type q
    restored 0
    said=$(grep -ao 'c = [ -~]*' "$tmp/view.png" | head -1) || true
    [[ $said =~ ^c\ =\ ([-0-9.e]+)\ \+\ ([-0-9.e]+)i\;\ x\ ([-0-9.e]+)\ \.\.\ ([-0-9.e]+)\;\ y\ ([-0-9.e]+)\ \.\.\ ([-0-9.e]+)\;\ ([0-9]+x[0-9]+)\; ]] ||
      fail "$method: the Description says '$said'"
    [[ ${BASH_REMATCH[3]} != -2 && ${BASH_REMATCH[4]} != 2 ]] || fail "$method: the view did not change: $said"
    key=1000000000000
    [[ $method == walk && $said =~ \ ([0-9,]+)\ passes\; ]] && key=${BASH_REMATCH[1]//,/}
    [[ $said =~ ^c\ =\ ([-0-9.e]+)\ \+\ ([-0-9.e]+)i\;\ x\ ([-0-9.e]+)\ \.\.\ ([-0-9.e]+)\;\ y\ ([-0-9.e]+)\ \.\.\ ([-0-9.e]+)\;\ ([0-9]+x[0-9]+)\; ]]
    printf '%s\n' "${BASH_REMATCH[@]:1:6}" | env JULIAPLOT_DEVICE=image JULIAPLOT_TIME=0 \
      JULIAPLOT_MODE="${BASH_REMATCH[7]}" JULIAPLOT_METHOD=$method JULIAPLOT_KEY_AFTER=$key \
      JULIAPLOT_SAVE="$tmp/typed.png" "$bin" >/dev/null 2>&1 || fail "$method: the typed run failed"
    differ=$(compare -metric AE "$tmp/view.png" "$tmp/typed.png" null: 2>&1) || true
    [[ $differ == 0 ]] || fail "$method: $differ pixels differ from the typed run of '$said'"
  done
  ;;
hangup)
  # the terminal goes away during the drawing: the program ends at once,
  # and still saves its picture
  run JULIAPLOT_DEVICE=terminal JULIAPLOT_SAVE=$tmp/hup.png
  dialogue
  drawing
  pid=$(cat "$tmp/pid")
  t kill-server
  # (its shell gone first, it may be left a zombie where nothing reaps it)
  alive() { local state; state=$(ps -o stat= -p "$pid" 2>/dev/null) && [[ $state != Z* ]]; }
  for _ in $(seq 100); do alive || break; sleep 0.02; done
  alive && fail "still running after the terminal went away"
  [[ $(identify -format %wx%h "$tmp/hup.png") == 152x114 ]] || fail "no whole picture saved"
  ;;
signals)
  # every other signal whose default is to end the program is taken as
  # SIGTERM is, sent from outside (SIGPIPE too) or by a limit of the
  # machine (SIGXCPU, from ulimit -S -t): the terminal comes back, the
  # picture is saved, and the program ends by that signal (no core file)
  for sig in USR1 PIPE RTMIN XCPU; do
    pre=
    [[ $sig == XCPU ]] && pre="ulimit -c 0; ulimit -S -t 2;"
    run JULIAPLOT_DEVICE=terminal JULIAPLOT_SAVE=$tmp/$sig.png
    dialogue
    drawing
    [[ $sig == XCPU ]] || kill -"$sig" "$(cat "$tmp/pid")"
    restored $((128 + $(kill -l "$sig")))
    [[ $(identify -format %wx%h "$tmp/$sig.png") == 152x114 ]] || fail "$sig: no whole picture saved"
    rm -f "$tmp/stty"
  done
  pre=
  ;;
fatal)
  # a fatal signal from outside during the drawing: the terminal comes back,
  # then the signal ends the program as it would have (no core file here);
  # the sanitizers are told to leave these signals alone
  # ThreadSanitizer holds a signal sent from outside until the thread it
  # went to calls into the C library, which the plot loop seldom does: it
  # is left out there
  [[ -n ${TSAN_OPTIONS:-} ]] && { echo "terminal fatal: not under ThreadSanitizer"; exit 0; }
  leave=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0
  asan=${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS:$leave}
  for sig in SEGV BUS FPE ILL ABRT TRAP SYS; do
    type "ulimit -c 0" Enter
    run JULIAPLOT_DEVICE=terminal $asan
    dialogue
    drawing
    kill -"$sig" "$(cat "$tmp/pid")"
    restored $((128 + $(kill -l "$sig")))
    rm -f "$tmp/stty"
  done
  ;;
background)
  # a job in the background says so, and does not take the terminal
  type "clear; printf '2 0 -2 2 -2 2\\n' | env JULIAPLOT_DEVICE=terminal JULIAPLOT_KEY_AFTER=1 $bin >/dev/null 2>$tmp/err & wait \$!; echo rc=\$?" Enter
  waitfor "rc=2"
  grep -qF "juliaplot: graphics: terminal device: running in the background of its terminal" "$tmp/err" ||
    fail "the error does not say so: $(cat "$tmp/err")"
  ;;
dumb)
  # a dumb terminal gets no escape sequence at all: the terminal device
  # refuses it in one line before the banner, auto draws on the image
  # device, and script(1) records every byte written to the terminal
  for device in terminal auto; do
    type "clear; env TERM=dumb JULIAPLOT_TIME=0 JULIAPLOT_DEVICE=$device JULIAPLOT_SAVE=$tmp/$device.png script -q -e -E never -c $bin $tmp/$device.log; echo rc=\$?; stty -a >$tmp/stty" Enter
    if [[ $device == terminal ]]; then
      waitfor "rc=2"
      [[ $(grep -c 'juliaplot: ' "$tmp/terminal.log") == 1 ]] &&
        grep -qF "juliaplot: graphics: terminal device: the terminal is dumb (TERM=dumb)" "$tmp/terminal.log" ||
        fail "not one line: $(cat "$tmp/terminal.log")"
      ! grep -q "Inverse Mandelbrot" "$tmp/terminal.log" || fail "the banner came first"
    else
      dialogue
      sleep 0.3
      type a
      restored 0
      [[ -s $tmp/auto.png ]] || fail "no picture saved"
    fi
    ! grep -q $'\e' "$tmp/$device.log" || fail "$device: escape sequences: $(od -c "$tmp/$device.log" | grep -m3 '033')"
    : >"$tmp/stty"
  done
  ;;
clocale)
  # the plain C locale writes UTF-8, on the console and in the drawing alike
  run LANG=C JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  lit=$(segment)
  ((lit == 74)) || fail "the segment is not drawn in braille: $lit cells"
  type q
  restored 0
  screen | grep -qF "Imaginärteil von c:" || fail "the prompt is not in UTF-8"
  ;;
menu)
  # started from the desktop menu, whose terminal closes when the program
  # ends: an error waits for Enter, so that it can be read; the rest of the
  # line that held a wrong number is not that Enter
  args=--menu
  for round in "Realteil von c: \"abc\" is not a number|1|abc def" \
               "JULIAPLOT_TIME: \"noon\" is not a whole number|1|" \
               "graphics: window device: no display|2|"; do
    IFS='|' read -r said status input <<<"$round"
    setting=
    [[ $status == 1 && -z $input ]] && setting=JULIAPLOT_TIME=noon
    [[ $status == 2 ]] && setting=JULIAPLOT_DEVICE=window
    run $setting
    for _ in $(seq 100); do [[ -s $tmp/pid ]] && break; sleep 0.02; done
    [[ -n $input ]] && { waitnew "Realteil von c:"; type "$input" Enter; }
    waitnew "Press Enter to close."
    t capture-pane -p -J -t juliaplot | grep -qF "juliaplot: $said" || fail "the error is not shown: $said"
    sleep 0.5
    kill -0 "$(cat "$tmp/pid")" 2>/dev/null || fail "it did not wait for Enter: $said"
    screen | grep -q "rc=" && fail "it ended before Enter: $said"
    type Enter
    waitfor "rc=$status"
  done
  ;;
comma)
  # typed at the terminal, the error line begins a line of its own: after
  # the prompt that read what was typed ahead on the line before, and
  # right under a line typed for its prompt, with no empty line between
  # typo TYPED LINE ERROR: the error right under the screen's LINE
  typo() {
    run JULIAPLOT_DEVICE=terminal
    waitnew "Realteil von c:"
    type "$1" Enter
    waitfor "rc=1"
    t capture-pane -p -J -t juliaplot | grep -A1 -xF "$2" | grep -qxF "$3" ||
      fail "after $1, the error is not on a line of its own right under \"$2\""
  }
  typo "0,123" "Imaginärteil von c: " \
    'juliaplot: Imaginärteil von c: ",123" is not a number (Realteil von c was read as 0; the decimal separator is a point)'
  typo "abc" "Realteil von c: abc" 'juliaplot: Realteil von c: "abc" is not a number'
  ;;
menukey)
  # from the menu, a drawing ended by a key does not wait
  args=--menu
  run JULIAPLOT_DEVICE=terminal
  dialogue
  drawing
  type q
  restored 0
  screen | grep -qF "Press Enter" && fail "a normal end asked for Enter"
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "terminal $case: passed"
