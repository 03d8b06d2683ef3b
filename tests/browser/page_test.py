# SPDX-License-Identifier: Apache-2.0
"""The page of `ellipse-shell --serve` in a real headless Chromium, clicked through as a user would.

Skips (exit status 77) only when Chromium, its driver or selenium is not installed."""
import argparse
import http.server
import os
import re
import shutil
import sys
import threading
import unittest

SKIP = 77
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None

from serving import PageWaits, Server, browser, test_page  # noqa: F401 (browser is the other browser tests' too)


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
# Two arcs at different angles and a pie, placed so that they can be clicked.
START = [
    "new",
    "add arc 0 90 at 0 0 size 160 120",
    "add arc 45 200 at 200 0 size 160 120",
    "add pie 30 300 at 400 0 size 160 120",
    "add rect at 580 0 size 110 80",
]


class PageCase(PageWaits, unittest.TestCase):
    """A served page in its own browser, with what a test reads and does on it."""
    LINES = START

    def setUp(self):
        self.server = Server(SHELL, self.LINES)
        self.addCleanup(self.server.close)
        self.addCleanup(self.stops_cleanly)
        self.driver, profile = browser()
        self.addCleanup(shutil.rmtree, profile, True)
        self.addCleanup(self.driver.quit)
        self.driver.get(test_page(self.server.address))
        self.until(lambda: self.find("#connection").text == "Connected", "the event stream is open")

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
          selected: pageTest.selectedNumbers(),
          outlines: Object.fromEntries([...Array(pageTest.drawing.nodes.count).keys()].map((i) => {
                      const n = pageTest.inspect(i + 1);
                      return [String(i + 1), [n.shape, n.start, n.end]]; })),
        };"""

    def shown(self):
        return self.driver.execute_script(self.SHOWN)

    def page_summary(self):
        return self.shown()

    def pressed(self):
        return self.shown()["pressed"]

    def field(self, css):
        value, placeholder, _, _ = self.shown()[css.lstrip("#")]
        return value, placeholder

    def outline(self, number):
        """Node `number` as the drawing paints it: its shape and the bar's angles."""
        return self.shown()["outlines"][str(number)]

    def selected(self):
        return sorted(self.shown()["selected"])

    def click_at(self, point, shift=False):
        """A click at a point of the page, given in the page's client coordinates."""
        canvas = self.find("#canvas")
        box = self.driver.execute_script("return arguments[0].getBoundingClientRect().toJSON();", canvas)
        # Offsets count from the element's centre.
        dx = round(point[0] - (box["left"] + box["width"] / 2))
        dy = round(point[1] - (box["top"] + box["height"] / 2))
        actions = ActionChains(self.driver).move_to_element_with_offset(canvas, dx, dy)
        if shift:
            actions.key_down(Keys.SHIFT).click().key_up(Keys.SHIFT)
        else:
            actions.click()
        actions.perform()

    def click_node(self, number, shift=False):
        self.click_at(self.driver.execute_script("return pageTest.inspect(arguments[0]).edge;", number), shift)

    def type_angle(self, css, text):
        field = self.find(css)
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)

    def drag(self, start, points, shift=False):
        """Presses at `start` and moves through `points` (page coordinates), then lets go."""
        canvas = self.find("#canvas")
        box = self.driver.execute_script("return arguments[0].getBoundingClientRect().toJSON();", canvas)
        middle = (box["left"] + box["width"] / 2, box["top"] + box["height"] / 2)
        offset = lambda p: (round(p[0] - middle[0]), round(p[1] - middle[1]))  # noqa: E731
        actions = ActionChains(self.driver, duration=50)
        if shift:
            actions.key_down(Keys.SHIFT)
        actions.move_to_element_with_offset(canvas, *offset(start)).click_and_hold()
        for point in points:
            actions.move_to_element_with_offset(canvas, *offset(point))
        actions.release()
        if shift:
            actions.key_up(Keys.SHIFT)
        actions.perform()

    def rim(self, number, degrees):
        """The point of node `number`'s rim at the bar's angle `degrees` (clockwise on screen)."""
        return self.driver.execute_script("""
            const [number, degrees] = arguments; const i = number - 1;
            const { nodes: n, viewport: view, canvas } = pageTest.drawing;
            const t = degrees * Math.PI / 180; const box = canvas.getBoundingClientRect();
            const [x, y] = view.toScreen(n.cx[i], n.cy[i]);
            const r = view.scale / Math.hypot(Math.cos(t) / n.rx[i], Math.sin(t) / n.ry[i]);
            return [box.left + x + r * Math.cos(t), box.top + y + r * Math.sin(t)];""", number, degrees)


