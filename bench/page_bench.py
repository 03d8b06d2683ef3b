# SPDX-License-Identifier: Apache-2.0
"""The page of `ellipse-shell --serve` at 10^3 to 10^5 ellipses in headless Chromium: the first
load, select all, and an edit of every selected ellipse, each timed from the key press to the
frame that shows it, with the page's memory: the proportional set size of its renderer process,
which holds the page's script heap, its typed arrays and the canvas.

The keys are sent through the DevTools protocol (Input.dispatchKeyEvent), so they arrive as a
user's would; the page's own timeline gives the key's event time and the time of the frame after
the one that painted the result, both on the page's clock. Run it on a release build:

  /usr/bin/python3 bench/page_bench.py --shell build/release/bin/ellipse-shell [--sizes 1000,10000,100000]
      [--runs 3] [--json out.json]
"""
import argparse
import json
import math
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
from serving import Server, browser, test_page  # noqa: E402

TARGETS = {"load": {100000: 2000}, "select_all": {100000: 1000},
           "edit": {10000: 100, 100000: 1000}, "memory_mb": {100000: 200}}


def start_script(count):
    """A document of `count` arcs and pies in a square grid, their angles all different."""
    side = math.ceil(math.sqrt(count))
    lines = ["new"]
    for i in range(count):
        kind = "pie" if i % 3 == 0 else "arc"
        start = (i * 7) % 360
        end = (start + 60 + i % 200) % 360
        lines.append(f"add {kind} {start} {end} at {(i % side) * 110} {(i // side) * 80} size 80 50")
    return lines


def wait(driver, script, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = driver.execute_script(script)
        if value is not None and value is not False:
            return value
        time.sleep(0.01)
    raise RuntimeError(f"not within {timeout} s: {script}")


# Records the first press of `key` and the frame after the first paint at which `done()` holds.
ARM = """
const [key, condition] = arguments;
const done = new Function('return (' + condition + ');');
const bench = window.__bench = { key: null, painted: null };
document.addEventListener('keydown', (e) => {
  if (e.key === key && bench.key === null) { bench.key = e.timeStamp; }
}, true);
pageTest.drawing.onPainted(() => {
  if (bench.key !== null && bench.painted === null && done()) {
    bench.painted = -1;
    requestAnimationFrame((frame) => { bench.painted = frame; });
  }
});
"""


def key(driver, name, code, vk, modifiers=0, text=None):
    down = {"type": "rawKeyDown" if text is None else "keyDown", "key": name, "code": code,
            "windowsVirtualKeyCode": vk, "modifiers": modifiers}
    if text is not None:
        down["text"] = text
    driver.execute_cdp_cmd("Input.dispatchKeyEvent", down)
    driver.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", "key": name, "code": code,
                                                      "windowsVirtualKeyCode": vk, "modifiers": modifiers})


def timed(driver, press, key_name, condition):
    driver.execute_script(ARM, key_name, condition)
    press()
    wait(driver, "return window.__bench.painted > 0 ? window.__bench.painted : null;")
    bench = driver.execute_script("return window.__bench;")
    return bench["painted"] - bench["key"]


def renderer_memory_mb(profile):
    """The proportional set size of the page's renderer: the largest renderer of this profile."""
    largest = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read().decode(errors="replace")
            if "--type=renderer" not in cmdline or profile not in cmdline:
                continue
            with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        largest = max(largest, int(line.split()[1]))
        except OSError:
            continue
    return largest / 1024


def one_run(shell, count):
    server = Server(shell, start_script(count), start_timeout=600)
    driver, profile = browser()
    try:
        driver.get(test_page(server.address))
        wait(driver, f"return pageTest.drawing.nodes.count === {count} && pageTest.timeline.length > 0 && "
                     "pageTest.timeline[0].painted !== null;")
        load = driver.execute_script("return pageTest.timeline[0].painted;")

        driver.execute_script("document.getElementById('canvas').focus();")
        select_all = timed(driver, lambda: key(driver, "a", "KeyA", 65, modifiers=2), "a",
                           f"pageTest.drawing.nodes.selectedCount === {count} && pageTest.page.shown.policy === 'selection'")

        driver.execute_script("const f = document.getElementById('start'); f.focus(); f.select();")
        driver.execute_cdp_cmd("Input.insertText", {"text": "45"})
        edit = timed(driver, lambda: key(driver, "Enter", "Enter", 13, text="\r"), "Enter",
                     f"document.getElementById('start').value === '45' && pageTest.inspect(1).start === 45 && "
                     f"pageTest.inspect({count}).start === 45")
        nodes = server.state([])["document"]["nodes"]
        assert all(n["end"] == 315.0 for n in nodes), "the edit reached every ellipse"

        driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
        return {"load": load, "select_all": select_all, "edit": edit, "memory_mb": renderer_memory_mb(profile)}
    finally:
        driver.quit()
        shutil.rmtree(profile, True)
        server.stop()
        server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json")
    args = parser.parse_args()
    rows = []
    for count in map(int, args.sizes.split(",")):
        runs = [one_run(args.shell, count) for _ in range(args.runs)]
        row = {"count": count, "runs": runs}
        for name in runs[0]:
            row[name] = statistics.median(r[name] for r in runs)
        rows.append(row)
        print(f"{count:>7} ellipses: load {row['load']:.0f} ms, select all {row['select_all']:.0f} ms, "
              f"edit {row['edit']:.0f} ms, renderer {row['memory_mb']:.0f} MB "
              f"(median of {args.runs}; runs: " +
              "; ".join(f"{r['load']:.0f}/{r['select_all']:.0f}/{r['edit']:.0f} ms" for r in runs) + ")",
              flush=True)
    missed = [f"{name} at {count}: {row[name]:.0f} > {limit}" for row in rows
              for name, limits in TARGETS.items() for count, limit in limits.items()
              if row["count"] == count and row[name] > limit]
    print("targets: " + ("all met" if not missed else "missed: " + ", ".join(missed)))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
