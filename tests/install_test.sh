#!/usr/bin/env bash
# cmake --install puts the program, its compressed manual page and the
# desktop files in place, and the page renders without a warning; the page
# and the README name every setting and device that --help lists. Usage: install_test.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/juliaplot ]] || fail "no bin/juliaplot"
page=$prefix/share/man/man1/juliaplot.1.gz
[[ -f $page ]] || fail "no share/man/man1/juliaplot.1.gz"
id=io.github.juliaplot.juliaplot
for file in applications/$id.desktop metainfo/$id.metainfo.xml icons/hicolor/48x48/apps/$id.png; do
  [[ -f $prefix/share/$file ]] || fail "no share/$file"
done

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns: $warnings"
warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"

# every setting is a row of the program's table, which --help lists; every
# row has an entry of its own in the page's ENVIRONMENT and in the README's
# table; and the sources read no setting that is not a row
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
help=$("$prefix/bin/juliaplot" --help)
rows=$(sed -n '/^Settings/,/^$/p' <<<"$help" | grep -oE '^  JULIAPLOT_[A-Z_]+' | tr -d ' ')
[[ -n $rows ]] || fail "--help lists no settings"
for setting in $rows; do
  grep -qx "       $setting" <<<"$text" || fail "the manual page has no entry for $setting"
  grep -q "^| \`$setting\` |" "$source/README.md" || fail "the README's settings do not list $setting"
done
for setting in $(grep -rhoE 'JULIAPLOT_[A-Z_]+' "$source/platform" "$source/plotter" | sort -u); do
  grep -qx "$setting" <<<"$rows" || fail "$setting is read but is no row of the settings' table"
done

# every device of the table, which --help lists, has an entry in the page's
# DEVICES and a row in the README's devices
devices=$(sed -n '/^Devices/,/^$/p' <<<"$help" | grep -oE '^  [a-z]+' | tr -d ' ' | grep -vx auto)
[[ -n $devices ]] || fail "--help lists no devices"
# (a here-string, not a pipe: grep -q leaves at its first match, and a
# writer still writing would die of SIGPIPE and fail the pipeline)
entries=$(sed -n '/^DEVICES/,/^[A-Z]/p' <<<"$text")
for device in $devices; do
  grep -qE "^ {7}$device( |\$)" <<<"$entries" ||
    fail "the manual page has no entry for the $device device"
  grep -q "^| \`$device\` |" "$source/README.md" || fail "the README's devices do not list $device"
done

# the installed program runs
out=$(printf '2 0 -2 2 -2 2\n' | env -i $(env | grep -E '^(ASAN|UBSAN|LSAN|TSAN)_OPTIONS=') \
  JULIAPLOT_DEVICE=image JULIAPLOT_KEY_AFTER=10 \
  setsid -w "$prefix/bin/juliaplot") || fail "the installed program failed"
grep -q "y-Obergrenze:" <<<"$out" || fail "the installed program showed no dialogue"
echo "install: passed"
