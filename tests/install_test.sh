#!/usr/bin/env bash
# cmake --install puts the program and its manual page in place, and the
# page renders without a warning. Usage: install_test.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/juliaplot ]] || fail "no bin/juliaplot"
page=$prefix/share/man/man1/juliaplot.1
[[ -f $page ]] || fail "no share/man/man1/juliaplot.1"

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns: $warnings"
warnings=$(groff -man -ww -z "$page" 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"

# the page names every setting the program reads
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
for setting in $(grep -rhoE 'JULIAPLOT_[A-Z_]+' "$source/platform" "$source/plotter" | sort -u); do
  grep -q "$setting" <<<"$text" || fail "the manual page does not document $setting"
done

# the installed program runs
out=$(printf '2 0 -2 2 -2 2\n' | env -i $(env | grep -E '^(ASAN|UBSAN|LSAN|TSAN)_OPTIONS=') \
  JULIAPLOT_DEVICE=image JULIAPLOT_KEY_AFTER=10 \
  setsid -w "$prefix/bin/juliaplot") || fail "the installed program failed"
grep -q "y-Obergrenze:" <<<"$out" || fail "the installed program showed no dialogue"
echo "install: passed"
