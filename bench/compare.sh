#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs the chosen benchmarks of ellipse-bench K times in turn, pinned to the given cores, and folds
# the runs into one table of medians with their spread (bench/compare.py), beside the load average
# at the start and the end; also plots the medians (bench/plot.py).
#
# Usage: bench/compare.sh [-k K] [-c CORES] [-f FILTER] [-o DIR] [-p PLOT.png] [--large] [-- ARGS]
#   -k K       runs (default 5)
#   -c CORES   taskset core list (default: the last two cores)
#   -f FILTER  --benchmark_filter of each run (default: every benchmark)
#   -o DIR     where the runs' logs, JSON and summaries go (default: BUILD_DIR/compare)
#   -p FILE    the plot (default: DIR/bench-scaling.png; nothing is written elsewhere unless asked)
#   --large    adds the rows at ten million ellipses (some gigabytes, minutes per run)
# BUILD_DIR chooses the build directory (default: build/release, the release preset's).
set -eu
# The plot needs python3-matplotlib, a Debian package: Debian's interpreter is the one that sees it.
python=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3)}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
runs=5
last=$(($(nproc) - 1))
cores="$((last > 0 ? last - 1 : 0)),$last"
filter=
out=
plot=
large=
while [ $# -gt 0 ]; do
  case $1 in
    -k) runs=$2; shift 2 ;;
    -c) cores=$2; shift 2 ;;
    -f) filter=$2; shift 2 ;;
    -o) out=$2; shift 2 ;;
    -p) plot=$2; shift 2 ;;
    --large) large=--large; shift ;;
    --) shift; break ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
out=${out:-$build/compare}
plot=${plot:-$out/bench-scaling.png}
mkdir -p "$out"
rm -f "$out"/run-*.json "$out"/run-*.tsv "$out"/run-*.log

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ellipse-bench

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
i=1
while [ "$i" -le "$runs" ]; do
  echo "run $i of $runs (load $(cut -d' ' -f1-3 /proc/loadavg))" >&2
  # shellcheck disable=SC2086 # $large is one flag or nothing
  taskset -c "$cores" "$build/bin/ellipse-bench" ${filter:+--benchmark_filter="$filter"} $large \
    --benchmark_out="$out/run-$i.json" --benchmark_out_format=json --summary_out="$out/run-$i.tsv" "$@" \
    >"$out/run-$i.log" 2>&1 || { echo "run $i failed; see $out/run-$i.log" >&2; exit 1; }
  i=$((i + 1))
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

title="$runs runs started $started on cores $cores of $(nproc); load average (1, 5, 15 min) $load_start at the start, $load_end at the end${filter:+; filter $filter}"
"$python" "$root/bench/compare.py" --title "$title" "$out"/run-*.tsv | tee "$out/compare.md"
"$python" "$root/bench/plot.py" "$out"/run-*.json "$plot" || echo "no plot made" >&2
