"""A small client of the browser's DevTools protocol over --remote-debugging-pipe.

Debian's chromium speaks it on file descriptors 3 (commands in) and 4
(replies and events out), one JSON message per NUL-terminated record, so the
test needs no browser driver beyond the browser itself.
"""
import fcntl
import json
import os
import subprocess
import threading
import time


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self, executable, profile_dir, args=()):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # Above 4, so moving them onto 3 and 4 in the child overwrites neither.
        to_browser_r, from_browser_w = (self._above(fd) for fd in (to_browser_r, from_browser_w))
        flags = [
            "--headless",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--disable-quic",
            "--no-default-browser-check",
            "--user-data-dir=" + profile_dir,
            "--remote-debugging-pipe",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # the browser's sandbox refuses to run as root
        flags += list(args)
        # The pipes go to the browser as descriptors 3 and 4.
        shell = ('exec 3<&%d 4>&%d %d<&- %d>&-; exec "$0" "$@"'
                 % (to_browser_r, from_browser_w, to_browser_r, from_browser_w))
        self.log = open(os.path.join(profile_dir, "browser.log"), "wb")
        self.proc = subprocess.Popen(["bash", "-c", shell, executable] + flags + ["about:blank"],
                                     pass_fds=(to_browser_r, from_browser_w),
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._lock = threading.Lock()
        self._replies = {}
        self._cond = threading.Condition(self._lock)
        self._listeners = []
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    @staticmethod
    def _above(fd):
        high = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
        os.close(fd)
        return high

    def _read(self):
        buf = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                break
            buf += chunk
            while b"\0" in buf:
                record, buf = buf.split(b"\0", 1)
                msg = json.loads(record)
                if "id" in msg:
                    with self._cond:
                        self._replies[msg["id"]] = msg
                        self._cond.notify_all()
                else:
                    for listener in list(self._listeners):
                        listener(msg)
        with self._cond:
            self._closed = True
            self._cond.notify_all()

    def on_event(self, listener):
        self._listeners.append(listener)

    def send(self, method, params=None, session=None, timeout=30.0):
        with self._lock:
            self._next_id += 1
            mid = self._next_id
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self._to_browser, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._cond:
            while mid not in self._replies:
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise ProtocolError("%s: no reply (%s)" % (method, "browser gone" if self._closed else "timeout"))
                self._cond.wait(left)
            reply = self._replies.pop(mid)
        if "error" in reply:
            raise ProtocolError("%s: %s" % (method, reply["error"].get("message")))
        return reply.get("result", {})

    def new_page(self, width, height):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        for domain in ("Runtime", "Page", "Log"):
            page.send(domain + ".enable")
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        return page

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except ProtocolError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_browser)
        self.log.close()


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self.console = []     # (type, text) of every console call
        self.problems = []    # exceptions, console errors and error log entries
        browser.on_event(self._event)

    def _event(self, msg):
        if msg.get("sessionId") != self.session:
            return
        method, params = msg.get("method"), msg.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
            if params.get("type") in ("error", "assert"):
                self.problems.append("console.%s: %s" % (params.get("type"), text))
        elif method == "Runtime.exceptionThrown":
            d = params.get("exceptionDetails", {})
            self.problems.append("exception: %s %s" % (d.get("text", ""), d.get("exception", {}).get("description", "")))
        elif method == "Log.entryAdded":
            e = params.get("entry", {})
            if e.get("level") == "error":
                self.problems.append("log: %s %s" % (e.get("text"), e.get("url", "")))

    def send(self, method, params=None, timeout=30.0):
        return self.browser.send(method, params, self.session, timeout)

    def evaluate(self, expression, timeout=30.0):
        r = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                            "returnByValue": True}, timeout=timeout + 5)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise ProtocolError("evaluate: %s %s" % (d.get("text"), d.get("exception", {}).get("description", "")))
        return r["result"].get("value")

    def before_load(self, source):
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def goto(self, url):
        self.send("Page.navigate", {"url": url})

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})
