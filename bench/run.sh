#!/bin/sh
# Builds ellipse-bench in the release configuration, runs the whole suite (its summary closes the
# output) and makes docs/bench-scaling.png from the run's JSON. Extra arguments go to the binary.
# BUILD_DIR chooses the build directory (default: build/release, the release preset's).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ellipse-bench
"$build/bin/ellipse-bench" --benchmark_out="$build/bench.json" --benchmark_out_format=json "$@"
python3 "$root/bench/plot.py" "$build/bench.json" "$root/docs/bench-scaling.png"
echo "plot: $root/docs/bench-scaling.png"
