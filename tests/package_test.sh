#!/usr/bin/env bash
# The Debian package as a user gets it, and the pictures that the program
# draws of itself. Usage: package_test.sh BUILD-DIR SOURCE-DIR VERSION CASE
#   build     cmake --build BUILD --target package writes CPack's default name
#   contents  exactly the program, its page, desktop entry, metainfo and icons;
#             dependencies computed from the binary; apt would install it
#   validate  lintian (pedantic) and desktop-file-validate say nothing,
#             appstreamcli passes; the menu entry
#   install   into a throw-away root: the program runs, man shows its page,
#             and removing it leaves no file
#   icon      the icon drawn again is the same file, at every size
#   pictures  the README's pictures are what scripts/pictures draws, the
#             tree walk's complete
set -euo pipefail
build=$1 source=$2 version=$3 case=$4
id=io.github.juliaplot.juliaplot
sizes=(16 32 48 64 128 256)
deb=$build/juliaplot_${version}_$(dpkg --print-architecture).deb
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $case: $*" >&2; exit 1; }
sanitizers() { env | grep -E '^(ASAN|UBSAN|LSAN)_OPTIONS=' || true; }

case $case in
build)
  rm -f "$deb"
  cmake --build "$build" --target package >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "cpack failed"; }
  [[ -f $deb ]] || fail "no $deb"
  ;;

contents)
  # mode, owner and path of every file: nothing more, nothing less
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$tmp/files"
  {
    echo "-rwxr-xr-x root/root ./usr/bin/juliaplot"
    echo "-rw-r--r-- root/root ./usr/share/applications/$id.desktop"
    echo "-rw-r--r-- root/root ./usr/share/doc/juliaplot/changelog.gz"
    echo "-rw-r--r-- root/root ./usr/share/doc/juliaplot/copyright"
    for s in "${sizes[@]}"; do echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${s}x$s/apps/$id.png"; done
    echo "-rw-r--r-- root/root ./usr/share/man/man1/juliaplot.1.gz"
    echo "-rw-r--r-- root/root ./usr/share/metainfo/$id.metainfo.xml"
  } | sort >"$tmp/want"
  diff "$tmp/want" "$tmp/files" >&2 || fail "the package holds other files than these"

  [[ $(dpkg-deb -f "$deb" Package) == juliaplot ]] || fail "package name"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version is not $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  # computed by dpkg-shlibdeps: each library's package with its minimum version
  for lib in libc6 libsdl2-2.0-0 libchafa0 libpng16-16; do
    grep -qE "(^|, )$lib \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $lib: $depends"
  done
  # the version is said the same everywhere
  # read whole before grep -q, which leaves at its match: a writer still
  # writing would die of SIGPIPE and fail the pipeline
  manpage=$(zcat <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/juliaplot.1.gz))
  grep -q "^\.TH JULIAPLOT 1 .* \"juliaplot $version\"" <<<"$manpage" || fail "the manual page is not of $version"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/metainfo/$id.metainfo.xml |
    grep -q "<release version=\"$version\"" || fail "the metainfo names no release $version"
  zcat <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/juliaplot/changelog.gz) |
    head -1 | grep -q "^juliaplot ($version) " || fail "the changelog's last entry is not $version"
  # the licence the package states is the tree's, word for word
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/juliaplot/copyright >"$tmp/copyright"
  head -1 "$tmp/copyright" | grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "the copyright file is not in Debian's machine-readable format"
  # (the licence's own paragraph, not a Files paragraph's License line)
  awk 'on { print } last == "" && $0 == "License: Expat" { on = 1 } { last = $0 }' "$tmp/copyright" |
    sed 's/^ //; s/^\.$//' >"$tmp/stated"
  sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | diff - "$tmp/stated" >&2 ||
    fail "the copyright file's licence is not LICENSE's"

  # apt finds every dependency: what apt-get install ./… would do, simulated
  apt-get -s install "$deb" >"$tmp/apt" 2>&1 || { cat "$tmp/apt" >&2; fail "apt-get would not install it"; }
  grep -q "^Inst juliaplot ($version" "$tmp/apt" || { cat "$tmp/apt" >&2; fail "apt-get installs no juliaplot"; }
  ;;

