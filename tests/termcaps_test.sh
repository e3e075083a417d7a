#!/usr/bin/env bash
# What the terminal device draws in, as the terminal answers its questions
# (kitty's graphics query, then the device attributes) and not as its name
# says: a pseudo-terminal that answers as a terminal would, each answer
# split into a write a byte, late, or not at all. An answer is never a key.
# Usage: termcaps_test.sh JULIAPLOT PTYRUN FRAMES CASE
set -euo pipefail
bin=$1 ptyrun=$2 frames=$3 case=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

kitty=$'\e_Gi=31;OK\e\\' vt340=$'\e[?63;1;2;4;6;9;15;22c' xterm=$'\e[?62;22c'
# CASE: TERM, the answer (none: silent), the frame the picture comes in
case $case in
notkitty) term=xterm-kitty answer=$xterm want=braille ;;      # plain xterm, named kitty
notkittysixels) term=xterm-kitty answer=$vt340 want=sixel ;;  # xterm as a VT340, named kitty
kitty) term=xterm-kitty answer=$kitty$xterm want=kitty ;;
kittyunnamed) term=xterm-256color answer=$kitty$xterm want=kitty ;;
silent) term=xterm-kitty answer= want=kitty ;;  # no answer: by its name
late) term=xterm-kitty answer=$kitty$xterm want=kitty pace=20 ;;  # after 100 ms: by its name
# no pixel size: symbols, and the terminal still asked about alternate
# scroll, off while drawing where it says it is on, left alone where silent
nopixels) term=xterm-256color answer=$'\e[?1007;1$y'$xterm want=braille size=100x30 scroll=on ;;
nopixelssilent) term=xterm-256color answer= want=braille size=100x30 ;;
*) fail "no case $case" ;;
esac

env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM="$term" JULIAPLOT_DEVICE=terminal JULIAPLOT_TIME=0 \
  $(env | grep -E '^(ASAN|UBSAN|LSAN|TSAN)_OPTIONS=' || true) JULIAPLOT_KEY_AFTER=300000 \
  JULIAPLOT_SAVE="$tmp/saved.png" \
  "$ptyrun" -s "${size:-100x30@1000x600}" -o "$tmp/out" -i $'2 0 -2 2 -2 2\n' ${answer:+-a "$answer"} -b "${pace:-2}" \
  "$bin" >"$tmp/result"
grep -q 'status=0' "$tmp/result" || fail "$(cat "$tmp/result")"
"$frames" check "$tmp/out" >/dev/null || fail "what was sent is not whole"
read -r kind _ < <("$frames" last "$tmp/out" "$tmp/frame.out") || fail "no frame"
[[ $kind == "$want" ]] || fail "TERM=$term answering $(printf %q "$answer"): drawn in $kind, not $want"
# kitty's sequences: the one question, and pictures only where it has them
count() { { grep -aoF -- "$1" "$tmp/out" || true; } | wc -l; }
pictures=$(($(count $'\e_G') - $(count $'\e_Gi=31,s=1,v=1,a=q,')))
[[ $want == kitty ]] || ((pictures == 0)) || fail "$pictures kitty sequences to a terminal without kitty graphics"
# alternate scroll: asked about, and turned off and on again only where
# the terminal said it is on
[[ $(count $'\e[?1007$p') == 1 ]] || fail "alternate scroll not asked about"
if [[ ${scroll:-} == on ]]; then
  (($(count $'\e[?1007l') > 0 && $(count $'\e[?1007h') > 0)) || fail "alternate scroll not put off and back"
else
  (($(count $'\e[?1007l') + $(count $'\e[?1007h') == 0)) || fail "alternate scroll changed where it was not known on"
fi
# the answers are no key: the drawing ran to the scripted key
[[ $(identify -format %k "$tmp/saved.png") == 2 ]] || fail "the drawing ended before it drew"
echo "termcaps $case: passed"
