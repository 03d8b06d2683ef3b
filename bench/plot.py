#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Plots time per ellipse against N for the refresh, early-stop, apply and undo benchmarks, module beside baseline, from the JSON that
ellipse-bench writes with --benchmark_out=FILE --benchmark_out_format=json. Given several runs, each
point is the median over the runs.

Usage: bench/plot.py RESULTS.json [MORE.json ...] OUTPUT.png   (needs matplotlib: python3-matplotlib)
"""
import json
import re
import statistics
import sys

NAME = re.compile(r"^(refresh|early_stop|apply_put|undo_redo)/N:(\d+)(/.*)?$")

# Panel title, and the series of each panel: (counter holding ns per operation, legend, style).
PANELS = [
    ("refresh", "Refresh after a selection change",
     [("module_ns", "module: raise + bar re-read", "-"),
      ("baseline_ns", "baseline: host's calls of a refresh, N records", "--"),
      ("read_ns", "baseline: host's read of N records alone", ":")]),
    ("early_stop", "Early stop (second ellipse differs)",
     [("module_ns", "module: raise + bar re-read", "-"),
      ("baseline_ns", "baseline: host's calls of a refresh, two records", "--")]),
    ("apply_put", "Apply one angle",
     [("module_ns", "module: bar.Set (put + re-read)", "-"), ("put_only_ns", "module: put delegate only", "-"),
      ("baseline_ns", "baseline: host's own edit (report, backup, display, replace)", "--"),
      ("baseline_read_ns", "baseline: host's apply + read of N records", "--")]),
    ("undo_redo", "Undo and redo of the apply",
     [("undo_ns", "module: undo + bar refresh", "-"), ("redo_ns", "module: redo + bar refresh", "-"),
      ("host_undo_ns", "baseline: host's undo + read of N records", "--"),
      ("host_redo_ns", "baseline: host's redo + read of N records", "--")]),
]


def load(paths):
    """{(benchmark, counter): {N: ns per operation}}, the median over the files (and over repetitions
    within a file, when the library reports their median)."""
    samples = {}
    for path in paths:
        with open(path, encoding="utf-8") as handle:
            data = json.load(handle)
        series, medians = {}, set()
        for run in data.get("benchmarks", []):
            if run.get("error_occurred"):
                continue
            match = NAME.match(run.get("run_name", run["name"]))
            if not match:
                continue
            is_aggregate = run.get("run_type") == "aggregate"
            if is_aggregate and run.get("aggregate_name") != "median":
                continue
            benchmark, n = match.group(1), int(match.group(2))
            if not is_aggregate and (benchmark, n) in medians:
                continue
            if is_aggregate:
                medians.add((benchmark, n))
            for counter, value in run.items():
                if counter.endswith("_ns") and isinstance(value, (int, float)):
                    series.setdefault((benchmark, counter), {})[n] = float(value)
        for key, points in series.items():
            for n, value in points.items():
                samples.setdefault(key, {}).setdefault(n, []).append(value)
    return {key: {n: statistics.median(values) for n, values in points.items()} for key, points in samples.items()}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    results, output = sys.argv[1:-1], sys.argv[-1]
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("plot.py: matplotlib is missing (Debian: apt-get install python3-matplotlib)")
    series = load(results)
    fig, axes = plt.subplots(1, len(PANELS), figsize=(20, 6.4), layout="constrained")
    runs = f"median of {len(results)} runs, " if len(results) > 1 else ""
    fig.suptitle("Time per selected ellipse against N (" + runs +
                 "median per operation, module and baseline timed in alternation; log scales)")
    for axis, (benchmark, title, members) in zip(axes, PANELS):
        for counter, legend, style in members:
            points = series.get((benchmark, counter), {})
            if not points:
                continue
            ns = sorted(points)
            axis.plot(ns, [points[n] / n for n in ns], style, marker="o", linewidth=2, label=legend)
        axis.set_title(title)
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.grid(True, which="both", alpha=0.3)
        axis.set_xlabel("N (selected ellipses)")
        axis.set_ylabel("ns per ellipse")
        if axis.get_legend_handles_labels()[0]:
            axis.legend(loc="upper center", bbox_to_anchor=(0.5, -0.14), fontsize=9)
    fig.savefig(output, dpi=80)


if __name__ == "__main__":
    main()
