# SPDX-License-Identifier: Apache-2.0
"""The server of `ellipse-shell --serve` without a browser: whom it refuses, what it checks, what it
pushes, and how it stops."""
import argparse
import http.client
import json
import signal
import socket
import subprocess
import sys
import unittest

from serving import Server

SHELL = None
# Two arcs and a pie that disagree on every angle, in document 1.
START = ["new", "add arc 0 90", "add arc 30 200", "add pie 10 100"]


def read_event(sock, buffer, wanted):
    """Reads the event stream until an event for which `wanted(event)` holds; returns it."""
    while True:
        while b"\n\n" not in buffer[0]:
            chunk = sock.recv(4096)
            if not chunk:
                raise AssertionError("the event stream ended")
            buffer[0] += chunk
        block, buffer[0] = buffer[0].split(b"\n\n", 1)
        for line in block.decode("utf-8").splitlines():
            # Chunk sizes and comments come along in the raw stream; only data lines are events.
            if line.startswith("data: "):
                event = json.loads(line[len("data: "):])
                if wanted(event):
                    return event


class ServeTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(SHELL, START)
        self.addCleanup(self.server.close)
        self.addCleanup(self.stops_cleanly)

    def stops_cleanly(self):
        # Whatever was asked of it, the server (under the sanitizers too) ends well on SIGTERM.
        status, _, err = self.server.stop()
        self.assertEqual(status, 0, err)

    def open_events(self, after=None, last_event_id=None):
        """The event stream from the state read now on (or after revision `after`), as the page
        follows it; `last_event_id` is sent as a browser reconnecting would."""
        seq = self.server.state([])["seq"] if after is None else after
        sock = socket.create_connection(("127.0.0.1", self.server.port), timeout=30)
        self.addCleanup(sock.close)
        header = "" if last_event_id is None else f"Last-Event-ID: {last_event_id}\r\n"
        secret = f"Authorization: Bearer {self.server.token}\r\n"
        sock.sendall(f"GET /api/events?after={seq} HTTP/1.1\r\nHost: 127.0.0.1:{self.server.port}\r\n{secret}{header}"
                     "\r\n".encode())
        return sock, [b""]

    def scene(self):
        status, scene = self.server.request("GET", "/api/scene")
        self.assertEqual(status, 200, scene)
        return scene

    def nodes(self):
        return self.server.state([])["document"]["nodes"]

    def test_requests_from_elsewhere_are_refused(self):
        port = self.server.port
        own = {"Host": f"127.0.0.1:{port}"}
        cases = [
            # (what, method, path, headers, expected status)
            ("a rebound name", "GET", "/api/state", {"Host": f"evil.example:{port}"}, 403),
            ("a rebound name for the page", "GET", "/", {"Host": "evil.example"}, 403),
            ("another port", "GET", "/api/state", {"Host": f"127.0.0.1:{port + 1}"}, 403),
            ("no port", "GET", "/api/state", {"Host": "127.0.0.1"}, 403),
            ("a foreign site's write", "POST", "/api/undo", {**own, "Origin": "http://evil.example"}, 403),
            ("a foreign site's events", "GET", "/api/events", {**own, "Origin": "http://evil.example"}, 403),
            ("an opaque origin", "POST", "/api/new", {**own, "Origin": "null"}, 403),
            ("another scheme", "POST", "/api/new", {**own, "Origin": f"https://127.0.0.1:{port}"}, 403),
            ("the loopback name", "GET", "/api/state", {"Host": f"localhost:{port}"}, 200),
            ("its own page", "GET", "/api/state", {**own, "Origin": f"http://127.0.0.1:{port}"}, 200),
            ("its own page by name", "GET", "/", {"Host": f"LOCALHOST:{port}", "Origin": f"http://localhost:{port}"},
             200),
        ]
        before = self.server.state()
        for what, method, path, headers, expected in cases:
            with self.subTest(what):
                body = {} if method == "POST" else None
                status, answer = self.server.request(method, path, body, headers=headers)
                self.assertEqual(status, expected, answer)
                if expected == 403:
                    self.assertIn("refused", answer["error"])
        after = self.server.state()
        self.assertEqual(after["document"], before["document"])
        self.assertEqual(after["documents"], 1)

    def test_bad_requests_are_answered_with_an_error_and_change_nothing(self):
        self.server.post("select", {"nodes": [1, 2]})
        before = self.server.state()
        cases = [
            # (what, action, body, expected status, words of the message)
            ("unknown property", "set", {"name": "Nope", "value": 1}, 400, "no property Nope"),
            ("property in other case", "set", {"name": "startingangle", "value": 1}, 400, "no property"),
            ("read-only property", "set", {"name": "AngleUnit", "value": 11}, 400, "has no setter"),
            ("string for an angle", "set", {"name": "StartingAngle", "value": "45"}, 400, "finite number"),
            ("no value", "set", {"name": "StartingAngle"}, 400, "needs a value"),
            ("number for the kind", "set", {"name": "ActiveEllipseType", "value": 1}, 400, "takes a string"),
            ("fraction for a flag", "set", {"name": "ClockwiseChecked", "value": 0.5}, 400, "integer"),
            ("flag beyond 32 bits", "set", {"name": "ClockwiseChecked", "value": 2 ** 40}, 400, "32-bit"),
            ("no name", "set", {"value": 1}, 400, "property name"),
            ("unknown command", "invoke", {"name": "ApplyEverything"}, 400, "no command ApplyEverything"),
            ("node out of range", "select", {"nodes": [1, 99]}, 400, "has no node 99"),
            ("node beyond int", "select", {"nodes": [2 ** 40]}, 400, "has no node"),
            ("node listed twice", "select", {"nodes": [2, 2]}, 400, "listed twice"),
            ("node as a string", "select", {"nodes": ["1"]}, 400, "integer"),
            ("nodes not a list", "select", {"nodes": 1}, 400, "list of node numbers"),
            ("unknown shape", "add", {"kind": "hexagon"}, 400, "ellipse, arc, pie or rect"),
            ("merge key not a string", "set", {"name": "StartingAngle", "value": 1, "merge": 7}, 400,
             "name of a run of steps"),
            ("unknown action", "explode", {}, 404, "no action explode"),
            ("nothing to redo", "redo", {}, 409, "nothing to redo"),
        ]
        for what, action, body, expected, words in cases:
            with self.subTest(what):
                status, answer = self.server.post(action, body)
                self.assertEqual(status, expected, answer)
                self.assertIn(words, answer["error"])
        malformed = [
            ("not JSON", "/api/set", b"{name", "application/json", 400),
            ("a JSON list", "/api/set", b"[1, 2]", "application/json", 400),
            ("not declared JSON", "/api/new", b"{}", "text/plain", 415),
            ("a form post", "/api/new", b"a=1", "application/x-www-form-urlencoded", 415),
        ]
        for what, path, raw, content_type, expected in malformed:
            with self.subTest(what):
                status, answer = self.server.request("POST", path, raw=raw, headers={"Content-Type": content_type})
                self.assertEqual(status, expected, answer)
                self.assertIn("error", answer)
        status, answer = self.server.request("GET", "/api/state?names=StartingAngle,Nope")
        self.assertEqual((status, answer["error"]), (400, "no property Nope"))
        self.assertEqual(self.server.state(), {**before, "seq": self.server.state()["seq"]})

    def test_no_document_is_an_error_not_a_crash(self):
        self.assertEqual(self.server.post("close")[0], 200)
        for action, body in [("close", {}), ("select", {"nodes": [1]}), ("add", {"kind": "arc"}), ("undo", {})]:
            with self.subTest(action):
                status, answer = self.server.post(action, body)
                self.assertEqual(status, 409, answer)
                self.assertIn("no active document", answer["error"])
        bar = self.server.state()["bar"]
        self.assertEqual((bar["EllipseItemEnable"]["value"], bar["ClockwiseEnable"]["value"]), (0, 0))

    def test_a_typed_angle_reaches_every_selected_object_and_undoes_as_one_step(self):
        self.server.post("select", {"nodes": [1, 2]})
        bar = self.server.state()["bar"]
        self.assertEqual((bar["StartingAngleBlank"]["value"], bar["EndingAngleBlank"]["value"]), (1, 1))
        original = self.nodes()
        status, answer = self.server.post("set", {"name": "StartingAngle", "value": 45})
        self.assertEqual(status, 200, answer)
        self.assertIn("StartingAngle", answer["notified"])
        # The bar's starting angle of 45 is the object's end angle of 315.
        self.assertEqual([n["end"] for n in self.nodes()[:2]], [315.0, 315.0])
        self.assertEqual(self.nodes()[2], original[2])
        bar = self.server.state()["bar"]
        self.assertEqual((bar["StartingAngle"]["value"], bar["StartingAngleBlank"]["value"]), (45.0, 0))
        self.assertEqual(self.server.post("undo")[0], 200)
        self.assertEqual(self.nodes(), original)

    def test_steps_with_one_merge_key_are_one_undo_step_and_another_key_starts_another(self):
        self.server.post("select", {"nodes": [1, 2]})
        original = self.nodes()
        for value, key in [(10, "StartingAngle#1"), (11, "StartingAngle#1"), (12, "StartingAngle#1"),
                           (13, "StartingAngle#2"), (14, "")]:
            status, answer = self.server.post("set", {"name": "StartingAngle", "value": value, "merge": key})
            self.assertEqual(status, 200, answer)
        self.assertEqual(self.server.state([])["document"]["undo"], 3, "the run of three, then two single steps")
        for expected in [13.0, 12.0]:
            self.server.post("undo")
            self.assertEqual(self.server.state(["StartingAngle"])["bar"]["StartingAngle"]["value"], expected)
        self.server.post("undo")
        self.assertEqual(self.nodes(), original)

    def test_an_added_shape_is_selected_and_undone_away(self):
        self.server.post("select", {"nodes": [1]})
        count = len(self.nodes())
        status, answer = self.server.post("add", {"kind": "pie"})
        self.assertEqual(status, 200, answer)
        state = self.server.state()
        self.assertEqual((state["document"]["selection"], state["policy"]), ([answer["node"]], "selection"))
        self.assertEqual(state["bar"]["ActiveEllipseType"]["value"], "PieType")
        self.assertEqual(self.server.post("undo")[0], 200)
        state = self.server.state()
        self.assertEqual((len(state["document"]["nodes"]), state["document"]["selection"]), (count, [1]))

    def test_tool_defaults_shape_new_objects(self):
        # The host's defaults: an arc from 0 to 270 in the tool's terms, counter-clockwise, which is
        # the object's arc from 90 to 0.
        for kind, expected in [("arc", {"kind": "arc", "start": 90.0, "end": 0.0}),
                               ("pie", {"kind": "pie", "start": 90.0, "end": 0.0}),
                               ("ellipse", {"kind": "ellipse"}),
                               ("rect", {"kind": "rect"})]:
            with self.subTest(kind):
                status, answer = self.server.post("add", {"kind": kind})
                self.assertEqual(status, 200, answer)
                node = next(n for n in self.nodes() if n["number"] == answer["node"])
                self.assertEqual({k: node[k] for k in expected}, expected)

    def test_the_event_stream_pushes_what_the_module_notified_from_page_and_shell(self):
        sock, buffer = self.open_events()
        self.server.post("select", {"nodes": [1]})
        event = read_event(sock, buffer, lambda e: e["source"] == "page" and "select" in e["what"])
        self.assertIn("StartingAngle", event["names"])
        # A line on standard input runs as in the shell; its notifications come the same way.
        self.server.send_line("set EndingAngle 10")
        event = read_event(sock, buffer, lambda e: e["source"] == "shell")
        self.assertEqual(event["what"], "set EndingAngle 10")
        self.assertEqual(event["actedOn"], 1, "the document the line acted on")
        self.assertIn("EndingAngle", event["names"])
        self.assertEqual(self.server.state(["EndingAngle"])["bar"]["EndingAngle"]["value"], 10.0)

    def test_lines_from_standard_input_name_the_document_they_act_on(self):
        sock, buffer = self.open_events()
        # `new` acts on the document it opens; a line after `close` on none.
        for line, document in (("new", 2), ("add ellipse", 2), ("close", 2), ("close", 1), ("prefs", None)):
            self.server.send_line(line)
            event = read_event(sock, buffer, lambda e, line=line: e["source"] == "shell" and e["what"] == line)
            self.assertEqual(event["actedOn"], document, line)

    def test_the_scene_is_numbers_by_column_and_a_change_names_only_what_changed(self):
        scene = self.scene()
        doc = scene["document"]
        self.assertEqual((doc["number"], doc["count"], doc["full"], doc["selection"]), (1, 3, True, []))
        # The renderer's places and the records' angles, one column each, node i being number i + 1.
        self.assertEqual(doc["nodes"]["kind"], [1, 1, 2])
        self.assertEqual(doc["nodes"]["start"], [0, 30000000, 10000000])
        self.assertEqual(doc["nodes"]["cx"], [0, 110, 220])
        self.assertNotIn("svg", json.dumps(scene))
        self.assertEqual(len(scene["bar"]), 14)

        sock, buffer = self.open_events(after=scene["seq"])
        self.server.post("select", {"nodes": [3, 1]})
        event = read_event(sock, buffer, lambda e: e["source"] == "page")
        self.assertEqual(event["seq"], scene["seq"] + 1)
        self.assertEqual(event["document"]["selection"], [1, 1, 3, 3])
        self.assertNotIn("nodes", event["document"])
        self.assertEqual(set(event["bar"]), set(event["names"]) & set(scene["bar"]))
        # The scene names the properties in the order a selection change notifies them all, and
        # gives the unit code the page shows as degrees, so that the page copies neither.
        self.assertEqual(scene["properties"], event["names"])
        self.assertEqual(set(scene["properties"]), set(scene["bar"]))
        self.assertEqual(scene["units"], {"degrees": scene["bar"]["AngleUnit"]["value"]})

        self.server.post("set", {"name": "StartingAngle", "value": 45})
        event = read_event(sock, buffer, lambda e: e["source"] == "page")
        changed = event["document"]["nodes"]
        # The two selected nodes' records, and no places: an edit moves nothing.
        self.assertEqual((changed["number"], changed["end"]), ([1, 3], [315000000, 315000000]))
        self.assertNotIn("places", event["document"])
        self.assertNotIn("selection", event["document"])
        self.assertEqual(event["bar"]["StartingAngle"]["value"], 45.0)
        self.assertEqual(set(event["bar"]), set(event["names"]) & set(scene["bar"]))
        self.assertEqual((event["document"]["undo"], event["document"]["count"]), (1, 3))

        self.server.post("undo")
        event = read_event(sock, buffer, lambda e: e["source"] == "page")
        self.assertEqual(event["document"]["nodes"]["end"], [90000000, 100000000])

        # A shape added comes with its place; a document opened comes whole.
        self.server.send_line("add arc 0 90 at 500 20 size 30 10")
        event = read_event(sock, buffer, lambda e: e["source"] == "shell")
        places = event["document"]["places"]
        self.assertEqual((places["number"], places["cx"], places["rx"]), ([4], [500], [15]))
        self.assertEqual(event["document"]["count"], 4)
        self.server.post("new")
        event = read_event(sock, buffer, lambda e: e["source"] == "page")
        self.assertEqual((event["document"]["number"], event["document"]["full"], event["document"]["count"]),
                         (2, True, 0))
        self.server.post("close")
        self.server.post("close")
        event = read_event(sock, buffer, lambda e: e["what"].startswith("close") and e["documents"] == 0)
        self.assertIsNone(event["document"])

    def test_a_shape_added_from_the_page_comes_and_goes_with_undo_and_redo(self):
        sock, buffer = self.open_events()
        status, answer = self.server.post("add", {"kind": "pie"})
        self.assertEqual(status, 200, answer)
        added = read_event(sock, buffer, lambda e: e["source"] == "page")["document"]
        self.assertEqual((added["count"], added["nodes"]["number"], added["nodes"]["kind"]), (4, [4], [2]))
        self.assertEqual((added["places"]["number"], added["selection"]), ([4], [4, 4]))
        self.server.post("undo")
        undone = read_event(sock, buffer, lambda e: e["source"] == "page")["document"]
        # The count says the node is gone; no record of it is sent.
        self.assertEqual((undone["count"], undone["selection"]), (3, []))
        self.assertNotIn("nodes", undone)
        self.server.post("redo")
        redone = read_event(sock, buffer, lambda e: e["source"] == "page")["document"]
        self.assertEqual((redone["count"], redone["nodes"]["number"], redone["selection"]), (4, [4], [4, 4]))
        self.assertEqual(redone["nodes"]["start"], added["nodes"]["start"])
        self.assertEqual(redone["places"]["cx"], added["places"]["cx"])

    def test_delete_takes_the_selection_out_as_one_step_and_the_change_renumbers_the_rest(self):
        before = self.nodes()
        self.assertEqual(self.server.post("select", {"nodes": []})[0], 200)
        status, answer = self.server.post("delete")
        self.assertEqual((status, answer["error"]), (409, "nothing is selected"))
        self.server.post("select", {"nodes": [1]})
        sock, buffer = self.open_events()
        undo = self.server.state([])["document"]["undo"]
        self.assertEqual(self.server.post("delete")[0], 200)
        deleted = read_event(sock, buffer, lambda e: e["source"] == "page")["document"]
        # Every number from the gap on now holds the node behind it, with its place.
        self.assertEqual((deleted["count"], deleted["nodes"]["number"], deleted["selection"]),
                         (len(before) - 1, list(range(1, len(before))), []))
        self.assertEqual(deleted["places"]["number"], list(range(1, len(before))))
        state = self.server.state([])["document"]
        self.assertEqual([n["kind"] for n in state["nodes"]], [n["kind"] for n in before[1:]])
        self.assertEqual(state["undo"], undo + 1)
        self.assertEqual(self.server.post("undo")[0], 200)
        state = self.server.state([])["document"]
        self.assertEqual((state["nodes"], state["selection"]), (before, [1]))

    def test_select_takes_everything_or_turns_nodes_over_without_the_whole_list(self):
        cases = [
            # (what, selection before, request, selection after in order)
            ("all", [2], {"all": True}, [1, 2, 3]),
            ("toggle adds at the end", [3], {"toggle": [1]}, [3, 1]),
            ("toggle removes, keeping the order", [3, 1, 2], {"toggle": [1]}, [3, 2]),
            ("toggle both ways at once", [3, 1], {"toggle": [2, 3]}, [1, 2]),
            ("toggle the last away", [2], {"toggle": [2]}, []),
        ]
        for what, before, body, after in cases:
            with self.subTest(what):
                self.assertEqual(self.server.post("select", {"nodes": before})[0], 200)
                status, answer = self.server.post("select", body)
                self.assertEqual(status, 200, answer)
                self.assertEqual(self.server.state([])["document"]["selection"], after)
        for what, body, words in [("toggle twice", {"toggle": [1, 1]}, "listed twice"),
                                  ("toggle a missing node", {"toggle": [9]}, "has no node 9")]:
            with self.subTest(what):
                status, answer = self.server.post("select", body)
                self.assertEqual(status, 400, answer)
                self.assertIn(words, answer["error"])

    def test_a_page_that_reconnects_gets_what_it_missed_and_json_goes_uncompressed(self):
        first = self.server.post("select", {"nodes": [1]})[1]["seq"]
        second = self.server.post("select", {"nodes": [2]})[1]["seq"]
        # The browser reconnects to the address it first opened, naming the last event it had.
        sock, buffer = self.open_events(after=0, last_event_id=first)
        event = read_event(sock, buffer, lambda e: True)
        self.assertEqual((event["seq"], event["document"]["selection"]), (second, [2, 2]))
        self.assertEqual(event["epoch"], self.scene()["epoch"])
        # On loopback a scene is sent as it is: compressing it costs more than it saves.
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        connection.request("GET", "/api/scene",
                           headers={"Accept-Encoding": "gzip, deflate, br", **self.server.authorization()})
        response = connection.getresponse()
        self.assertIsNone(response.getheader("Content-Encoding"))
        self.assertEqual(json.loads(response.read())["document"]["count"], 3)
        connection.close()

    def test_watch_and_reload_from_the_shell_keep_the_page_informed(self):
        sock, buffer = self.open_events()
        # `watch on` prints what the page's changes notify, as it does for the shell's own.
        self.server.send_line("watch on")
        read_event(sock, buffer, lambda e: e["what"] == "watch on")
        self.server.post("select", {"nodes": [2]})
        read_event(sock, buffer, lambda e: e["source"] == "page")
        # A reload makes a new bar: the page is given every value of it, and then hears the new
        # bar's notifications.
        self.server.send_line("reload")
        reloaded = read_event(sock, buffer, lambda e: e["what"] == "reload")
        self.assertEqual(len(reloaded["bar"]), 14, reloaded)
        self.assertEqual(reloaded["bar"]["StartingAngle"], self.server.state(["StartingAngle"])["bar"]["StartingAngle"])
        self.server.post("select", {"nodes": [1]})
        event = read_event(sock, buffer, lambda e: e["source"] == "page")
        self.assertIn("StartingAngle", event["names"])
        self.server.send_line("quit")
        status, out, err = self.server.stop(sig=0)
        self.assertEqual(status, 0, err)
        self.assertIn("notify StartingAngle", out)

    def test_a_signal_stops_it_cleanly_with_the_preferences_saved(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(sig).name):
                server = Server(SHELL, START + ["select 2"])
                try:
                    self.assertEqual(server.post("set", {"name": "StartingAngle", "value": 123})[0], 200)
                    self.assertEqual(server.post("invoke", {"name": "StartingEndingAngleApplyAsDefault"})[0], 200)
                    status, out, err = server.stop(sig)
                    self.assertEqual(status, 0, err)
                    self.assertIn("stopping", err)
                    with open(server.prefs, encoding="utf-8") as f:
                        saved = json.load(f)
                    self.assertEqual(json.dumps(saved).count("123000000"), 1, saved)
                finally:
                    server.close()

    def test_a_port_in_use_is_an_error(self):
        taken = subprocess.run([SHELL, "--serve", "--port", str(self.server.port), "--prefs", self.server.prefs],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        self.assertEqual(taken.returncode, 2, taken.stderr)
        self.assertIn(f"cannot listen on 127.0.0.1:{self.server.port}: port {self.server.port} is in use by another "
                      "program (--port 0 picks a free one)", taken.stderr)

    def test_quit_on_standard_input_stops_it(self):
        self.server.send_line("quit")
        status, out, err = self.server.stop(sig=0)
        self.assertEqual(status, 0, err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    args, rest = parser.parse_known_args()
    SHELL = args.shell
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
