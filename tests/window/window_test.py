#!/usr/bin/env python3
"""vardle-host window on a described laptop, on an Xvfb display of its own.

window_test.py VARDLE_HOST WIDGET_DIR [SCREENSHOT]

The window is driven over its standard input ({"evaluate"}, {"snapshot"}, {"reload"},
{"close"}) and answers in event lines on standard error. A stand-in xdg-open notes the
addresses the window hands to the user's browser.
"""
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HOST = os.path.abspath(sys.argv[1])
SOURCE_WIDGET = os.path.abspath(sys.argv[2])
WIDGET = SOURCE_WIDGET  # the installed copy, once main() has made it
SCREENSHOT = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None

# A laptop's memory in pages of 4 KiB: free 1500 MB, active 1000, inactive 500, wired 500.
LAPTOP = {
    "host": {"vm": {"free": 384000, "active": 256000, "inactive": 128000, "wired": 128000}},
    "swap": {"files": {"swapfile0": 64 * 1048576, "swapfile1": 128 * 1048576,
                       "sleepimage": 4096}},
}
MEMORY_FIGURES = """['free', 'active', 'inactive', 'wired', 'swap', 'available']
  .map(function (f) {
    var e = document.querySelector('[data-field="memory-' + f + '"]');
    return e ? e.textContent : null;
  })"""