class PageTest(PageCase):
    def test_a_user_edits_a_mixed_selection_applies_defaults_and_closes_the_document(self):
        d = self.driver
        # Nothing is selected: the bar reads the defaults, an arc from 0 to 270.
        self.assertEqual(self.find("#policy").get_attribute("textContent"), "preference")
        self.assertEqual(self.pressed(), ["ArcType"])
        self.assertEqual(self.field("#start"), ("0", ""))

        # Two arcs at different angles: both angle fields blank, the kind still an arc.
        self.click_node(1)
        self.until(lambda: self.selected() == [1], "node 1 selected")
        self.click_node(2, shift=True)
        self.until(lambda: self.selected() == [1, 2], "nodes 1 and 2 selected")
        self.until(lambda: self.field("#start") == ("", "mixed") and self.field("#end") == ("", "mixed"),
                   "both angle fields blank")
        self.assertEqual(self.find("#policy").get_attribute("textContent"), "selection")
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
        canvas = self.find("#canvas")
        # Offsets count from the element's centre: this is just inside its top-left corner.
        ActionChains(d).move_to_element_with_offset(canvas, 6 - canvas.rect["width"] // 2,
                                                    6 - canvas.rect["height"] // 2).click().perform()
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
        self.assertIn("StartingAngle", self.find("#notifications").get_attribute("textContent"))
        # A selection notifies every property, which the list says in words, by the server's names.
        self.assertIn("all 14, in map order", self.find("#notifications").get_attribute("textContent"))
        self.assertEqual(self.find(".unit").get_attribute("textContent"), "°")

        after_start = {n: self.outline(n) for n in (1, 2)}

        # The ending angle commits on leaving the field; now both fields agree for both objects.
        field = self.find("#end")
        field.click()
        field.send_keys("300")
        self.find("#bar .label").click()
        self.until(lambda: self.field("#end") == ("300", ""), "the ending angle shows 300")
        self.until(lambda: self.field("#start") == ("45", ""), "the starting angle still 45")
        # The field shows what was typed at once; the shell has it once the write is answered.
        self.until(self.settled, "every write answered and read")
        nodes = {n["number"]: n for n in self.server.state([])["document"]["nodes"]}
        self.assertEqual([(nodes[n]["start"], nodes[n]["end"]) for n in (1, 2)], [(60.0, 315.0)] * 2)

        # Undo takes the ending angle back: blank again, both objects as before that edit.
        self.find("#undo").click()
        self.until(lambda: self.field("#end") == ("", "mixed"), "undo brought the mixed ending angles back")
        self.until(lambda: {n: self.outline(n) for n in (1, 2)} == after_start, "undo redrew both arcs")
        self.assertEqual(self.field("#start"), ("45", ""))

        # Apply as default: the defaults take the starting angle; the blank ending angle stays.
        self.find("#apply-angles").click()
        self.until(lambda: "from 45° to 270°" in self.find("#defaults").text, "the defaults show 45")

        # A value that is no number, and a request the server refuses, show as errors on the page.
        self.type_angle("#start", "45e")
        self.until(lambda: "not a number" in self.find("#start-note").text, "the page's own check")
        d.execute_script("pageTest.act('set', {name: 'AngleUnit', value: 3});")
        self.until(lambda: self.find("#error").text == "AngleUnit has no setter", "the server's refusal")
        self.assertEqual(self.field("#start"), ("45", ""))

        if SCREENSHOT:
            self.screenshot_of_blank_states()

        # Closing a document with undo history asks first: kept when the person says no.
        from selenium.webdriver.support import expected_conditions
        from selenium.webdriver.support.ui import WebDriverWait
        for accept in (False, True):
            self.find("#close-document").click()
            alert = WebDriverWait(d, 30).until(expected_conditions.alert_is_present())
            self.assertIn("undo history", alert.text)
            if accept:
                alert.accept()
            else:
                alert.dismiss()
                self.assertEqual(self.server.state()["documents"], 1, "kept")
        # Closing the document leaves every control disabled.
        self.until(lambda: self.find("#start").get_property("disabled"), "the angle fields disabled")
        for css in ["#kind-EllipseType", "#kind-ArcType", "#kind-PieType", "#clockwise", "#start", "#end",
                    "#apply-kind", "#apply-angles", "#apply-clockwise", "#undo", "#redo", "#close-document",
                    "#add-arc"]:
            with self.subTest(css):
                self.assertTrue(self.find(css).get_property("disabled"), css)
        # Closing tells the tool of the selection, now none: the bar reads the defaults.
        self.until(lambda: self.find("#policy").get_attribute("textContent") == "preference", "the defaults")
        self.assertEqual(self.server.state()["policy"], "preference")
        self.assertFalse(self.find("#new-document").get_property("disabled"))
        self.find("#new-document").click()
        self.until(lambda: not self.find("#start").get_property("disabled"), "a new document enables the bar")

    def test_a_change_from_standard_input_shows_without_a_reload(self):
        self.server.send_line("select 1")
        self.until(lambda: self.selected() == [1], "the shell's selection shows")
        self.server.send_line("set ActiveEllipseType \"PieType\"")
        self.until(lambda: self.pressed() == ["PieType"], "the shell's change of kind shows")
        self.assertEqual(self.outline(1)[0], "pie")
        # The notifications say which document the typed line acted on (read whether or not their
        # panel is open).
        self.until(lambda: 'shell (document 1): set ActiveEllipseType "PieType"'
                   in self.find("#notifications").get_attribute("textContent"),
                   "the notifications label the shell's line with its document")

    def test_a_drawing_too_large_to_lay_out_says_so_and_keeps_following(self):
        caption = lambda: self.find("#drawing-caption").text  # noqa: E731
        self.until(lambda: caption() == "Document 1: 4 shapes, 0 selected", "the caption")
        # Two shapes so far apart that the distance between them is no finite number.
        self.server.send_line("add arc 0 90 at 1e308 0")
        self.server.send_line("add arc 0 90 at -1e308 0")
        self.until(lambda: "too large to lay out" in caption(), "the page says the drawing cannot be laid out")
        self.assertEqual(self.driver.execute_script("return pageTest.drawing.nodes.count;"), 6)
        self.server.send_line("select 1")
        self.until(lambda: self.selected() == [1], "the page still follows the document")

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

    def test_the_drawing_is_reachable_and_selectable_from_the_keyboard(self):
        d = self.driver
        d.execute_script("document.getElementById('zoom-fit').focus();")
        ActionChains(d).send_keys(Keys.TAB).perform()
        self.assertEqual(d.execute_script("return document.activeElement.id;"), "canvas")
        live = lambda: self.find("#drawing-live").text  # noqa: E731
        self.until(lambda: live().startswith("Shape 1 of 4: open arc"), "the first shape announced")
        keys = [
            # (keys, selection in the document after them, words announced)
            ([Keys.ARROW_RIGHT, Keys.SPACE], [2], "Shape 2 of 4: open arc, from 160° to 315° clockwise, selected"),
            ([Keys.ARROW_DOWN, (Keys.SHIFT, Keys.SPACE)], [2, 3], "Shape 3 of 4: pie"),
            ([(Keys.SHIFT, Keys.SPACE)], [2], "Shape 3 of 4: pie, from 60° to 330° clockwise, not selected"),
            ([Keys.END, Keys.SPACE], [4], "Shape 4 of 4: rectangle, selected"),
            ([Keys.ESCAPE], [], "Shape 4 of 4: rectangle, not selected"),
            ([(Keys.CONTROL, "a")], [1, 2, 3, 4], "Shape 4 of 4: rectangle, selected"),
            ([Keys.HOME, Keys.ARROW_LEFT, Keys.SPACE], [1], "Shape 1 of 4"),
        ]
        for sequence, selection, words in keys:
            with self.subTest(sequence=sequence):
                for key in sequence:
                    actions = ActionChains(d)
                    if isinstance(key, tuple):
                        actions.key_down(key[0]).send_keys(key[1]).key_up(key[0])
                    else:
                        actions.send_keys(key)
                    actions.perform()
                self.until(lambda: self.server.state([])["document"]["selection"] == selection,
                           f"the document's selection {selection}")
                self.until(lambda: self.selected() == selection, f"the drawing shows {selection} selected")
                # Said once the document has taken the selection, as it now is.
                self.until(lambda: words in live(), f"the live region says {words!r}")

    def test_a_handle_drag_sets_the_angle_of_every_selected_ellipse_as_one_step(self):
        self.click_node(1)
        self.click_node(2, shift=True)
        self.until(lambda: self.selected() == [1, 2], "two arcs selected")
        self.until(lambda: self.driver.execute_script("return pageTest.inspect(1).handles.start;"), "handles shown")
        undo_before = self.server.state([])["document"]["undo"]
        handle = self.driver.execute_script("return pageTest.inspect(1).handles.start;")
        # Node 1's starting handle, dragged round its rim through several angles to 100°.
        self.drag(handle, [self.rim(1, a) for a in (20, 60, 100)])
        self.until(lambda: self.field("#start") == ("100", ""), "the bar shows the dragged angle")
        nodes = {n["number"]: n for n in self.server.state([])["document"]["nodes"]}
        # Every selected ellipse, not only the one dragged; the bar's 100° is the object's 260°.
        self.assertEqual([nodes[n]["end"] for n in (1, 2, 3)], [260.0, 260.0, 300.0])
        self.until(lambda: self.server.state([])["document"]["undo"] == undo_before + 1, "one undo step")
        self.assertEqual([self.outline(n)[1] for n in (1, 2)], [100, 100])

        # With Shift the angle keeps to 10° steps, the bar's Shift step: 87° becomes 90°.
        handle = self.driver.execute_script("return pageTest.inspect(2).handles.start;")
        self.drag(handle, [self.rim(2, 80), self.rim(2, 87)], shift=True)
        self.until(lambda: self.field("#start") == ("90", ""), "the snapped angle")
        self.find("#undo").click()
        self.until(lambda: self.field("#start") == ("100", ""), "undo takes the whole second drag back")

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



class DrawingTools(PageCase):
    """The drawing's own tools: the selection box, hits on what is drawn, zoom, panning, its size."""

    def document_selection(self):
        return self.server.state([])["document"]["selection"]

    def test_a_box_selects_what_it_wholly_holds_and_shift_adds(self):
        corner = lambda n, dx, dy: [a + b for a, b in zip(  # noqa: E731
            self.driver.execute_script("return pageTest.inspect(arguments[0]).centre;", n), (dx, dy))]
        boxes = [
            # (from, to, Shift, the document's selection after it)
            (corner(1, -100, -80), corner(2, 100, 80), False, [1, 2]),
            (corner(4, -70, -60), corner(4, 70, 60), True, [1, 2, 4]),
            # Half of node 3 is not enough: nothing new joins.
            (corner(3, 0, -80), corner(4, 70, 60), True, [1, 2, 4]),
            (corner(3, -100, -80), corner(3, 100, 80), False, [3]),
        ]
        for start, end, shift, selection in boxes:
            with self.subTest(start=start, end=end, shift=shift):
                self.drag(start, [end], shift=shift)
                self.until(lambda: self.document_selection() == selection, f"the document's selection {selection}")
                self.until(lambda: self.selected() == sorted(selection), "the drawing shows it")

    def test_an_open_arc_is_hit_on_its_stroke_and_a_pie_inside_its_slice(self):
        centre = lambda n: self.driver.execute_script("return pageTest.inspect(arguments[0]).centre;", n)  # noqa: E731
        middle = lambda a, b: [(x + y) / 2 for x, y in zip(a, b)]  # noqa: E731
        clicks = [
            # (where, the document's selection after a click there)
            (lambda: centre(1), []),                       # the empty middle of an open arc
            (lambda: self.rim(1, 315), [1]),               # its stroke (bar 315° lies on the arc 270° to 0°)
            (lambda: self.rim(1, 135), []),                # its ellipse where the arc is not drawn
            (lambda: middle(centre(3), self.rim(3, 15)), []),  # the wedge a pie leaves out (bar 330° to 60°)
            (lambda: middle(centre(3), self.rim(3, 180)), [3]),
        ]
        for where, selection in clicks:
            with self.subTest(selection=selection):
                self.server.post("select", {"nodes": [2]})
                self.until(lambda: self.selected() == [2], "node 2 alone selected")
                self.click_at(where())
                self.until(lambda: self.document_selection() == selection, f"the document's selection {selection}")

    def test_the_zoom_buttons_keys_and_panning_move_the_view(self):
        level = lambda: self.find("#zoom-level").text  # noqa: E731
        centre = lambda: self.driver.execute_script("return pageTest.inspect(1).centre;")  # noqa: E731
        self.until(lambda: level() == "100 %", "the fitted view at actual size")
        steps = [("#zoom-in", "125 %"), ("#zoom-in", "156 %"), ("#zoom-out", "125 %"), ("#zoom-fit", "100 %"),
                 ("#zoom-out", "80 %")]
        for button, shown in steps:
            with self.subTest(button=button, shown=shown):
                self.find(button).click()
                self.until(lambda: level() == shown, f"the zoom shows {shown}")
        self.find("#zoom-fit").click()
        self.find("#canvas").click()
        width, height = self.driver.execute_script(
            "const v = pageTest.drawing.viewport; return [v.width, v.height];")
        for key, (dx, dy) in [(Keys.ARROW_RIGHT, (-width / 8, 0)), (Keys.ARROW_DOWN, (0, -height / 8)),
                              (Keys.ARROW_LEFT, (width / 8, 0)), (Keys.ARROW_UP, (0, height / 8))]:
            with self.subTest(key=key):
                before = centre()
                ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(key).key_up(Keys.SHIFT).perform()
                self.until(lambda: [round(a - b) for a, b in zip(centre(), before)] == [round(dx), round(dy)],
                           "the view panned by an eighth")
        self.assertEqual(level(), "100 %", "panning keeps the zoom")

    def test_delete_takes_the_selected_shapes_out_as_one_undo_step(self):
        before = self.server.state([])["document"]
        drawn = {n: self.outline(n) for n in (2, 4)}
        self.server.post("select", {"nodes": [1, 3]})
        self.until(lambda: self.selected() == [1, 3], "two shapes selected")
        self.driver.execute_script("document.getElementById('canvas').focus();")
        ActionChains(self.driver).send_keys(Keys.DELETE).perform()
        self.until(lambda: len(self.server.state([])["document"]["nodes"]) == 2, "two shapes left")
        after = self.server.state([])["document"]
        self.assertEqual([n["kind"] for n in after["nodes"]], [before["nodes"][1]["kind"], before["nodes"][3]["kind"]])
        self.assertEqual(after["undo"], before["undo"] + 1)
        # The drawing follows: the shapes that stayed, numbered on from the gaps.
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.nodes.count;") == 2, "redrawn")
        self.assertEqual([self.outline(1), self.outline(2)], [drawn[2], drawn[4]])
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
        self.until(lambda: self.server.state([])["document"]["nodes"] == before["nodes"], "undo brings both back")
        self.until(lambda: self.selected() == [1, 3], "and their selection")

    def test_the_drawing_fills_the_window_and_nothing_is_cut_at_either_size(self):
        long_text = "not an angle at all, only a long run of words " * 2
        for width, height, least in [(800, 600, 200), (1920, 1080, 700)]:
            with self.subTest(size=f"{width}x{height}"):
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                self.type_angle("#start", long_text)
                self.until(lambda: "was not sent" in self.find("#error").text, "the refusal")
                found = self.driver.execute_script("""
                    const box = (css) => document.querySelector(css).getBoundingClientRect();
                    const error = document.getElementById('error');
                    const canvas = document.getElementById('canvas');
                    return { below: document.documentElement.scrollHeight - innerHeight,
                             drawing: box('#drawing').height, canvas: canvas.getBoundingClientRect().height,
                             cut: error.scrollHeight > error.clientHeight || error.scrollWidth > error.clientWidth,
                             steps: [...document.querySelectorAll('.step')].map((b) => {
                               const r = b.getBoundingClientRect(); return Math.min(r.width, r.height); }) };""")
                self.assertLessEqual(found["below"], 0, "nothing below the fold")
                self.assertGreaterEqual(found["drawing"], least)
                self.until(lambda: abs(self.driver.execute_script(
                    "return document.getElementById('canvas').getBoundingClientRect().height;")
                    - self.find("#drawing").rect["height"]) <= 2, "the canvas fills its frame")
                self.assertFalse(found["cut"], f"the error is cut: {self.find('#error').text!r}")
                self.assertTrue(all(side >= 24 for side in found["steps"]), f"▲▼ targets {found['steps']}")


class WordsMatchThePicture(PageCase):
    """What the page says of an arc's angles and direction, checked against the drawing's pixels."""
    LINES = ["new"]

    # The words' numbers and direction, as the defaults line, the shape's description and the
    # legend give them.
    ANGLES = re.compile(r"from (-?[\d.]+)° to (-?[\d.]+)°,? (counter-clockwise|clockwise)")
    MEASURED = re.compile(r"measured from 3 o'clock, (counter-clockwise|clockwise) on the screen")

    # The colours of the canvas around a point of the page: the pixel under it, and whether the
    # highlight (the selected shape's stroke and handles) is within `reach` pixels of it.
    PIXELS = """
        const [x, y, reach] = arguments; const canvas = pageTest.drawing.canvas;
        const box = canvas.getBoundingClientRect(); const ratio = canvas.width / box.width;
        const px = Math.round((x - box.left) * ratio); const py = Math.round((y - box.top) * ratio);
        const r = Math.ceil(reach * ratio);
        const data = canvas.getContext('2d').getImageData(px - r, py - r, 2 * r + 1, 2 * r + 1).data;
        const near = (k, [cr, cg, cb]) => Math.abs(data[k] - cr) + Math.abs(data[k + 1] - cg) + Math.abs(data[k + 2] - cb) < 60;
        let highlight = false;
        for (let k = 0; k < data.length; k += 4) { highlight = highlight || near(k, [194, 106, 0]); }
        const centre = 4 * (r * (2 * r + 1) + r);
        return { highlight, centre: near(centre, [194, 106, 0]) ? 'highlight'
                                  : near(centre, [255, 255, 255]) ? 'white' : 'other' };"""

    def pixels(self, point, reach=3):
        return self.driver.execute_script(self.PIXELS, point[0], point[1], reach)

    def screen_point(self, number, degrees, measured):
        """Node `number`'s rim at `degrees` as the legend measures them."""
        return self.rim(number, degrees if measured == "clockwise" else -degrees)

    @staticmethod
    def sweep(start, end, direction, measured):
        """The angles, as measured, halfway along the arc from `start` to `end` and halfway along the rest."""
        forward = direction == measured
        span = (end - start) % 360 if forward else (start - end) % 360
        middle = start + span / 2 if forward else start - span / 2
        return middle % 360, (middle + 180) % 360

    def assert_drawn_as_said(self, number, words, measured, ends=True):
        match = self.ANGLES.search(words)
        self.assertIsNotNone(match, words)
        start, end, direction = float(match.group(1)), float(match.group(2)), match.group(3)
        along, rest = self.sweep(start, end, direction, measured)
        # The stroke runs where the words say the arc is, and not along the rest of its ellipse.
        self.assertTrue(self.pixels(self.screen_point(number, along, measured))["highlight"],
                        f"{words!r}: no stroke at {along}°")
        self.assertFalse(self.pixels(self.screen_point(number, rest, measured))["highlight"],
                         f"{words!r}: a stroke at {rest}°, which the words leave out")
        if ends:
            # The start's handle is filled, the end's hollow.
            self.assertEqual(self.pixels(self.screen_point(number, start, measured), 0)["centre"], "highlight",
                             f"{words!r}: no filled dot at {start}°")
            self.assertEqual(self.pixels(self.screen_point(number, end, measured), 0)["centre"], "white",
                             f"{words!r}: no hollow dot at {end}°")

    def test_the_defaults_line_the_description_and_the_legend_say_what_is_drawn(self):
        legend = self.MEASURED.search(self.find("#legend").text)
        self.assertIsNotNone(legend, self.find("#legend").text)
        measured = legend.group(1)
        cases = [
            # (defaults: starting angle, ending angle, direction flag; how the shape is added)
            (0, 90, 0, "add-arc"),
            (0, 90, 1, "add-arc"),
            (30, 300, 0, "add-pie"),
            (300, 30, 1, "add-pie"),
        ]
        for number, (start, end, flag, button) in enumerate(cases, 1):
            with self.subTest(start=start, end=end, clockwise_flag=flag, button=button):
                self.server.post("select", {"nodes": []})
                for name, value in [("StartingAngle", start), ("EndingAngle", end), ("ClockwiseChecked", flag)]:
                    self.assertEqual(self.server.post("set", {"name": name, "value": value})[0], 200)
                self.until(lambda: self.driver.execute_script(
                    "const p = pageTest.page.shown.prefs; return [p.start, p.end, p.clockwise];") == [start, end, flag],
                    "the page has read the defaults")
                defaults = self.find("#defaults").text
                self.find("#" + button).click()
                self.until(lambda: self.selected() == [number], f"shape {number} added and selected")
                self.until(lambda: self.driver.execute_script(
                    "return pageTest.inspect(arguments[0]).handles.start !== null;", number), "its handles drawn")
                # Only the new shape is in view, large enough to read its rim.
                self.driver.execute_script(
                    "const d = pageTest.drawing; const n = d.nodes; const i = arguments[0] - 1;"
                    "d.viewport.view = {scale: 1, ox: d.viewport.width / 2 - n.cx[i],"
                    "                   oy: d.viewport.height / 2 + n.cy[i]};"
                    "d.viewport.fitted = false; d.schedule();", number)
                self.until(lambda: self.driver.execute_script(
                    "return pageTest.drawing.frame === 0;"), "the view painted")
                described = self.driver.execute_script("return pageTest.drawing.describe(arguments[0] - 1);", number)
                self.assert_drawn_as_said(number, described, measured)
                # The defaults' own ends may be exchanged on adding; the part of the ellipse is theirs.
                self.assert_drawn_as_said(number, defaults, measured, ends=False)


class PageAtScaleTest(PageCase):
    """Ten thousand arcs, all selected from the keyboard and edited at once."""
    COUNT = 10000
    LINES = ["new"] + [f"add arc {i % 90} {180 + i % 170} at {(i % 100) * 110} {(i // 100) * 80} size 80 50"
                       for i in range(COUNT)]

    def test_an_edit_of_ten_thousand_selected_reaches_each_and_undoes_as_one_step(self):
        count = self.COUNT
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.nodes.count;") == count,
                   "every arc drawn")
        original = self.server.state([])["document"]["nodes"]
        self.find("#canvas").click()
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.nodes.selectedCount;") == count,
                   "all selected in the drawing")
        self.until(lambda: self.field("#start") == ("", "mixed"), "the starting angles mixed")
        self.assertEqual(len(self.server.state([])["document"]["selection"]), count)
        # Counts are written with the page's thousands separator, in every place that shows one.
        self.assertEqual(self.find("#scope").text, "10,000 ellipses selected")
        self.assertEqual(self.find("#drawing-caption").text, "Document 1: 10,000 shapes, 10,000 selected")
        self.assertTrue(self.driver.execute_script("return pageTest.drawing.describe(9999);")
                        .startswith("Shape 10,000 of 10,000:"))

        self.type_angle("#start", "45")
        shown = "return [1, 5000, arguments[0]].map((n) => pageTest.inspect(n).start);"
        self.until(lambda: self.driver.execute_script(shown, count) == [45, 45, 45], "the drawing shows 45 throughout")
        self.assertEqual(self.field("#start"), ("45", ""))
        state = self.server.state([])
        self.assertEqual({n["end"] for n in state["document"]["nodes"]}, {315.0})
        self.assertEqual(state["document"]["undo"], 1)

        self.find("#undo").click()
        self.until(lambda: self.field("#start") == ("", "mixed"), "undo brings the mixed angles back")
        self.assertEqual(self.server.state([])["document"]["nodes"], original)
        self.until(lambda: self.driver.execute_script(shown, count) != [45, 45, 45], "the drawing undone")


