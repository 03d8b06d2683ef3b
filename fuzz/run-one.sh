#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs one fuzzer over its seed corpus, then for RUNS mutations from a fixed seed; what it finds
# goes to a work folder, never into the source tree. ETC_FUZZ_RUNS in the environment overrides RUNS.
# run-one.sh FUZZER CORPUS DICTIONARY RUNS MAX_LEN WORK
set -eu
fuzzer=$1
corpus=$2
dictionary=$3
runs=${ETC_FUZZ_RUNS:-$4}
max_len=$5
work=$6
rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings"
exec "$fuzzer" -runs="$runs" -seed=1 -dict="$dictionary" -max_len="$max_len" -timeout=60 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$corpus"
