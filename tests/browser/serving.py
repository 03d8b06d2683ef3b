# SPDX-License-Identifier: Apache-2.0
"""Starts `ellipse-shell --serve` on a free port for a test and stops it as a user would."""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.parse

# The address the shell prints carries the secret of its start; the page trades it for a cookie.
URL_LINE = re.compile(r"serving on ((http://127\.0\.0\.1:(\d+)/)\?token=([0-9a-f]{32}))$")


def test_page(url):
    """The page at `url` with its test hooks (window.pageTest), which load only when asked for."""
    parts = urllib.parse.urlsplit(url)
    query = "&".join(filter(None, [parts.query, "test"]))
    return urllib.parse.urlunsplit(parts._replace(query=query))


def browser():
    """A fresh headless Chromium driven by selenium, in a profile of its own: (driver, profile)."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    profile = tempfile.mkdtemp(prefix="ellipse-chromium-")
    for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1360,900", f"--user-data-dir={profile}"]:
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    return driver, profile


WAIT = 30


class PageWaits:
    """Finding and waiting on a test's page; `page_summary()` says what the page shows when a wait fails."""

    def find(self, css):
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def settled(self):
        """Whether the page's every write is answered and the revisions they made are read."""
        return self.driver.execute_script("return pageTest.settled();")

    def until(self, condition, what):
        from selenium.common.exceptions import TimeoutException
        from selenium.webdriver.support.ui import WebDriverWait
        try:
            WebDriverWait(self.driver, WAIT).until(lambda _: condition())
        except TimeoutException:
            self.fail(f"{what}: not within {WAIT} s; the page shows {self.page_summary()}, "
                      f"error {self.find('#error').text!r}")


class Server:
    """One server with its own preferences file; `lines` are a start script, stdin stays open."""

    def __init__(self, shell, lines=(), start_timeout=60, port=0):
        self.folder = tempfile.TemporaryDirectory(prefix="ellipse-serve-")
        self.prefs = os.path.join(self.folder.name, "prefs.json")
        script = os.path.join(self.folder.name, "start.ell")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        self.process = subprocess.Popen(
            [shell, "--serve", "--port", str(port), "--prefs", self.prefs, script],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.output = []
        deadline = time.monotonic() + start_timeout
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the server ended before listening: " + self.process.stderr.read())
            self.output.append(line)
            match = URL_LINE.search(line.rstrip("\n"))
            if match:
                # `address` is the one to open in a browser; `url` the server's root, to build on.
                self.address, self.url = match.group(1), match.group(2)
                self.port, self.token = int(match.group(3)), match.group(4)
                break
            if time.monotonic() > deadline:
                raise RuntimeError("the server printed no URL")

    def authorization(self):
        """The header that carries the secret, for a request of the API."""
        return {"Authorization": "Bearer " + self.token}

    def request(self, method, path, body=None, headers=None, raw=None, secret=True):
        """(status, decoded JSON or text); `raw` sends bytes as they are; `secret` False sends the
        request without the server's secret."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        sent = dict(self.authorization()) if secret else {}
        if body is not None or raw is not None:
            sent["Content-Type"] = "application/json"
        sent.update(headers or {})
        payload = raw if raw is not None else (json.dumps(body) if body is not None else None)
        connection.request(method, path, body=payload, headers=sent)
        response = connection.getresponse()
        text = response.read().decode("utf-8")
        connection.close()
        try:
            return response.status, json.loads(text)
        except ValueError:
            return response.status, text

    def post(self, action, body=None, **kw):
        return self.request("POST", "/api/" + action, {} if body is None else body, **kw)

    def state(self, names=None):
        path = "/api/state" if names is None else "/api/state?names=" + ",".join(names)
        status, body = self.request("GET", path)
        assert status == 200, body
        return body

    def send_line(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self, sig=signal.SIGTERM, timeout=30):
        """Sends `sig` and returns (exit status, stdout, stderr)."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, "".join(self.output) + out, err

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        self.folder.cleanup()
