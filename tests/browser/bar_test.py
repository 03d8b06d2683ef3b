# SPDX-License-Identifier: Apache-2.0
"""The property bar of `ellipse-shell --serve` used as people who draw use one, in headless Chromium:
the keyboard's undo, live steps, honest controls, adding shapes, the server going away, the layout
and accessibility. Every test checks the document through the shell, not only what the page shows.

Skips (exit status 77) only when Chromium, its driver or selenium is not installed."""
import argparse
import itertools
import json
import os
import shutil
import sys
import unittest

SKIP = 77
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
HERE = os.path.dirname(os.path.abspath(__file__))
AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")
try:
    from selenium import webdriver
    from selenium.common.exceptions import (ElementClickInterceptedException, ElementNotInteractableException,
                                            StaleElementReferenceException)
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None

from page_test import browser
from serving import PageWaits, Server, test_page

SHELL = None
SIZES = [(800, 600), (1920, 1080)]
# Object angles: node 1 shows a starting angle of 270 and an ending angle of 0 on the bar, node 2
# 160 and 315, so the two disagree on both; node 3 is a pie, node 4 a rectangle.
START = [
    "new",
    "add arc 0 90 at 0 0 size 160 120",
    "add arc 45 200 at 200 0 size 160 120",
    "add pie 30 300 at 400 0 size 160 120",
    "add rect at 580 0 size 110 80",
]
# Every control of the bar and the document's toolbar; the banner's own button is not among them.
CONTROLS = ["#kind-EllipseType", "#kind-ArcType", "#kind-PieType", "#reverse", "#clockwise", "#start", "#end",
            "#apply-kind", "#apply-angles", "#apply-clockwise", "#undo", "#redo", "#new-document",
            "#close-document", "#add-ellipse", "#add-arc", "#add-pie", "#add-rect"]


class BarTest(PageWaits, unittest.TestCase):
    lines = START + ["select 1 2"]

    def setUp(self):
        self.server = Server(SHELL, self.lines)
        self.addCleanup(lambda: self.server.close())
        self.driver, profile = browser()
        self.addCleanup(shutil.rmtree, profile, True)
        self.addCleanup(self.driver.quit)
        self.open_page()

    def open_page(self):
        self.driver.get(test_page(self.server.address))
        self.until(lambda: self.find("#connection").text == "Connected", "the event stream is open")

    def viewport(self, width, height):
        """The page's own area at exactly this size, whatever the window around it."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def page_summary(self):
        return (f"start {self.text('#start')!r}, end {self.text('#end')!r}, "
                f"scope {self.find('#scope').text!r}")

    def text(self, css):
        return self.find(css).get_property("value")

    # ---- The document, read through the shell ----

    def nodes(self):
        """Each node of the shell's active document: (kind, object start, object end)."""
        doc = self.server.state([])["document"]
        return {n["number"]: (n["kind"], n.get("start"), n.get("end")) for n in doc["nodes"]} if doc else None

    def document(self):
        return self.server.state([])["document"]

    def bar(self, *names):
        values = self.server.state(list(names))["bar"]
        return tuple(values[name]["value"] for name in names)

    def focus(self, css):
        field = self.find(css)
        field.click()
        return field

    def type_into(self, css, text, *then):
        field = self.focus(css)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, *then)
        return field

    def chord(self, *keys):
        """Keys pressed together on whatever has the focus, as a person presses a shortcut."""
        actions = ActionChains(self.driver)
        for key in keys[:-1]:
            actions.key_down(key)
        actions.send_keys(keys[-1])
        for key in reversed(keys[:-1]):
            actions.key_up(key)
        actions.perform()


