#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The shell against the same calls made directly.

Writes a script of `new`, N `add ellipse` lines, then `select all`, `set StartingAngle 45`, `undo`,
`redo` and `get StartingAngle`; runs ellipse-shell on it as text and with --json, and
ellipse-shell-floor (the stand-in calls the script makes, made from C++) with the same N, K rounds
in turn on one pinned core, the order rotating each round; checks what each printed; and prints each
one's median time beside the floor's and the ratio. With --callgrind it also counts the
instructions of one run of each at a smaller N, which a busy machine does not move.

    bench/shell/run.py [--build DIR] [-n N] [-k K] [-c CORE] [--callgrind [--callgrind-n N]] [-o DIR]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TAIL = ["select all", "set StartingAngle 45", "undo", "redo", "get StartingAngle"]


def write_script(path, n):
    with open(path, "w", encoding="ascii") as script:
        script.write("new\n")
        script.write("add ellipse\n" * n)
        script.write("\n".join(TAIL) + "\n")


def expected_last_lines(n, json):
    """The first two and the last two lines standard output must hold."""
    if json:
        return ['{"document":1}', '{"node":1}', '{"node":%d}' % n,
                '{"property":"StartingAngle","value":45.0}']
    return ["document 1", "node 1", "node %d" % n, "StartingAngle = 45"]


def check_output(path, n, json):
    with open(path, "rb") as out:
        data = out.read().decode("utf-8")
    lines = data.split("\n")
    if lines[-1] != "":
        return "the output does not end with a newline"
    lines.pop()
    if len(lines) != n + 2:
        return "%d lines of output, not %d" % (len(lines), n + 2)
    seen = [lines[0], lines[1], lines[-2], lines[-1]]
    want = expected_last_lines(n, json)
    if seen != want:
        return "output %r, not %r" % (seen, want)
    return None


def run_pinned(core, command, out_path, err_path):
    """Runs `command` pinned to `core`; its wall time in seconds and its user and system time."""
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        start = time.perf_counter()
        process = subprocess.Popen(["taskset", "-c", str(core)] + command, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def callgrind_count(command, out_dir, name):
    log = out_dir / ("callgrind-%s.log" % name)
    with open(out_dir / ("callgrind-%s.out.txt" % name), "wb") as out, open(log, "wb") as err:
        subprocess.run(["valgrind", "--tool=callgrind",
                        "--callgrind-out-file=%s" % (out_dir / ("callgrind-%s.out" % name))] + command,
                       stdout=out, stderr=err, check=True)
    match = re.search(r"Collected : (\d+)", log.read_text())
    if not match:
        sys.exit("no instruction count in %s" % log)
    return int(match.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "release"), help="the release build folder")
    parser.add_argument("-n", type=int, default=1000000, help="add lines (default 10^6)")
    parser.add_argument("-k", type=int, default=5, help="rounds (default 5)")
    parser.add_argument("-c", "--core", type=int, default=os.cpu_count() - 1, help="the core to pin to")
    parser.add_argument("-o", "--out", help="where the script and the outputs go (default BUILD/shell-bench)")
    parser.add_argument("--callgrind", action="store_true", help="also count instructions under callgrind")
    parser.add_argument("--callgrind-n", type=int, default=100000, help="add lines of the callgrind runs")
    parser.add_argument("--no-build", action="store_true", help="use the binaries as they are")
    args = parser.parse_args()

    build = Path(args.build)
    out_dir = Path(args.out) if args.out else build / "shell-bench"
    out_dir.mkdir(parents=True, exist_ok=True)
    if not args.no_build:
        subprocess.run(["cmake", "--build", str(build), "--target", "ellipse-shell", "ellipse-shell-floor"],
                       check=True, stdout=subprocess.DEVNULL)
    shell = str(build / "bin" / "ellipse-shell")
    floor = str(build / "bin" / "ellipse-shell-floor")
    module = str(build / "bin" / "libEllipseToolCore.so")
    script = out_dir / "script.ell"
    write_script(script, args.n)

    commands = {
        "floor": [floor, module, str(args.n)],
        "text": [shell, "--module", module, "--prefs", "none", str(script)],
        "json": [shell, "--module", module, "--prefs", "none", "--json", str(script)],
    }
    names = list(commands)
    times = {name: [] for name in names}
    cpu = {name: [] for name in names}
    rss = {name: [] for name in names}
    load_start = open("/proc/loadavg").read().split()[:3]
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    for k in range(args.k):
        order = names[k % len(names):] + names[:k % len(names)]
        for name in order:
            out_path = out_dir / ("%s.out" % name)
            err_path = out_dir / ("%s.err" % name)
            status, wall, used, maxrss = run_pinned(args.core, commands[name], out_path, err_path)
            if status != 0:
                sys.exit("%s exited with %d; see %s" % (name, status, err_path))
            if name != "floor":
                problem = check_output(out_path, args.n, name == "json")
                if problem:
                    sys.exit("%s: %s (%s)" % (name, problem, out_path))
            times[name].append(wall)
            cpu[name].append(used)
            rss[name].append(maxrss)
        print("round %d of %d: %s" % (k + 1, args.k,
                                      ", ".join("%s %.3f s" % (n, times[n][-1]) for n in names)), file=sys.stderr)
    load_end = open("/proc/loadavg").read().split()[:3]

    print("%d rounds from %s on core %d of %d, N = %d; load average %s at the start, %s at the end" %
          (args.k, started, args.core, os.cpu_count(), args.n, " ".join(load_start), " ".join(load_end)))
    print()
    print("| run | median wall | min to max | median user+sys | max RSS | ratio to the floor (median) |"
          " per-round ratios, min to max |")
    print("|---|---|---|---|---|---|---|")
    floor_median = statistics.median(times["floor"])
    for name in names:
        median = statistics.median(times[name])
        ratios = [t / f for t, f in zip(times[name], times["floor"])]
        print("| %s | %.3f s | %.3f to %.3f s | %.3f s | %d MB | %s | %s |" %
              ("floor (the calls from C++)" if name == "floor" else "ellipse-shell" +
               (" --json" if name == "json" else ""),
               median, min(times[name]), max(times[name]), statistics.median(cpu[name]),
               max(rss[name]) // 1024,
               "1" if name == "floor" else "%.3f" % (median / floor_median),
               "" if name == "floor" else "%.3f to %.3f" % (min(ratios), max(ratios))))

    if args.callgrind:
        if shutil.which("valgrind") is None:
            sys.exit("--callgrind needs valgrind")
        small = out_dir / "script-callgrind.ell"
        write_script(small, args.callgrind_n)
        counted = {
            "floor": callgrind_count([floor, module, str(args.callgrind_n)], out_dir, "floor"),
            "text": callgrind_count([shell, "--module", module, "--prefs", "none", str(small)], out_dir, "text"),
            "json": callgrind_count([shell, "--module", module, "--prefs", "none", "--json", str(small)], out_dir,
                                    "json"),
        }
        print()
        print("Instructions (callgrind, one run each, N = %d):" % args.callgrind_n)
        print()
        print("| run | instructions | per add line | ratio to the floor |")
        print("|---|---|---|---|")
        for name in names:
            print("| %s | %s | %.0f | %.3f |" % (name, format(counted[name], ","), counted[name] / args.callgrind_n,
                                               counted[name] / counted["floor"]))


if __name__ == "__main__":
    main()
