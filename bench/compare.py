#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Folds the summaries of several runs of ellipse-bench (each written with --summary_out=FILE) into
one table: per row the median over the runs, its spread (min to max, and the interquartile range),
the target and the verdict of the median. Prints a Markdown table.

Usage: bench/compare.py [--title TEXT] RUN1.tsv RUN2.tsv ...
"""
import re
import statistics
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
TIME = re.compile(r"^(-?[0-9.]+) (ns|us|ms|s)$")


def parse_cell(text):
    """Seconds for a time such as '12.3 ms', the number for a count, None for an empty cell."""
    text = text.strip()
    if not text:
        return None
    match = TIME.match(text)
    if match:
        return float(match.group(1)) * UNITS[match.group(2)]
    try:
        return float(text.lstrip("+"))
    except ValueError:
        return None


def format_time(seconds):
    magnitude = abs(seconds)
    if magnitude < 1e-6:
        return f"{seconds * 1e9:.1f} ns"
    if magnitude < 1e-3:
        return f"{seconds * 1e6:.2f} us"
    if magnitude < 1.0:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds:.2f} s"


def format_cell(values, original):
    """The median of a column, written as the runs wrote it (a time or a count)."""
    if not values:
        return ""
    median = statistics.median(values)
    return format_time(median) if TIME.match(original.strip()) else f"{median:.2f}"


def read_runs(paths):
    """[(key, first row's fields)] in first-seen order, and {key: [row fields per run]}."""
    order, rows = [], {}
    for path in paths:
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                fields = line.rstrip("\n").split("\t")
                if len(fields) != 9:
                    continue
                key = (fields[0], fields[1])
                if key not in rows:
                    order.append(key)
                    rows[key] = []
                rows[key].append(fields)
    return order, rows


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def main():
    args = sys.argv[1:]
    title = None
    if len(args) >= 2 and args[0] == "--title":
        title, args = args[1], args[2:]
    if not args:
        sys.exit(__doc__)
    order, rows = read_runs(args)
    runs = len(args)
    if title:
        print(title)
        print()
    print("| benchmark | case | module | baseline | median | min to max | IQR | target | verdict (median) | runs hit |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    totals = {"hit": 0, "miss": 0, "report": 0, "incomplete": 0}
    for key in order:
        fields_per_run = rows[key]
        values = [float(f[4]) for f in fields_per_run if f[4]]
        module = [v for v in (parse_cell(f[2]) for f in fields_per_run) if v is not None]
        baseline = [v for v in (parse_cell(f[3]) for f in fields_per_run) if v is not None]
        lo_text, hi_text, target = fields_per_run[0][5], fields_per_run[0][6], fields_per_run[0][7]
        errors = [f[8] for f in fields_per_run if f[8] not in ("hit", "miss", "report")]
        hits = sum(1 for f in fields_per_run if f[8] == "hit")
        if errors or len(values) < len(fields_per_run) and (lo_text or hi_text):
            verdict = "incomplete: " + (errors[0] if errors else "no value in some runs")
            totals["incomplete"] += 1
        elif not values:
            verdict = "report"
            totals["report"] += 1
        elif lo_text or hi_text:
            median = statistics.median(values)
            verdict = "hit" if float(lo_text) <= median <= float(hi_text) else "miss"
            totals[verdict] += 1
        else:
            verdict = "report"
            totals["report"] += 1
        median_text = spread_text = iqr_text = ""
        if values:
            # Counters (no module or baseline time) such as memory ratios want the third digit.
            digits = 2 if module or baseline else 3
            median_text = f"{statistics.median(values):.{digits}f}"
            spread_text = f"{min(values):.{digits}f} to {max(values):.{digits}f}"
            q1, q3 = quartiles(values)
            iqr_text = f"{q1:.{digits}f} to {q3:.{digits}f}"
        hits_text = f"{hits}/{len(fields_per_run)}" if lo_text or hi_text else ""
        print(f"| {key[0]} | {key[1]} | {format_cell(module, fields_per_run[0][2])} | "
              f"{format_cell(baseline, fields_per_run[0][3])} | {median_text} | {spread_text} | {iqr_text} | "
              f"{target} | {verdict} | {hits_text} |")
    print()
    print(f"{runs} runs; from the medians: {totals['hit']} hit, {totals['miss']} missed, "
          f"{totals['report']} reported without a target"
          + (f", {totals['incomplete']} incomplete" if totals["incomplete"] else ""))


if __name__ == "__main__":
    main()