class UndoFromTheKeyboard(BarTest):
    def test_ctrl_z_takes_back_typing_first_then_the_document(self):
        original = self.nodes()
        self.type_into("#start", "100", Keys.ENTER)
        self.until(lambda: self.nodes()[1][2] == 260.0 and self.nodes()[2][2] == 260.0, "both ends at 260")
        edited = self.nodes()
        self.until(lambda: not self.find("#undo").get_property("disabled"), "undo enabled")
        self.assertTrue(self.find("#redo").get_property("disabled"))

        # Typing that is not committed: the first Ctrl+Z gives back the field's value and sends nothing.
        field = self.type_into("#start", "200")
        self.chord(Keys.CONTROL, "z")
        self.until(lambda: self.text("#start") == "100", "the typing taken back")
        self.find("#scope").click()  # leaving the field commits nothing now
        self.until(self.settled, "every write answered and read")
        self.assertEqual(self.nodes(), edited)
        self.assertEqual(self.document()["undo"], 1)

        # The next Ctrl+Z undoes the document, with the focus back in the field or anywhere.
        field.click()
        self.chord(Keys.CONTROL, "z")
        self.until(lambda: self.nodes() == original, "the document as before the edit")
        self.until(lambda: self.text("#start") == "" and self.find("#undo").get_property("disabled"),
                   "the bar mixed again, nothing left to undo")
        self.find("#scope").click()
        self.chord(Keys.CONTROL, Keys.SHIFT, "z")
        self.until(lambda: self.nodes() == edited, "Ctrl+Shift+Z redoes")
        self.chord(Keys.CONTROL, "z")
        self.until(lambda: self.nodes() == original, "undone again")
        self.chord(Keys.CONTROL, "y")
        self.until(lambda: self.nodes() == edited, "Ctrl+Y redoes")
        self.until(lambda: self.text("#start") == "100", "the bar follows the redo")
        self.assertEqual(self.document()["undo"], 1)


class LiveSteps(BarTest):
    def test_a_run_of_steps_applies_each_at_once_and_undoes_as_one(self):
        original = self.nodes()
        field = self.focus("#start")
        # A mixed field steps from the first ellipse's 270, and every selected ellipse follows.
        field.send_keys(Keys.ARROW_UP)
        self.until(lambda: self.nodes()[1][2] == 89.0 and self.nodes()[2][2] == 89.0, "the first step applied")
        field.send_keys(Keys.ARROW_UP, Keys.ARROW_UP)
        field.send_keys(Keys.SHIFT, Keys.ARROW_UP)
        field.send_keys(Keys.PAGE_DOWN)
        ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(field), 0, -120).perform()
        self.find(".step[data-for='start'][data-step='1']").click()
        # 270 + 1 + 1 + 1 + 10 - 10 + 1 + 1: bar 275, object end 85.
        self.until(lambda: self.nodes()[1][2] == 85.0 and self.nodes()[2][2] == 85.0, "every step applied")
        self.assertEqual(self.text("#start"), "275")
        self.assertEqual(self.document()["undo"], 1, "the run is one undo step")
        self.assertEqual(self.bar("StartingAngle", "StartingAngleBlank"), (275.0, 0))

        # A typed value ends the run; the steps after it are a run of their own.
        self.type_into("#start", "10", Keys.ENTER)
        self.until(lambda: self.nodes()[1][2] == 350.0, "the typed value")
        field.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
        self.until(lambda: self.nodes()[1][2] == 352.0, "two steps down")
        self.assertEqual(self.document()["undo"], 3)

        self.find("#scope").click()
        for undone in [lambda n: n[1][2] == 350.0, lambda n: n[1][2] == 85.0, lambda n: n == original]:
            self.chord(Keys.CONTROL, "z")
            self.until(lambda: undone(self.nodes()), "one run or edit undone a time")

    def test_a_run_merges_only_with_its_own_steps(self):
        """Runs in an earlier load of the page and in another tab count their steps from the same
        numbers; each is still an undo step of its own."""
        def run(presses, bar_start):
            self.focus("#start").send_keys(*[Keys.ARROW_UP] * presses)
            self.find("#scope").click()
            self.until(lambda: self.nodes()[1][2] == (360.0 - bar_start) % 360, f"the run up to {bar_start}")

        run(3, 273)
        self.open_page()
        run(2, 275)
        self.driver.switch_to.new_window("tab")
        self.open_page()
        run(1, 276)
        self.assertEqual(self.document()["undo"], 3, "three runs, three undo steps")
        for bar_start in [275, 273, 270]:
            self.chord(Keys.CONTROL, "z")
            self.until(lambda: self.nodes()[1][2] == (360.0 - bar_start) % 360, f"one run undone, back to {bar_start}")

    def test_the_wheel_changes_nothing_without_the_focus(self):
        before = self.nodes()
        self.find("#scope").click()
        ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(self.find("#end")), 0, -120).perform()
        self.until(self.settled, "every write answered and read")
        self.assertEqual(self.nodes(), before)
        self.assertEqual(self.document()["undo"], 0)