class AtScaleTheDrawingStaysLegible(PageCase):
    """Ten thousand arcs: labels that fit their numbers or none, and shapes told apart when fitted."""
    LINES = PageAtScaleTest.LINES

    def test_labels_fit_their_numbers_at_every_zoom(self):
        count = PageAtScaleTest.COUNT
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.nodes.count;") == count, "drawn")
        self.server.post("select", {"all": True})
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.nodes.selectedCount;") == count,
                   "all selected")
        widest = 0
        for clicks in range(12):
            with self.subTest(zoom=self.find("#zoom-level").text):
                self.until(lambda: self.driver.execute_script("return pageTest.drawing.frame === 0;"), "painted")
                badges = self.driver.execute_script("return pageTest.drawing.painter.badges;")
                for badge in badges:
                    self.assertLessEqual(badge["textWidth"] + 12, badge["width"], badge)
                    self.assertLessEqual(badge["width"], badge["room"], badge)
                widest = max([widest] + [badge["index"] + 1 for badge in badges])
            self.find("#zoom-in").click()
        self.assertGreaterEqual(widest, 1000, "labels of four digits and more were shown at some zoom")

    def test_fitted_at_the_smallest_size_the_selection_is_not_one_solid_block(self):
        count = PageAtScaleTest.COUNT
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 800, "height": 600, "deviceScaleFactor": 1, "mobile": False})
        self.server.post("select", {"all": True})
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.nodes.selectedCount;") == count,
                   "all selected")
        self.find("#zoom-fit").click()
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.frame === 0;"), "painted")
        # Over the middle of the shapes, the pixels hold the highlight's tint, never the full highlight
        # everywhere, and more than one shade.
        shades = self.driver.execute_script("""
            const d = pageTest.drawing; const c = d.canvas; const ratio = c.width / c.getBoundingClientRect().width;
            const [x, y] = d.viewport.toScreen(d.nodes.cx[5050], d.nodes.cy[5050]);
            const data = c.getContext('2d').getImageData(Math.round(x * ratio) - 20, Math.round(y * ratio) - 20, 40, 40).data;
            const seen = new Set(); let solid = 0;
            for (let k = 0; k < data.length; k += 4) {
              seen.add(data[k] + ',' + data[k + 1] + ',' + data[k + 2]);
              solid += data[k] === 194 && data[k + 1] === 106 && data[k + 2] === 0 ? 1 : 0;
            }
            return { shades: seen.size, solid: solid / (data.length / 4) };""")
        self.assertLess(shades["solid"], 0.5, shades)
        self.assertGreater(shades["shades"], 1, shades)


