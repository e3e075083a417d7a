#!/usr/bin/env bash
# The saves that run as an ordinary user, with the program in a folder
# only its owner may enter, as a tree cloned into root's home is: the
# user must be given a copy it can reach.
# Usage: privatefolder_test.sh E2ETESTS JULIAPLOT
set -euo pipefail
e2e=$1 bin=$2
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
cp "$bin" "$private/juliaplot"
JULIAPLOT_TEST_PROGRAM=$private/juliaplot \
  "$e2e" --gtest_filter=save.SaveThatCannotMakeANewFileWritesTheOldOne