def wheel(actions, element, delta_y):
    """A turn of the wheel over `element`, in its place in `actions`: selenium lines the keys and the
    pointer up tick by tick, but not the wheel, which would otherwise turn before the keys before it."""
    def line_up():
        devices = actions.w3c_actions.devices
        ticks = max(len(device.actions) for device in devices)
        for device in devices:
            for _ in range(ticks - len(device.actions)):
                device.create_pause(0)
    line_up()
    actions.scroll_from_origin(ScrollOrigin.from_element(element), 0, delta_y)
    line_up()
    return actions


class KeysInOrder(BarTest):
    """Every key applied in order from the value the person saw, whatever the speed of the keys
    or of the CPU: the same keys give the same document."""
    lines = START
    # The pause between keys at the rate a held key repeats.
    KEY_REPEAT = 0.033

    def setUp(self):
        super().setUp()
        self.addCleanup(self.throttle, 1)
        self.documents = 1

    def throttle(self, rate):
        self.driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})

    def fresh_document(self, selection):
        """The four shapes of START in a document of their own, `selection` selected, shown on the page."""
        self.server.post("close")
        for line in START:
            self.server.send_line(line)
        self.documents += 1
        number = self.documents
        self.until(lambda: (self.document() or {}).get("number") == number and len(self.nodes()) == 4,
                   f"document {number} with its shapes")
        self.server.post("select", {"nodes": selection})
        self.until(lambda: self.driver.execute_script(
            "return pageTest.page.shown.document && pageTest.page.shown.document.number === arguments[0] && "
            "pageTest.selectedNumbers().join() === arguments[1];", number, ",".join(map(str, selection))),
            f"the page shows document {number} with {selection} selected")

    def test_the_same_keys_give_the_same_document_at_every_speed(self):
        start, end, button = self.find("#start"), self.find("#end"), self.find(".step[data-for='start'][data-step='1']")
        # How each row commits the typed 358 before three steps up: (what it does, the bar's
        # start and end after it, the undo steps it makes). Steps go round past 359 to 0.
        commits = {
            "Enter": (lambda a: a.send_keys(Keys.ENTER), 1, None, 2),
            # Leaving commits; the end takes 20 on the way, and Shift+Tab comes back.
            "Tab and back": (lambda a: a.send_keys(Keys.TAB, "20").key_down(Keys.SHIFT).send_keys(Keys.TAB)
                             .key_up(Keys.SHIFT), 1, 20, 3),
            # The button and the wheel step from the typed value: one run with the keys after them.
            "the button": (lambda a: a.move_to_element(button).click(), 2, None, 1),
            "the wheel": (lambda a: wheel(a, start, -120), 2, None, 1),
        }
        selections = {"one shape": [1], "a mixed selection": [1, 2]}
        for rate in (1, 6):
            self.throttle(rate)
            for (how, (commit, bar_start, bar_end, undo)), (which, selection), gap in itertools.product(
                    commits.items(), selections.items(), (0, self.KEY_REPEAT)):
                with self.subTest(cpu=f"{rate}x", commit=how, selection=which, gap=gap):
                    self.fresh_document(selection)
                    before = self.nodes()
                    self.find("#scope").click()
                    actions = ActionChains(self.driver)
                    actions.click(start).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL)
                    actions.send_keys("358")
                    commit(actions)
                    for _ in range(3):
                        if gap:
                            actions.pause(gap)
                        actions.send_keys(Keys.ARROW_UP)
                    actions.perform()
                    self.until(lambda: self.text("#start") == str(bar_start) and self.settled(),
                               f"the page shows {bar_start} with every write answered and read")
                    expected = dict(before)
                    for n in selection:
                        kind, obj_start, _ = before[n]
                        expected[n] = (kind, (360.0 - bar_end) % 360 if bar_end is not None else obj_start,
                                       (360.0 - bar_start) % 360)
                    self.assertEqual(self.nodes(), expected)
                    self.assertEqual(self.document()["undo"], undo)
                    if bar_end is not None:
                        self.assertEqual(end.get_property("value"), str(bar_end))

    def test_steps_go_round_the_same_way_at_every_speed(self):
        self.fresh_document([1])
        cases = [
            # (typed first, key, presses, the bar's start after them)
            ("355", Keys.ARROW_UP, 10, 5),
            ("5", Keys.ARROW_DOWN, 10, 355),
            ("0", Keys.PAGE_DOWN, 1, 350),
        ]
        for rate in (1, 6):
            self.throttle(rate)
            for (typed, key, presses, after), gap in itertools.product(cases, (0, self.KEY_REPEAT)):
                with self.subTest(cpu=f"{rate}x", typed=typed, presses=presses, gap=gap):
                    self.type_into("#start", typed, Keys.ENTER)
                    actions = ActionChains(self.driver)
                    for _ in range(presses):
                        if gap:
                            actions.pause(gap)
                        actions.send_keys(key)
                    actions.perform()
                    self.until(lambda: self.text("#start") == str(after) and self.settled(), f"{after} shown")
                    self.assertEqual(self.nodes()[1][2], (360.0 - after) % 360)
                    self.assertEqual(self.find("#start-note").text, "", "a step is never limited")