validate)
  # not a word from lintian, pedantic and informational tags included
  # (as root it warns that it is run as root: that is no word on the package;
  # a build for the sanitizers leaves the hardening out on purpose)
  unhardened='^$'
  [[ ${JULIAPLOT_HARDENED:-ON} == ON ]] || unhardened=': hardening-no-'
  out=$(lintian --display-info --pedantic "$deb" 2>&1 |
    grep -vxF "running with root privileges is not recommended!" | grep -v -- "$unhardened") || true
  [[ -z $out ]] || fail "lintian: $out"
  dpkg-deb -x "$deb" "$tmp/root"
  desktop=$tmp/root/usr/share/applications/$id.desktop
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [[ -z $out ]] || fail "desktop-file-validate: $out"
  appstreamcli validate --no-net --pedantic "$tmp/root/usr/share/metainfo/$id.metainfo.xml" >&2 ||
    fail "appstreamcli validate"
  # the metainfo's launchable is the desktop entry in the same tree
  appstreamcli validate-tree --no-net --pedantic "$tmp/root" >&2 || fail "appstreamcli validate-tree"
  for want in "Exec=juliaplot --menu" "Terminal=true" "Categories=Education;Math;" "Icon=$id"; do
    grep -qxF "$want" "$desktop" || fail "the desktop entry has no $want"
  done
  for s in "${sizes[@]}"; do
    got=$(identify -format %wx%h "$tmp/root/usr/share/icons/hicolor/${s}x$s/apps/$id.png")
    [[ $got == "${s}x$s" ]] || fail "the ${s}x$s icon is $got"
  done
  ;;

install)
  root=$tmp/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  # the libraries are the machine's: only the root's own database lacks them
  dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; fail "dpkg -i"; }
  [[ $(dpkg --root="$root" -s juliaplot | grep '^Status:') == "Status: install ok installed" ]] ||
    fail "not installed"

  out=$(printf '0.123 -0.745 -2 2 -2 2\n' | env -i $(sanitizers) JULIAPLOT_DEVICE=image \
    JULIAPLOT_KEY_AFTER=100000 JULIAPLOT_TIME=0 JULIAPLOT_SAVE="$tmp/rabbit.png" \
    setsid -w "$root/usr/bin/juliaplot") || fail "the packaged program failed"
  grep -q "y-Obergrenze:" <<<"$out" || fail "the packaged program showed no dialogue"
  [[ $(identify -format '%[Software]' "$tmp/rabbit.png") == "juliaplot $version" ]] ||
    fail "the packaged program's picture is not of juliaplot $version"

  page=$(MANPATH=$root/usr/share/man MANWIDTH=80 man juliaplot 2>&1) || fail "man juliaplot: $page"
  grep -q "juliaplot - draw Julia sets by random inverse iteration" <<<"$page" ||
    fail "man juliaplot shows no page of juliaplot"
  [[ $(MANPATH=$root/usr/share/man man -w juliaplot) == "$root/usr/share/man/man1/juliaplot.1.gz" ]] ||
    fail "man juliaplot found another page"

  dpkg --root="$root" -r juliaplot >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "dpkg -r"; }
  left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o -type f -print)
  [[ -z $left ]] || fail "removing it left $left"
  ;;

icon)
  for s in "${sizes[@]}"; do
    "$source/scripts/icon" "$build/juliaplot" "$s" "$tmp/$s.png"
    cmp "$build/icons/$s.png" "$tmp/$s.png" || fail "the ${s}x$s icon drawn again differs"
  done
  # a Julia set in the palette's colours: blue on black, and some of each
  colours=$(convert "$tmp/256.png" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')
  [[ $colours == "#000000 #0000AA " ]] || fail "the icon's colours are $colours"
  ;;

pictures)
  "$source/scripts/pictures" "$build/juliaplot" "$tmp"
  for p in "$source"/doc/pictures/*.png; do
    name=$(basename "$p")
    differ=$(compare -metric AE "$p" "$tmp/$name" null: 2>&1) || true
    [[ $differ == 0 ]] || fail "$name drawn again differs in $differ pixels"
    said=$(identify -format '%[Description]' "$p")
    [[ $said == "$(identify -format '%[Description]' "$tmp/$name")" ]] ||
      fail "$name drawn again is described otherwise"
    grep -qF "$said" "$source/README.md" || fail "the README does not give $name's settings: $said"
    # the tree walk's picture is the whole set, not one cut short by its key
    if [[ $said == *"method complete"* ]]; then
      [[ $said == *"picture complete"* ]] || fail "$name is not complete: $said"
    fi
  done
  [[ $(ls "$tmp" | wc -l) == $(ls "$source"/doc/pictures/*.png | wc -l) ]] ||
    fail "scripts/pictures draws other pictures than doc/pictures holds"
  ;;

*) fail "no such case" ;;
esac
echo "package.$case: passed"
