#!/usr/bin/env bash
# Runs a fuzzer for SECONDS from the seed folders given, keeping what it
# finds in a folder of its own so that the committed seeds stay as they are.
# Usage: run.sh FUZZER SECONDS [SEEDS...]
set -euo pipefail
fuzzer=$1 seconds=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cd "$work"
# -close_fd_mask=3: the dialogue's own output is not the fuzzer's
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
  -print_final_stats=1 "$work/corpus" "$@" 2>&1 | tail -n 20