class HonestControls(BarTest):
    def test_values_beyond_the_limits_commas_and_words(self):
        cases = [
            # typed, the bar's starting angle after it, the note beside the field; the objects
            # keep their angles within one turn, so both limits read back as 0.
            ("400", 0.0, "limited to 360° (= 0°)"),
            ("-1000", 0.0, "limited to -360° (= 0°)"),
            ("45,5", 45.5, ""),
            ("12.25°", 12.25, ""),
            ("359", 359.0, ""),
        ]
        for typed, stored, note in cases:
            with self.subTest(typed=typed):
                self.type_into("#start", typed, Keys.ENTER)
                self.until(lambda: self.bar("StartingAngle", "StartingAngleBlank") == (stored, 0),
                           f"{typed} stored as {stored}")
                self.until(lambda: self.find("#start-note").text == note, f"the note {note!r}")
        # The note stays until the next edit of the field.
        self.type_into("#end", "400", Keys.ENTER)
        self.until(lambda: self.find("#end-note").text == "limited to 360° (= 0°)", "the clamp said")
        self.find("#scope").click()
        self.assertEqual(self.find("#end-note").text, "limited to 360° (= 0°)")
        self.focus("#end").send_keys("1")
        self.until(lambda: self.find("#end-note").text == "", "the next edit clears the note")
        self.chord(Keys.ESCAPE)

        # What is no number is refused and never sent.
        undo = self.document()["undo"]
        before = self.nodes()
        for typed, refusal in [("abc", "not a number"), ("45e", "not a number"), ("4 5", "not a number"),
                               ("--3", "not a number"), ("1,000", "no thousands separators")]:
            with self.subTest(typed=typed):
                self.type_into("#start", typed, Keys.ENTER)
                self.until(lambda: self.find("#start-note").text == f"{refusal}: not sent",
                           "the refusal beside the field")
                self.assertIn("was not sent", self.find("#error").text)
                self.assertEqual(self.text("#start"), "359", "the field shows the value again")
        self.assertEqual((self.nodes(), self.document()["undo"]), (before, undo))

    def test_a_note_and_an_error_go_with_what_they_were_about(self):
        def note_and_error():
            self.type_into("#end", "400", Keys.ENTER)
            self.until(lambda: self.find("#end-note").text.startswith("limited to 360°"), "the clamp said")
            self.type_into("#start", "abc", Keys.ENTER)
            self.until(lambda: self.find("#error").text != "", "the refusal said")
            self.find("#scope").click()
        cases = [
            # (what changes, whether the notes of both fields go, whether the error goes)
            ("the other field edited", lambda: self.focus("#end").send_keys("1"), (False, True), False),
            ("its field edited", lambda: self.focus("#start").send_keys("1"), (True, False), True),
            ("the selection", lambda: self.server.post("select", {"nodes": [2]}), (True, True), True),
            ("the document", lambda: self.server.post("new"), (True, True), True),
        ]
        for what, change, (start_goes, end_goes), error_goes in cases:
            with self.subTest(what):
                self.server.post("select", {"nodes": [1, 2]})
                self.until(lambda: self.find("#scope").text == "2 ellipses selected", "the two arcs")
                note_and_error()
                change()
                gone = {"#start-note": start_goes, "#end-note": end_goes, "#error": error_goes}
                self.until(lambda: all((self.find(css).text == "") == goes for css, goes in gone.items()),
                           f"only {[css for css, goes in gone.items() if goes]} gone")
                self.chord(Keys.ESCAPE)

    def test_objects_reverse_their_direction_and_the_defaults_keep_one(self):
        self.until(lambda: self.find("#scope").text == "2 ellipses selected", "two arcs selected")
        self.assertTrue(self.find("#reverse").is_displayed())
        self.assertFalse(self.find("#clockwise").is_displayed())
        before = self.nodes()
        self.find("#reverse").click()
        # Each ellipse exchanges its own angles; the two keep disagreeing.
        self.until(lambda: all(self.nodes()[n] == (kind, end, start) for n, (kind, start, end) in before.items()
                               if n in (1, 2)), "each one's angles exchanged")
        self.assertEqual((self.nodes()[3], self.nodes()[4]), (before[3], before[4]))
        self.assertEqual(self.bar("ClockwiseChecked"), (0,), "an object keeps no direction")
        self.assertEqual(self.document()["undo"], 1)
        self.server.post("select", {"nodes": [2]})
        self.until(lambda: self.text("#start") == "315", "the bar shows node 2's exchanged angles")

        # Nothing selected: the bar edits the defaults, whose direction is a box that stays ticked.
        self.server.post("select", {"nodes": []})
        self.until(lambda: self.find("#scope").text == "Defaults for new ellipses", "the defaults")
        self.assertFalse(self.find("#reverse").is_displayed())
        box = self.find("#clockwise")
        self.assertFalse(box.is_selected())
        box.click()
        self.until(lambda: self.server.state([])["prefs"]["clockwise"] == 1, "the default is clockwise")
        self.until(self.settled, "every write answered and read")
        self.assertTrue(self.find("#clockwise").is_selected())
        self.assertIn("clockwise", self.find("#defaults").text)


