#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds ellipse-bench in the release configuration, runs the whole suite once (its summary closes
# the output) and plots the run's JSON with bench/plot.py. Extra arguments go to the binary.
# BUILD_DIR chooses the build directory (default: build/release, the release preset's); PLOT the
# plot's file (default: BUILD_DIR/bench-scaling.png; docs/bench-scaling.png only when asked).
# For medians over several pinned runs, see bench/compare.sh.
set -eu
# The plot needs python3-matplotlib, a Debian package: Debian's interpreter is the one that sees it.
python=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3)}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
plot=${PLOT:-$build/bench-scaling.png}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ellipse-bench
"$build/bin/ellipse-bench" --benchmark_out="$build/bench.json" --benchmark_out_format=json "$@"
# A missing plotting library costs the plot, not the run.
if "$python" "$root/bench/plot.py" "$build/bench.json" "$plot"; then
  echo "plot: $plot"
else
  echo "no plot made" >&2
fi
