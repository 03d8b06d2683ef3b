"""The page of `ellipse-shell --serve` in a real headless Chromium, clicked through as a user would.

Skips (exit status 77) only when Chromium, its driver or selenium is not installed."""
import argparse
import http.server
import os
import re
import shutil
import sys
import tempfile
import threading
import unittest

SKIP = 77
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

from serving import Server


class ForeignSite(http.server.BaseHTTPRequestHandler):
    """Another site on loopback: an empty page that the test's script runs in."""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(b"<!doctype html><title>elsewhere</title>")

    def log_message(self, *args):
        pass

SHELL = None
SCREENSHOT = None
WAIT = 30
# Two arcs at different angles and a pie, placed so that they can be clicked.
START = [
    "new",
    "add arc 0 90 at 0 0 size 160 120",
    "add arc 45 200 at 200 0 size 160 120",
    "add pie 30 300 at 400 0 size 160 120",
    "add rect at 580 0 size 110 80",
]


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    profile = tempfile.mkdtemp(prefix="ellipse-chromium-")
    for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1360,900", f"--user-data-dir={profile}"]:
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    return driver, profile


class PageTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(SHELL, START)
        self.addCleanup(self.server.close)
        self.addCleanup(self.stops_cleanly)
        self.driver, profile = browser()
        self.addCleanup(shutil.rmtree, profile, True)
        self.addCleanup(self.driver.quit)
        self.driver.get(self.server.url)
        self.until(lambda: self.find("#connection").text == "live", "the event stream is live")

    def stops_cleanly(self):
        # Whatever the page did, the server (under the sanitizers too) ends well on SIGTERM.
        status, _, err = self.server.stop()
        self.assertEqual(status, 0, err)

    # What the page shows, read in one script so that a redraw between two reads cannot interleave.
    SHOWN = """
        const field = (id) => { const f = document.getElementById(id);
                                return [f.value, f.placeholder, f.className, f.disabled]; };
        return {
          pressed: [...document.querySelectorAll('[data-kind]')]
                     .filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.dataset.kind),
          start: field('start'), end: field('end'),
          selected: [...document.querySelectorAll('#drawing g.node.selected')].map((g) => Number(g.id.slice(5))),
          outlines: Object.fromEntries([...document.querySelectorAll('#drawing g.node')].map((g) => {
                      const s = g.querySelector('.shape');
                      return [g.id.slice(5), s.getAttribute('d') || s.getAttribute('rx')]; })),
        };"""

    def shown(self):
        return self.driver.execute_script(self.SHOWN)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def until(self, condition, what):
        try:
            WebDriverWait(self.driver, WAIT).until(lambda _: condition())
        except TimeoutException:
            self.fail(f"{what}: not shown within {WAIT} s; the page shows {self.shown()}, "
                      f"error {self.find('#error').text!r}")

    def pressed(self):
        return self.shown()["pressed"]

    def field(self, css):
        value, placeholder, _, _ = self.shown()[css.lstrip("#")]
        return value, placeholder

    def outline(self, number):
        """The drawn outline of node `number`, as the renderer wrote it."""
        return self.shown()["outlines"][str(number)]

    def selected(self):
        return sorted(self.shown()["selected"])

    def click_node(self, number, shift=False):
        target = self.find(f"#node-{number}")
        actions = ActionChains(self.driver)
        if shift:
            actions.key_down(Keys.SHIFT).click(target).key_up(Keys.SHIFT)
        else:
            actions.click(target)
        actions.perform()

    def type_angle(self, css, text):
        field = self.find(css)
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)

    def test_a_user_edits_a_mixed_selection_applies_defaults_and_closes_the_document(self):
        d = self.driver
        # Nothing is selected: the bar reads the defaults, an arc from 0 to 270.
        self.assertEqual(self.find("#policy").text, "preference")
        self.assertEqual(self.pressed(), ["ArcType"])
        self.assertEqual(self.field("#start"), ("0", ""))

        # Two arcs at different angles: both angle fields blank, the kind still an arc.
        self.click_node(1)
        self.until(lambda: self.selected() == [1], "node 1 selected")
        self.click_node(2, shift=True)
        self.until(lambda: self.selected() == [1, 2], "nodes 1 and 2 selected")
        self.until(lambda: self.field("#start") == ("", "mixed") and self.field("#end") == ("", "mixed"),
                   "both angle fields blank")
        self.assertEqual(self.find("#policy").text, "selection")
        self.assertEqual(self.pressed(), ["ArcType"])
        self.assertIn("blank", self.shown()["start"][2])

        # With the pie the kinds disagree too: no kind button is pressed and the kind shows mixed.
        self.click_node(3, shift=True)
        self.until(lambda: self.selected() == [1, 2, 3], "three nodes selected")
        self.until(lambda: self.pressed() == [], "no kind pressed")
        self.assertTrue(self.find("#kind-mixed").is_displayed())
        self.assertEqual(self.field("#start"), ("", "mixed"))

        # Shift-click takes the pie out again; a click on the background clears, a click selects.
        self.click_node(3, shift=True)
        self.until(lambda: self.selected() == [1, 2], "the pie deselected")
        svg = self.find("#drawing svg")
        # Offsets count from the element's centre: this is just inside its top-left corner.
        ActionChains(d).move_to_element_with_offset(svg, 6 - svg.rect["width"] // 2,
                                                    6 - svg.rect["height"] // 2).click().perform()
        self.until(lambda: self.selected() == [], "the background click cleared the selection")
        self.click_node(1)
        self.until(lambda: self.selected() == [1], "node 1 selected again")
        self.click_node(2, shift=True)
        self.until(lambda: self.field("#start") == ("", "mixed"), "the two arcs selected again")

        # Typing an angle changes both objects in the drawing, and the fields agree.
        before = {n: self.outline(n) for n in (1, 2, 3)}
        self.type_angle("#start", "45")
        self.until(lambda: self.field("#start") == ("45", ""), "the starting angle shows 45")
        self.until(lambda: all(self.outline(n) != before[n] for n in (1, 2)), "both arcs redrawn")
        self.assertEqual(self.outline(3), before[3])
        self.assertEqual(self.field("#end"), ("", "mixed"))
        self.assertNotIn("blank", self.shown()["start"][2])
        nodes = {n["number"]: n for n in self.server.state([])["document"]["nodes"]}
        # The bar's starting angle of 45 is each object's end angle of 315.
        self.assertEqual((nodes[1]["end"], nodes[2]["end"]), (315.0, 315.0))
        self.assertIn("StartingAngle", self.find("#notifications").text)

        after_start = {n: self.outline(n) for n in (1, 2)}

        # The ending angle commits on leaving the field; now both fields agree for both objects.
        field = self.find("#end")
        field.click()
        field.send_keys("300")
        self.find("#bar .label").click()
        self.until(lambda: self.field("#end") == ("300", ""), "the ending angle shows 300")
        self.until(lambda: self.field("#start") == ("45", ""), "the starting angle still 45")
        nodes = {n["number"]: n for n in self.server.state([])["document"]["nodes"]}
        self.assertEqual([(nodes[n]["start"], nodes[n]["end"]) for n in (1, 2)], [(60.0, 315.0)] * 2)

        # Undo takes the ending angle back: blank again, both objects as before that edit.
        self.find("#undo").click()
        self.until(lambda: self.field("#end") == ("", "mixed"), "undo brought the mixed ending angles back")
        self.until(lambda: {n: self.outline(n) for n in (1, 2)} == after_start, "undo redrew both arcs")
        self.assertEqual(self.field("#start"), ("45", ""))

        # Apply as default: the defaults take the starting angle; the blank ending angle stays.
        self.find("#apply-angles").click()
        self.until(lambda: "starting 45°" in self.find("#defaults").text, "the defaults show 45")
        self.assertIn("ending 270°", self.find("#defaults").text)

        # A value that is no number, and a request the server refuses, show as errors on the page.
        self.type_angle("#start", "45e")
        self.until(lambda: "is not a number" in self.find("#error").text, "the page's own check")
        d.execute_script("act('set', {name: 'AngleUnit', value: 3});")
        self.until(lambda: self.find("#error").text == "AngleUnit has no setter", "the server's refusal")
        self.assertEqual(self.field("#start"), ("45", ""))

        if SCREENSHOT:
            self.screenshot_of_blank_states()

        # Closing the document leaves every control disabled.
        self.find("#close-document").click()
        self.until(lambda: self.find("#start").get_property("disabled"), "the angle fields disabled")
        for css in ["#kind-EllipseType", "#kind-ArcType", "#kind-PieType", "#clockwise", "#start", "#end",
                    "#apply-kind", "#apply-angles", "#apply-clockwise", "#undo", "#redo", "#close-document",
                    "#add-arc"]:
            with self.subTest(css):
                self.assertTrue(self.find(css).get_property("disabled"), css)
        # The host raises no selection change on closing, so the policy stays what it was.
        self.assertEqual(self.find("#policy").text, self.server.state()["policy"])
        self.assertFalse(self.find("#new-document").get_property("disabled"))
        self.find("#new-document").click()
        self.until(lambda: not self.find("#start").get_property("disabled"), "a new document enables the bar")

    def test_a_change_from_standard_input_shows_without_a_reload(self):
        self.server.send_line("select 1")
        self.until(lambda: self.selected() == [1], "the shell's selection shows")
        self.server.send_line("set ActiveEllipseType \"PieType\"")
        self.until(lambda: self.pressed() == ["PieType"], "the shell's change of kind shows")
        self.assertTrue(self.find("#node-1 path.shape").get_attribute("d").endswith("Z"))
        # The strip says which document the typed line acted on.
        self.until(lambda: 'shell (document 1): set ActiveEllipseType "PieType"' in self.find("#notifications").text,
                   "the strip labels the shell's line with its document")

    def test_a_foreign_page_cannot_write_or_listen(self):
        # A site of another origin, open in the same browser, tries the server's API.
        site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ForeignSite)
        threading.Thread(target=site.serve_forever, daemon=True).start()
        self.addCleanup(site.server_close)
        self.addCleanup(site.shutdown)
        self.driver.get(f"http://127.0.0.1:{site.server_address[1]}/")
        result = self.driver.execute_async_script(
            """const [url, done] = [arguments[0], arguments[arguments.length - 1]];
               const events = new EventSource(url + 'api/events');
               events.onerror = () => { events.close();
                 fetch(url + 'api/close', {method: 'POST', body: '{}', mode: 'no-cors'})
                   .then(() => done('refused stream, sent write'), (e) => done('failed: ' + e)); };
               events.onopen = () => done('the stream opened');""",
            self.server.url)
        self.assertEqual(result, "refused stream, sent write")
        self.assertEqual(self.server.state()["documents"], 1)
        status, answer = self.server.post("close", headers={"Origin": f"http://127.0.0.1:{site.server_address[1]}"})
        self.assertEqual((status, answer["error"]), (403, "refused: a request from another origin"))
        status, answer = self.server.request("GET", "/", headers={"Host": f"rebound.example:{self.server.port}"})
        self.assertEqual(status, 403)

    def screenshot_of_blank_states(self):
        """Two arcs and a pie with one starting angle: the kind and the ending angle blank beside
        values; saved for the README."""
        for number, selection in [(1, [1]), (2, [1, 2]), (3, [1, 2, 3])]:
            self.click_node(number, shift=number > 1)
            self.until(lambda: self.selected() == selection, f"{selection} selected")
        self.until(lambda: self.pressed() == [], "the mixed selection")
        # Not 45: the data source holds the first object's 45 and takes a write of it as no change.
        self.type_angle("#start", "50")
        self.until(lambda: self.field("#start") == ("50", "") and self.field("#end") == ("", "mixed"), "50 and mixed")
        self.driver.execute_script("document.getElementById('error').hidden = true; document.activeElement.blur();")
        self.driver.save_screenshot(SCREENSHOT)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--screenshot", help="where to save the picture of the page for the README")
    args, rest = parser.parse_known_args()
    if webdriver is None or CHROMIUM is None or DRIVER is None:
        print("skipped: chromium, chromium-driver or python3-selenium is not installed")
        sys.exit(SKIP)
    SHELL, SCREENSHOT = args.shell, args.screenshot
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