class AddingShapes(BarTest):
    def test_each_added_shape_is_selected_and_undoable(self):
        cases = [("#add-ellipse", "ellipse"), ("#add-arc", "arc"), ("#add-pie", "pie"), ("#add-rect", "rect")]
        for css, kind in cases:
            with self.subTest(kind=kind):
                count = len(self.nodes())
                undo = self.document()["undo"]
                self.find(css).click()
                self.until(lambda: len(self.nodes()) == count + 1, "the shape added")
                doc = self.document()
                self.assertEqual(self.nodes()[count + 1][0], kind)
                self.assertEqual(doc["selection"], [count + 1])
                self.assertEqual(doc["undo"], undo + 1)
                # A rectangle takes no ellipse properties: the bar edits the defaults meanwhile.
                words = "Defaults for new ellipses" if kind == "rect" else "1 ellipse selected"
                self.until(lambda: self.find("#scope").text == words, words)
        self.chord(Keys.CONTROL, "z")
        self.until(lambda: len(self.nodes()) == 7, "the rectangle undone away")
        self.assertEqual(self.document()["selection"], [7])
        self.until(lambda: self.find("#kind-PieType").get_attribute("aria-pressed") == "true",
                   "the pie added before it selected again")


class FollowingDocuments(BarTest):
    def test_closing_and_opening_show_what_the_active_document_holds(self):
        self.until(lambda: self.find("#scope").text == "2 ellipses selected", "the two arcs")
        self.assertEqual(self.text("#start"), "")

        # A second document: nothing selected in it, so the bar shows the defaults at once.
        self.find("#new-document").click()
        self.until(lambda: self.find("#scope").text == "Defaults for new ellipses", "the new document's defaults")
        state = self.server.state()
        self.assertEqual((state["policy"], state["document"]["number"], state["document"]["selection"]),
                         ("preference", 2, []))
        self.assertEqual((self.text("#start"), self.text("#end")), ("0", "270"))
        self.assertFalse(self.find("#start").get_property("disabled"))

        # Closing it makes the first document active again, and the bar reads its selection.
        self.find("#close-document").click()
        self.until(lambda: self.find("#scope").text == "2 ellipses selected", "the first document's selection")
        self.assertEqual(self.server.state()["policy"], "selection")
        self.assertEqual(self.text("#start"), "")

        # Closing the last one: the defaults, every control but "New document" disabled.
        self.find("#close-document").click()
        self.until(lambda: self.find("#scope").text == "No document open", "no document")
        self.assertEqual((self.server.state()["policy"], self.server.state()["document"]), ("preference", None))
        self.assertEqual((self.text("#start"), self.text("#end")), ("0", "270"))
        for css in CONTROLS:
            with self.subTest(css):
                self.assertEqual(self.find(css).get_property("disabled"), css != "#new-document", css)

        # The shell's own commands move the page too.
        self.server.send_line("new")
        self.until(lambda: self.find("#scope").text == "Defaults for new ellipses", "the shell's new document")
        self.assertFalse(self.find("#start").get_property("disabled"))


