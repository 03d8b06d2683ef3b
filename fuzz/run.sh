#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer harnesses with clang and runs each over its seed corpus and then for RUNS
# mutations: fuzz/run.sh [RUNS] [BUILD_FOLDER]. Without RUNS each runs its CI count. Findings land
# in BUILD_FOLDER/fuzz/work/*/findings, with the difference or the crash printed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-}
build=${2:-$root/build/fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DETC_BUILD_FUZZ=ON -DETC_BUILD_TESTS=ON -DETC_BUILD_BENCH=OFF -DETC_WERROR=ON
cmake --build "$build" --target command_stream_fuzzer line_parser_fuzzer
if [ -n "$runs" ]; then
  export ETC_FUZZ_RUNS="$runs"
fi
ctest --test-dir "$build" -L fuzz --output-on-failure -j2