class Window:
    """One vardle-host window process and the event lines it writes."""

    def __init__(self, env, home, machine, *extra):
        self.proc = subprocess.Popen(
            [HOST, "window", "--machine", machine, "--home", home, "--widget", WIDGET,
             "--control", *extra],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True)
        self.events = []
        self.other = []
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.stdout = ""
        threading.Thread(target=self._read_stdout, daemon=True).start()

    def _read(self):
        for line in self.proc.stderr:
            try:
                event = json.loads(line)
            except ValueError:
                self.other.append(line.rstrip("\n"))
                continue
            self.lines.put(event)

    def _read_stdout(self):
        self.stdout = self.proc.stdout.read()

    def send(self, request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()

    def wait(self, predicate, what, timeout=60):
        """The first event (old or new) that matches, taken out of the list of those seen."""
        deadline = time.monotonic() + timeout
        while True:
            for i, e in enumerate(self.events):
                if predicate(e):
                    return self.events.pop(i)
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %s; had %s; other output %s" %
                                     (what, self.events, self.other))
            try:
                self.events.append(self.lines.get(timeout=left))
            except queue.Empty:
                pass

    def named(self, event_name, what=None, **fields):
        return self.wait(lambda e: e.get("event") == event_name and
                         all(e.get(k) == v for k, v in fields.items()), what or event_name)

    def evaluate(self, script):
        self.send({"evaluate": script})
        answer = self.named("window-evaluated")
        if "error" in answer:
            raise AssertionError("the page could not run %r: %s" % (script, answer["error"]))
        return answer["result"]

    def until(self, script, expected, what, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            got = self.evaluate(script)
            if got == expected:
                return got
            if time.monotonic() > deadline:
                raise AssertionError("%s: the page shows %r, not %r" % (what, got, expected))
            time.sleep(0.2)

    def ended(self, timeout=60):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the host did not end after its window closed")


def main():
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            failures.append(what)

    global WIDGET
    work = tempfile.mkdtemp(prefix="vardle-window-")
    # The widget as a user gets it, its chart library copied in.
    WIDGET = os.path.join(work, "widget")
    subprocess.run([os.path.join(os.path.dirname(SOURCE_WIDGET), "script", "install_widget.sh"),
                    WIDGET], check=True, stdout=subprocess.DEVNULL)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], stdout=subprocess.PIPE, text=True)
    try:
        display = ":" + xvfb.stdout.readline().strip()
        home = os.path.join(work, "home")
        config = os.path.join(work, "config")
        tools = os.path.join(work, "bin")
        opened = os.path.join(work, "opened")
        os.makedirs(home)
        os.makedirs(tools)
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % opened)
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        machine = os.path.join(work, "machine.json")
        with open(machine, "w") as f:
            json.dump(LAPTOP, f)
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME")}
        base.update(PATH=tools + ":" + base.get("PATH", "/usr/bin:/bin"),
                    XDG_CONFIG_HOME=config, GSK_RENDERER="cairo", GDK_BACKEND="x11",
                    GTK_A11Y="none", NO_AT_BRIDGE="1")
        shown = dict(base, DISPLAY=display)

        # No display: a clear word, no window, no core.
        run = subprocess.run([HOST, "window", "--machine", machine, "--home", home, "--widget",
                              WIDGET], env=base, capture_output=True, text=True, timeout=60)
        check(run.returncode == 2 and "display" in run.stderr and "core-created" not in
              run.stderr, "without a display the window mode says so and makes no core")

        # A place kept from the last start, on the screen.
        os.makedirs(os.path.join(config, "vardle"))
        place_file = os.path.join(config, "vardle", "window.json")
        with open(place_file, "w") as f:
            json.dump({"x": 120, "y": 64, "width": 700, "height": 300}, f)

        w = Window(shown, home, machine)
        first = w.named("core-created", "the page's core")["page"]
        sized = w.named("window-sized", "the window sized to the page")
        figures = w.until(MEMORY_FIGURES,
                          ["1.5 GB", "1000 MB", "500 MB", "500 MB", "192 MB", "57%"],
                          "the memory panel's figures")
        check(True, "the window's page shows the memory panel's figures %s" % figures)
        check(w.evaluate("typeof window.vardleCore.updateMemory_") == "function",
              "the page reaches the core as vardleCore")
        w.send({"place": True})
        place = w.named("window-place")
        check(place["x"] == 120 and place["y"] == 64, "the window opens where it was kept")
        check((place["width"], place["height"]) == (sized["width"], sized["height"]) and
              400 < sized["width"] <= 960 and 100 < sized["height"] < 800,
              "the window is as big as the page's panels: %sx%s" %
              (sized["width"], sized["height"]))
        check(w.evaluate("getComputedStyle(document.body).backgroundColor") ==
              "rgba(0, 0, 0, 0)", "the page's background is transparent in the window")

        shot = os.path.join(work, "window.png")
        w.send({"snapshot": shot})
        snap = w.named("window-snapshot")
        check(snap["saved"] and os.path.getsize(shot) > 1000, "the window's picture is taken")

        # Only the widget's own pages: the web goes to the user's browser, files nowhere.
        own = w.evaluate("location.origin")
        w.evaluate("location.href = 'https://example.org/news?a=1'; 1")
        w.named("window-opened-outside", "the link handed to the browser")
        w.evaluate("location.href = 'file:///etc/passwd'; 1")
        w.evaluate("window.open('https://example.org/popup'); 1")
        w.evaluate("location.href = 'http://127.0.0.1:1/'; 1")
        # The view stops each of these before the window's policy is asked (a page over HTTP
        # may not load a file, a blocked port, a popup without a click), so no event says so.
        # A navigation the page asks for starts in a task of its own, queued at once: two
        # scripts run after it are two tasks later, when each has started and been stopped.
        w.evaluate("1")
        w.evaluate("1")
        check(w.evaluate("location.origin") == own and
              w.evaluate("document.querySelectorAll('.view').length") >= 3,
              "the view stays on the widget's page")
        # The stand-in browser writes what it was handed once it runs, after the event.
        deadline = time.monotonic() + 60
        while not (os.path.exists(opened) and open(opened).read().endswith("\n")) and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        with open(opened) as f:
            handed = f.read().splitlines()
        check(handed[:1] == ["https://example.org/news?a=1"],
              "a web address opens in the user's browser, given as one argument: %s" % handed)
        check(w.evaluate("""(function () {
              var x = new XMLHttpRequest();
              try { x.open('GET', 'file:///etc/hostname', false); x.send(); }
              catch (e) { return 'refused'; }
              return x.responseText ? 'read' : 'refused'; })()""") == "refused",
              "the page reads no file outside the widget's folder")

        # A reload is a new page: its core goes and a new one is made.
        w.send({"reload": True})
        w.named("core-released", "the old page's core released", page=first)
        second = w.named("core-created", "the new page's core")["page"]
        w.until(MEMORY_FIGURES + ".length > 0", True, "the reloaded page")
        check(second != first, "a reload makes a new core")

        w.send({"close": True})
        released = w.named("core-released", "the core destroyed at close", page=second)
        status = w.ended()
        check(released is not None and status == 0, "closing the window destroys the core "
              "and ends the host (status %s)" % status)
        check("secret" not in w.stdout + "\n".join(w.other) and w.stdout == "",
              "the window prints nothing, the secret least of all")
        with open(place_file) as f:
            kept = json.load(f)
        check(kept.get("x") == 120 and kept.get("y") == 64 and
              kept.get("width") == sized["width"], "the window's place and size are kept: %s"
              % kept)
        for line in w.other:
            print("  host said: " + line)

        # 50 MB free: the page's alert check posts, the user clicks the alert, and the widget
        # layer brought forward raises the window.
        low = dict(LAPTOP, bundle={"frameworks": ["Growl.framework"]},
                   notifications={"clickAfter": 0.5},
                   host={"vm": {"free": 12800, "active": 256000, "inactive": 0, "wired": 0}})
        machine = os.path.join(work, "low.json")
        with open(machine, "w") as f:
            json.dump(low, f)
        w = Window(shown, home, machine)
        w.named("notify", "the low-memory alert")
        w.named("notification", "the widget layer brought forward",
                name="com.apple.dashboard.awake")
        w.named("window-raised", "the window raised")
        check(True, "a click on an alert raises the window")
        w.until("document.querySelector('#view-memory.shown') !== null", True,
                "the click's view shown in the window")
        w.send({"close": True})
        w.named("core-released", "the core destroyed at close")
        check(w.ended() == 0, "the second window ends cleanly")

        # The page follows the desktop's dark or light preference, which the view takes from
        # GTK. On the described laptop of the browser tests, with every panel and its graph.
        machine = os.path.join(os.path.dirname(SOURCE_WIDGET), "tests", "browser", "laptop.json")
        for theme, scheme, panel in (("Adwaita:dark", "dark", "rgb(34, 40, 51)"),
                                     ("Adwaita", "light", "rgb(255, 255, 255)")):
            w = Window(dict(shown, GTK_THEME=theme), home, machine)
            w.named("core-created", "the page's core")
            seen = w.until("(function () { var v = document.querySelector('.view');"
                           " return v ? getComputedStyle(v).backgroundColor : null; })()",
                           panel, "the %s panels" % scheme)
            check(w.evaluate("matchMedia('(prefers-color-scheme: dark)').matches") ==
                  (scheme == "dark"), "with the GTK theme %s the page is %s (%s)" %
                  (theme, scheme, seen))
            w.until("document.querySelectorAll('.spark canvas').length >= 5", True,
                    "the history graphs drawn by the chart library in the web view")
            if SCREENSHOT:
                w.until("document.querySelectorAll('[data-field=\"process\"]').length > 0 &&"
                        " Number(document.querySelector('[data-field=\"processor-history\"]')"
                        ".dataset.points) >= 3", True, "the busiest processes and some history")
                w.send({"snapshot": SCREENSHOT if scheme == "dark" else
                        SCREENSHOT.replace(".png", "-light.png")})
                w.named("window-snapshot")
            w.send({"close": True})
            w.named("core-released", "the core destroyed at close")
            w.ended()
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