class ServerGone(BarTest):
    def test_the_page_disables_and_comes_back_up_to_date(self):
        port = self.server.port
        status, _, err = self.server.stop()
        self.assertEqual(status, 0, err)
        self.until(lambda: self.find("#offline").is_displayed(), "the banner")
        self.assertIn("cannot be reached", self.find("#offline").text)
        for css in CONTROLS:
            with self.subTest(css):
                self.until(lambda: self.find(css).get_property("disabled"), f"{css} disabled")
        self.assertFalse(self.find("#reconnect").get_property("disabled"))
        # Keys go nowhere: no error, the field cannot be typed in.
        self.chord(Keys.CONTROL, "z")
        self.assertEqual(self.find("#error").text, "")

        # Another shell on the same port, with another document and so another secret: the page is
        # refused and says what to do; the new shell's address brings it up to date.
        self.server = Server(SHELL, ["new", "add pie 0 90", "add pie 10 100", "select 1 2"], port=port)
        self.until(lambda: "open the address that ellipse-shell printed" in self.find("#error").text,
                   "the refusal of the old secret")
        # The program is there again: the banner no longer says it cannot be reached.
        self.until(lambda: "refuses this page" in self.find("#offline").text, "the banner on the refusal")
        self.assertNotIn("cannot be reached", self.find("#offline").text)
        self.driver.get(self.server.address)
        self.until(lambda: not self.find("#offline").is_displayed(), "the banner gone")
        self.until(lambda: self.find("#scope").text == "2 ellipses selected", "the new shell's selection")
        self.assertEqual(self.find("#kind-PieType").get_attribute("aria-pressed"), "true")
        self.assertEqual(self.find("#connection").text, "Connected")
        self.assertFalse(self.find("#start").get_property("disabled"))
        # And it works: a step reaches the new shell's document.
        self.focus("#end").send_keys(Keys.ARROW_UP)
        self.until(lambda: self.nodes()[1][1] == 359.0 and self.nodes()[2][1] == 359.0, "the step in the new shell")


