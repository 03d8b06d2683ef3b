#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""One perf check: counts instructions under callgrind and holds them to budgets.txt.

    check.py --valgrind V --driver ellipse-perf --shell ellipse-shell --module M --budgets FILE
             --build-type Debug|Release --toolchain ID-VERSION --work DIR CASE

A count of instructions does not move with the machine's load, so it can guard a budget where a
time cannot. Each case counts its work at two sizes and fails when the count per item grows
with the size, when it lies outside its budget's tolerance (a count well under it fails too, so
that a budget is lowered in the commit that earns it), or when the stand-in's calls take locked
instructions. Prints every figure it saw.
"""

import argparse
import os
import subprocess
import sys
from pathlib import Path

SHELL_LINE = "shell::Session::RunLine*"
DRIVER_REGION = "EtcPerfMeasured"


def read_budgets(path, build_type, toolchain):
    """The budgets of the build type's column, or none when they were counted with another compiler,
    whose instructions differ: the sizes are still compared with each other."""
    column = {"Debug": 1, "Release": 2}.get(build_type)
    budgets = {}
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("# toolchain "):
            if line.split()[2] != toolchain:
                print("budgets counted with %s, this build is %s: the sizes alone are compared"
                      % (line.split()[2], toolchain))
                column = None
            continue
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = line.split(None, 3)
        budgets[fields[0]] = None if column is None or fields[column] == "-" else float(fields[column])
    return budgets


def count(args, command, toggle, tag):
    """The events callgrind counted inside `toggle`: {"Ir": ..., "Ge": ...}."""
    out = Path(args.work) / ("%s.callgrind" % tag)
    out.parent.mkdir(parents=True, exist_ok=True)
    run = [args.valgrind, "--tool=callgrind", "--collect-bus=yes", "--collect-atstart=no",
           "--toggle-collect=" + toggle, "--callgrind-out-file=" + str(out)] + command
    result = subprocess.run(run, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            check=False)
    if result.returncode != 0:
        sys.exit("error: %s failed (%d):\n%s" % (" ".join(command), result.returncode, result.stderr[-2000:]))
    events, totals = None, None
    for line in out.read_text(encoding="utf-8").splitlines():
        if line.startswith("events:"):
            events = line.split()[1:]
        elif line.startswith("totals:") or (totals is None and line.startswith("summary:")):
            totals = [int(x) for x in line.split()[1:]]
    if events is None or totals is None:
        sys.exit("error: no totals in %s" % out)
    counted = dict(zip(events, totals))
    if counted.get("Ir", 0) == 0:
        sys.exit("error: nothing ran inside %s" % toggle)
    return counted


def driver(args, work, n):
    return count(args, [args.driver, work, str(n)], DRIVER_REGION, "%s-%d" % (work, n))


def shell_script(args, name, n):
    """Runs the shell on script `name` of about n lines; returns (counts, lines)."""
    lines = ["new"]
    if name == "add":
        lines += ["add ellipse"] * n
    else:
        # The document and the history grow as the script runs; each line must cost the same.
        for i in range(n // 5):
            lines += ["add ellipse", "select %d" % (i + 1), "set StartingAngle %d" % (10 + i % 300),
                      "undo", "redo"]
    script = Path(args.work) / ("shell-%s-%d.ell" % (name, n))
    script.parent.mkdir(parents=True, exist_ok=True)
    script.write_text("\n".join(lines) + "\n", encoding="ascii")
    counted = count(args, [args.shell, "--prefs", "none", "--module", args.module, "-e", str(script)],
                    SHELL_LINE, "shell-%s-%d" % (name, n))
    return counted, len(lines)


class Check:
    def __init__(self, budgets):
        self.budgets = budgets
        self.failures = []

    def flat(self, what, per_item, sizes, tolerance):
        low, high = min(per_item), max(per_item)
        apart = high / low - 1
        print("%s: %s" % (what, ", ".join("%.1f at %d" % (v, s) for v, s in zip(per_item, sizes))))
        if apart > tolerance:
            self.failures.append("%s grows: %.1f%% apart, more than %.0f%%" % (what, 100 * apart, 100 * tolerance))

    def not_growing(self, what, values, sizes, tolerance):
        print("%s: %s" % (what, ", ".join("%d at %d" % (v, s) for v, s in zip(values, sizes))))
        if values[-1] > values[0] * (1 + tolerance):
            self.failures.append("%s grows with the document: %d at %d, %d at %d"
                                 % (what, values[0], sizes[0], values[-1], sizes[-1]))

    def budget(self, name, what, values, tolerance):
        budget = self.budgets.get(name)
        if budget is None:
            print("%s: no budget for this build; the sizes alone are compared" % what)
            return
        for value in values:
            off = value / budget - 1
            print("%s: %.1f against a budget of %g (%+.1f%%, within %.0f%%)"
                  % (what, value, budget, 100 * off, 100 * tolerance))
            if abs(off) > tolerance:
                self.failures.append("%s is %.1f, %+.1f%% from its budget %g (%s in budgets.txt)"
                                     % (what, value, 100 * off, budget, name))

    def locked(self, what, per_item, sizes):
        limit = self.budgets.get("locked_per_ellipse")  # a bound, not a count: the same for any compiler
        limit = 0.01 if limit is None else limit
        print("%s: %s locked instructions per ellipse (at most %g)"
              % (what, ", ".join("%.3f at %d" % (v, s) for v, s in zip(per_item, sizes)), limit))
        if max(per_item) > limit:
            self.failures.append("%s takes %.3f locked instructions per ellipse, more than %g"
                                 % (what, max(per_item), limit))


BASE = 10


def module_case(args, check, work, budget, sizes=(1000, 10000)):
    # The work's own cost per ellipse: what the same work costs over BASE ellipses (the bar's
    # fourteen reads, the policy's making) taken off.
    base = driver(args, work, BASE)["Ir"]
    counts = [driver(args, work, n) for n in sizes]
    per = [(c["Ir"] - base) / (n - BASE) for c, n in zip(counts, sizes)]
    check.flat("%s instructions per ellipse" % work, per, sizes, 0.03)
    if budget:
        check.budget(budget, "%s instructions per ellipse" % work, per, 0.03)
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("valgrind", "driver", "shell", "module", "budgets", "build-type", "toolchain", "work"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    check = Check(read_budgets(args.budgets, args.build_type, args.toolchain))
    sizes = (1000, 10000)

    if args.case == "module.refresh":
        module_case(args, check, "refresh", "refresh_ir")
    elif args.case == "module.apply":
        module_case(args, check, "apply", "apply_ir")
    elif args.case == "module.locked":
        for work in ("refresh", "apply"):
            counts = [driver(args, work, n) for n in sizes]
            check.locked(work, [c.get("Ge", 0) / n for c, n in zip(counts, sizes)], sizes)
    elif args.case in ("shell.add", "shell.edit"):
        name = args.case.split(".")[1]
        # The cost of a line: a script of BASE lines (its "new" among them) taken off.
        base, base_lines = shell_script(args, name, BASE)
        runs = [shell_script(args, name, n) for n in (500, 2000)]
        per = [(c["Ir"] - base["Ir"]) / (lines - base_lines) for c, lines in runs]
        lines = [lines for _, lines in runs]
        check.flat("shell %s instructions per line" % name, per, lines, 0.10)
        check.budget("shell_%s_ir" % name, "shell %s instructions per line" % name, per, 0.05)
    elif args.case == "server.change":
        counts = [driver(args, "change", n) for n in sizes]
        values = [c["Ir"] for c in counts]
        check.not_growing("server change event instructions", values, sizes, 0.03)
        check.budget("server_change_ir", "server change event instructions", values, 0.05)
    elif args.case == "fixture.scan":
        module_case(args, check, "scan-fixture", None, sizes=(100, 400))
    elif args.case == "fixture.locked":
        small = (100, 400)
        counts = [driver(args, "locked-fixture", n) for n in small]
        check.locked("locked-fixture", [c.get("Ge", 0) / n for c, n in zip(counts, small)], small)
    else:
        sys.exit("error: unknown case %s" % args.case)

    for failure in check.failures:
        print("FAIL: " + failure)
    if check.failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
