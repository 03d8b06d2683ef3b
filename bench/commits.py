#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Two commits side by side: builds ellipse-bench of each into a folder of its own, runs the same
benchmarks of both in alternation on the same pinned cores, and prints every figure's median for
each commit with their ratio (second / first), and each commit's module / baseline ratio.

    bench/commits.py [-k K] [-c CORES] [-f FILTER] [-o DIR] [-r OLD=NEW ...] FIRST SECOND

FIRST and SECOND are anything git names a commit by; give a FILTER both suites match (an older
suite's names begin with a figure number, "fig1_refresh", which is passed over in the table). Each is exported with git archive into
DIR/src-SHA and built (release, no tests) in DIR/build-SHA; a folder already built is reused.
Times depend on the machine's load: the load average is printed at the start and the end, and
the rounds alternate (first, second; then second, first) so that a change of load falls on both.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tarfile
import io
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def git(*args):
    return subprocess.run(["git", "-C", str(ROOT)] + list(args), check=True, capture_output=True,
                          text=True).stdout.strip()


def build(commit, out):
    sha = git("rev-parse", "--verify", commit + "^{commit}")
    src, bld = out / ("src-" + sha[:12]), out / ("build-" + sha[:12])
    if not src.exists():
        archive = subprocess.run(["git", "-C", str(ROOT), "archive", sha], check=True, capture_output=True).stdout
        src.mkdir(parents=True)
        with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
            tar.extractall(src)
    subprocess.run(["cmake", "-S", str(src), "-B", str(bld), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DETC_BUILD_TESTS=OFF", "-DETC_MAN_PAGE=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(bld), "--target", "ellipse-bench"], check=True,
                   stdout=subprocess.DEVNULL)
    return sha[:12], bld / "bin" / "ellipse-bench"


def run(binary, cores, bench_filter, out_json, renames):
    command = ["taskset", "-c", cores, str(binary), "--benchmark_out=" + str(out_json),
               "--benchmark_out_format=json"]
    if bench_filter:
        command.append("--benchmark_filter=" + bench_filter)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    figures = {}
    text = out_json.read_text()
    if not text.strip():
        sys.exit("error: %s ran no benchmark%s" % (binary, " matching " + bench_filter if bench_filter else ""))
    for bench in json.loads(text)["benchmarks"]:
        if bench.get("run_type") != "iteration" or "error_occurred" in bench:
            continue
        # Older suites numbered their benchmarks as figures ("fig1_refresh"): the same benchmark.
        name = re.sub(r"^fig[0-9]+_", "", bench["run_name"].replace("/manual_time", ""))
        family, _, rest = name.partition("/")
        name = renames.get(family, family) + ("/" + rest if rest else "")
        for key, value in bench.items():
            if key.endswith("_ns"):
                figures[(name, key[:-3])] = value
    return figures


def show(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-k", type=int, default=3, help="rounds (default 3)")
    parser.add_argument("-c", default=str(os.cpu_count() - 1), help="taskset core list (default: the last core)")
    parser.add_argument("-f", default="", help="--benchmark_filter of each run")
    parser.add_argument("-o", default=str(ROOT / "build" / "commits"), help="where builds and runs go")
    parser.add_argument("-r", "--rename", action="append", default=[], metavar="OLD=NEW",
                        help="a benchmark the first commit names OLD is the second's NEW (e.g. apply=apply_put)")
    parser.add_argument("first")
    parser.add_argument("second")
    args = parser.parse_args()
    renames = dict(pair.split("=", 1) for pair in args.rename)
    out = Path(args.o)
    out.mkdir(parents=True, exist_ok=True)
    built = [build(args.first, out), build(args.second, out)]
    print("load average at the start: %s" % " ".join("%.2f" % x for x in os.getloadavg()))
    samples = [{}, {}]
    for round_ in range(args.k):
        order = (0, 1) if round_ % 2 == 0 else (1, 0)
        for side in order:
            sha, binary = built[side]
            figures = run(binary, args.c, args.f, out / ("run-%s-%d.json" % (sha, round_)), renames if side == 0 else {})
            for key, value in figures.items():
                samples[side].setdefault(key, []).append(value)
    print("load average at the end: %s" % " ".join("%.2f" % x for x in os.getloadavg()))
    first, second = built[0][0], built[1][0]
    print("\nmedians of %d runs each on cores %s; ratio = %s / %s\n" % (args.k, args.c, second, first))
    print("| benchmark | figure | %s | %s | ratio |" % (first, second))
    print("|---|---|---|---|---|")
    keys = [k for k in samples[1] if k in samples[0]]
    for name, figure in keys:
        a = statistics.median(samples[0][(name, figure)])
        b = statistics.median(samples[1][(name, figure)])
        print("| %s | %s | %s | %s | %.3f |" % (name, figure, show(a), show(b), b / a if a else float("nan")))
    print("\n| benchmark | module / baseline at %s | at %s |" % (first, second))
    print("|---|---|---|")
    for name in dict.fromkeys(n for n, _ in keys):
        ratios = []
        for side in (0, 1):
            m, base = samples[side].get((name, "module")), samples[side].get((name, "baseline"))
            ratios.append("%.3f" % (statistics.median(m) / statistics.median(base)) if m and base else "")
        if any(ratios):
            print("| %s | %s | %s |" % (name, ratios[0], ratios[1]))
    missing = [k for k in list(samples[0]) + list(samples[1]) if k not in samples[0] or k not in samples[1]]
    if missing:
        print("\nfigures only one commit has: %s" % ", ".join("%s %s" % k for k in sorted(set(missing))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