class TypingThroughAReconnect(BarTest):
    def back_after_try_now(self):
        """Whether the page is back, pressing "Try now" as a person would while it is not."""
        if not self.find("#offline").is_displayed():
            return True
        try:
            self.find("#reconnect").click()
        except (ElementClickInterceptedException, ElementNotInteractableException, StaleElementReferenceException):
            pass  # the banner went between the look and the press
        return False

    def test_typing_not_yet_committed_is_kept_until_the_server_is_back(self):
        port = self.server.port
        self.focus("#start").send_keys(Keys.CONTROL, "a")
        self.find("#start").send_keys("123")
        status, _, err = self.server.stop()
        self.assertEqual(status, 0, err)
        self.until(lambda: self.find("#offline").is_displayed(), "the banner")
        self.until(lambda: self.find("#start").get_property("disabled"), "the field disabled")
        self.assertEqual(self.text("#start"), "123", "the typing is still there")

        self.server = Server(SHELL, START + ["select 1 2"], port=port)
        # The new start has a secret of its own: its address, opened in another tab, gives this
        # tab the cookie too, and the page's next try gets through with the typing in place.
        page = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.get(self.server.address)
        self.driver.close()
        self.driver.switch_to.window(page)
        self.until(self.back_after_try_now, "the banner gone")
        self.until(lambda: not self.find("#start").get_property("disabled"), "the field enabled")
        self.assertEqual(self.text("#start"), "123", "the typing outlived the reconnect")
        self.assertEqual(self.nodes()[1][2], 90.0, "and was not sent on its own")
        self.focus("#start").send_keys(Keys.ENTER)
        # The bar's starting angle of 123 is each object's end angle of 237.
        self.until(lambda: self.nodes()[1][2] == 237.0 and self.nodes()[2][2] == 237.0, "committed to both")


@unittest.skipUnless(os.environ.get("ETC_SCREENSHOTS"), "only when asked for the README's pictures")
class Screenshots(BarTest):
    lines = START + ["select 1 2 3"]

    def test_take_the_readmes_pictures(self):
        """A mixed selection with its handles on the drawing, then the server gone."""
        folder = os.environ["ETC_SCREENSHOTS"]
        self.viewport(1280, 720)
        self.until(lambda: self.find("#scope").text == "3 ellipses selected", "the mixed selection")
        self.until(lambda: self.driver.execute_script("return pageTest.inspect(1).handles.start !== null"),
                   "the handles drawn")
        self.driver.save_screenshot(os.path.join(folder, "serve.png"))
        self.server.stop()
        self.until(lambda: self.find("#offline").is_displayed(), "the banner")
        self.driver.save_screenshot(os.path.join(folder, "serve-offline.png"))


