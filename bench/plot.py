#!/usr/bin/env python3
"""Plots time per ellipse against N for figures 1 to 3, module beside baseline, from the JSON that
ellipse-bench writes with --benchmark_out=FILE --benchmark_out_format=json.

Usage: bench/plot.py RESULTS.json OUTPUT.png   (needs gnuplot)
"""
import json
import os
import re
import subprocess
import sys
import tempfile

NAME = re.compile(r"^(fig[123]_[a-z_]+)/N:(\d+)(/.*)?$")

# Panel title, and the series of each panel: (counter holding ns per operation, legend).
PANELS = [
    ("fig1_refresh", "1. Refresh after a selection change",
     [("module_ns", "module: raise + bar re-read"), ("baseline_ns", "baseline: host's own read")]),
    ("fig2_early_stop", "2. Early stop (second ellipse differs)",
     [("module_ns", "module: raise + bar re-read"), ("baseline_ns", "baseline: two copies of the node vector")]),
    ("fig3_apply", "3. Apply one angle",
     [("module_ns", "module: bar.Set (put + re-read)"), ("put_only_ns", "module: put delegate only"),
      ("baseline_ns", "baseline: host's backup, display, replace")]),
]


def load(path):
    """{(figure, counter): {N: ns per operation}}, the median of repetitions when there are some."""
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
        figure, n = match.group(1), int(match.group(2))
        if not is_aggregate and (figure, n) in medians:
            continue
        if is_aggregate:
            medians.add((figure, n))
        for counter, value in run.items():
            if counter.endswith("_ns") and isinstance(value, (int, float)):
                series.setdefault((figure, counter), {})[n] = float(value)
    return series


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    results, output = sys.argv[1], sys.argv[2]
    series = load(results)
    with tempfile.TemporaryDirectory() as scratch:
        script = [
            "set terminal pngcairo size 1500,680 font ',10'",
            f"set output '{output}'",
            "set multiplot layout 1,3 title 'Time per selected ellipse against N (median per operation, module and baseline timed in alternation; log scales)'",
            "set logscale xy", "set grid", "set key below vertical spacing 1.2", "set bmargin 9",
            "set xlabel 'N (selected ellipses)'", "set ylabel 'ns per ellipse'",
            "set format x '10^{%L}'", "set xrange [500:2000000]",
        ]
        for figure, title, members in PANELS:
            plots = []
            for counter, legend in members:
                points = series.get((figure, counter), {})
                if not points:
                    continue
                data = os.path.join(scratch, f"{figure}-{counter}.dat")
                with open(data, "w", encoding="utf-8") as handle:
                    for n in sorted(points):
                        handle.write(f"{n} {points[n] / n}\n")
                plots.append(f"'{data}' using 1:2 with linespoints lw 2 pt 7 title \"{legend}\"")
            script.append(f"set title '{title}'")
            if plots:
                script.append("plot " + ", ".join(plots))
            else:
                script.append("plot NaN notitle")
        script.append("unset multiplot")
        subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)


if __name__ == "__main__":
    main()