@unittest.skipUnless(os.environ.get("ETC_SCREENSHOTS"), "only when asked for pictures")
class ScaleScreenshots(PageCase):
    """Ten thousand arcs, all selected, at both window sizes, fitted and zoomed in: pictures to look at."""
    LINES = PageAtScaleTest.LINES

    def test_take_the_pictures(self):
        folder = os.environ["ETC_SCREENSHOTS"]
        count = PageAtScaleTest.COUNT
        self.server.post("select", {"all": True})
        self.until(lambda: self.driver.execute_script("return pageTest.drawing.nodes.selectedCount;") == count,
                   "all selected")
        for width, height in [(800, 600), (1920, 1080)]:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
            self.find("#zoom-fit").click()
            for zoom, clicks in [("fit", 0), ("zoomed", 6)]:
                for _ in range(clicks):
                    self.find("#zoom-in").click()
                shown = self.driver.execute_script("return pageTest.drawing.viewport.scale;")
                self.until(lambda: self.driver.execute_script("return pageTest.drawing.frame === 0;"), "painted")
                self.driver.save_screenshot(os.path.join(folder, f"scale-{width}x{height}-{zoom}.png"))
                print(f"{width}x{height} {zoom}: scale {shown:.4f}, level {self.find('#zoom-level').text}")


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