class LayoutAndAccessibility(BarTest):
    # Elements whose place must not change while the page's content does.
    STEADY = [".scope", "#kind-EllipseType", "#kind-PieType", "#kind-mixed", ".direction", "#start", "#end",
              ".step[data-for='end']", "#apply-kind", "#undo", "#redo", ".status-line", "#new-document",
              "#add-rect", "#drawing", "#developer summary", "#notifications"]

    def assertSamePlaces(self, now, before, why=""):
        moved = {css: (before[css], now[css]) for css in before if now[css] != before[css]}
        self.assertEqual(moved, {}, f"moved (left, top, width, height before and after) {why}")

    def places(self):
        return self.driver.execute_script(
            """return Object.fromEntries(arguments[0].map((css) => {
                 const r = document.querySelector(css).getBoundingClientRect();
                 return [css, [r.left, r.top, r.width, r.height].map(Math.round)]; }));""", self.STEADY)

    def test_nothing_moves_when_values_blanks_notes_or_notifications_change(self):
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"):
                self.viewport(width, height)
                self.driver.execute_script("document.getElementById('developer').open = true;")
                self.server.post("select", {"nodes": [1, 2]})
                self.until(lambda: self.text("#start") == "", "mixed")
                mixed = self.places()
                overflow = self.driver.execute_script(
                    "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
                self.assertLessEqual(overflow, 0, "nothing overflows sideways")

                # Values instead of blanks, many notifications, a clamp note, an error (the last two
                # after the selections, which would take them away).
                for number in [2, 3, 1, 2] * 10:
                    self.server.post("select", {"nodes": [number]})
                self.server.post("select", {"nodes": [1]})
                self.until(lambda: self.text("#start") == "270", "one ellipse's values")
                self.assertSamePlaces(self.places(), mixed, "with values instead of blanks")
                self.type_into("#end", "-5000", Keys.ENTER)
                self.until(lambda: self.find("#end-note").text.startswith("limited to -360°"), "the note")
                self.type_into("#start", "not an angle", Keys.ENTER)
                self.until(lambda: self.find("#error").text != "", "the error line")
                self.until(lambda: self.find("#notifications li").get_attribute("value") == str(
                    self.server.state()["seq"]), "every notification listed")
                self.assertGreater(len(self.driver.find_elements(By.CSS_SELECTOR, "#notifications li")), 40)
                self.assertSamePlaces(self.places(), mixed, "after notes, an error and a long list")
                # The undo step of the -5000 and the earlier state, for the next size.
                self.server.post("undo")

    def test_the_scope_shows_whole_in_every_state_at_either_size(self):
        def widest_count():
            # The widest count the slot is sized for, written by the page's own code.
            self.driver.execute_script("pageTest.page.shown.selectedEllipses = 100000; pageTest.render();")
        states = [
            ("Defaults for new ellipses", lambda: self.server.post("select", {"nodes": []})),
            ("2 ellipses selected", lambda: self.server.post("select", {"nodes": [1, 2]})),
            ("100,000 ellipses selected", widest_count),
            ("No document open", lambda: self.server.post("close")),
        ]
        for width, height in SIZES:
            self.viewport(width, height)
            for words, make in states:
                with self.subTest(size=f"{width}x{height}", scope=words):
                    make()
                    self.until(lambda: self.find("#scope").get_attribute("textContent") == words, words)
                    room, needed = self.driver.execute_script(
                        "const box = document.querySelector('.scope'); return [box.clientWidth, box.scrollWidth];")
                    self.assertLessEqual(needed, room, "the scope's text is cut off")
                    self.assertTrue(self.find("#scope").get_attribute("title").startswith(words), "the tooltip")
            self.server.post("new")
            self.server.send_line("add arc 0 90 at 0 0 size 160 120")
            self.server.send_line("add arc 45 200 at 200 0 size 160 120")
            self.until(lambda: len(self.nodes() or {}) == 2, "a document again")

    def axe(self):
        with open(AXE, encoding="utf-8") as f:
            self.driver.execute_script(f.read())
        result = self.driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               axe.run(document, {resultTypes: ['violations']})
                  .then((r) => done(JSON.stringify(r.violations)), (e) => done(JSON.stringify(String(e))));""")
        return json.loads(result)

    def test_axe_finds_no_violation_at_either_size(self):
        self.driver.set_script_timeout(60)
        states = [
            ("a mixed selection", lambda: self.server.post("select", {"nodes": [1, 2, 3]}),
             lambda: self.find("#kind-mixed").get_attribute("aria-hidden") == "false"),
            ("the defaults, a note and an error", lambda: (
                self.server.post("select", {"nodes": []}),
                self.type_into("#start", "9000", Keys.ENTER),
                self.type_into("#end", "x", Keys.ENTER)),
             lambda: self.find("#error").text != "" and self.find("#clockwise").is_displayed()),
        ]
        for width, height in SIZES:
            for name, make, shown in states:
                with self.subTest(size=f"{width}x{height}", state=name):
                    self.viewport(width, height)
                    self.driver.execute_script("document.getElementById('developer').open = true;")
                    make()
                    self.until(shown, name)
                    violations = self.axe()
                    self.assertEqual(violations, [], json.dumps(violations, indent=1)[:4000])

    def test_every_control_has_a_name_and_a_role_and_shows_its_focus(self):
        found = self.driver.execute_script(
            """return [...document.querySelectorAll('button, input')].map((e) => {
                 e.focus();
                 const style = getComputedStyle(e);
                 return [e.id || e.className, e.getAttribute('role') || e.tagName.toLowerCase(),
                         (e.labels && e.labels[0] && e.labels[0].textContent.trim()) ||
                           e.getAttribute('aria-label') || e.textContent.trim(),
                         document.activeElement !== e || style.outlineStyle !== 'none'];
               });""")
        for element, role, name, focus_shown in found:
            with self.subTest(element):
                self.assertIn(role, {"button", "spinbutton", "input"})
                self.assertNotEqual(name, "", "an accessible name")
                self.assertTrue(focus_shown, "a visible focus ring")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    args, rest = parser.parse_known_args()
    if webdriver is None or CHROMIUM is None or DRIVER is None:
        print("skipped: chromium, chromium-driver or python3-selenium is not installed")
        sys.exit(SKIP)
    if not os.path.exists(AXE):
        print(f"error: {AXE} is missing: run tools/deps/install test (npm ci in tests/browser)")
        sys.exit(1)
    SHELL = args.shell
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
