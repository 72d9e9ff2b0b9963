#!/usr/bin/env python3
"""Olvarin on a described root, against a mock polkit authority on a private bus, with its
window on Xvfb.

installer_app_test.py OLVARIN EXTENSIONS_DIR VARDLE_HOST [SCREENSHOT]

The root holds the installed driver, the loader (a script that notes each run), hwmon names
for "loaded" and a stand-in pkexec that notes its arguments and exits with a chosen status.
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from serve_page import open_page  # noqa: E402

OLVARIN = os.path.abspath(sys.argv[1])
EXTENSIONS = sys.argv[2]
HOST = os.path.abspath(sys.argv[3])
SCREENSHOT = sys.argv[4] if len(sys.argv) > 4 else None
ACTION = "org.vardle.olvarin.install"
POLKIT = ["-d", "org.freedesktop.PolicyKit1", "-o", "/org/freedesktop/PolicyKit1/Authority"]


def wait_for(predicate, what, timeout=60):
    """Polls until predicate holds; the bound is generous, for a busy machine, and only
    turns a hang into a failure."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class Lines:
    """What a program writes to a pipe, gathered by a thread as it comes, so a test can wait
    for a line instead of guessing how long the program takes to write it."""

    def __init__(self, stream):
        self._queue = queue.Queue()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()
        self.seen = []

    def _read(self, stream):
        for line in stream:
            self._queue.put(line)

    def text(self):
        while not self._queue.empty():
            self.seen.append(self._queue.get())
        return "".join(self.seen)

    def finish(self):
        self._thread.join(timeout=30)
        return self.text()


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def plist(revision):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
            "<key>SWVersionRevision</key><integer>%d</integer></dict></plist>\n" % revision)


class Root:
    def __init__(self, installed=None, set_user_id=True, loaded=False, pkexec_status=0):
        self.path = tempfile.mkdtemp(prefix="olvarin-root-")
        ext = self.path + EXTENSIONS
        if installed is not None:
            write(ext + "/Sundrel.kext/Contents/Info.plist", plist(installed))
        write(ext + "/Mavrel", '#!/bin/sh\necho ran >> "%s/loader.ran"\n' % self.path,
              0o4755 if set_user_id else 0o755)
        if loaded:
            write(self.path + "/sys/class/hwmon/hwmon0/name", "coretemp\n")
        write(self.path + "/usr/bin/pkexec",
              '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/pkexec.args"\nexit %d\n'
              % (self.path, pkexec_status), 0o755)

    def loader_runs(self):
        try:
            with open(self.path + "/loader.ran") as f:
                return len(f.readlines())
        except FileNotFoundError:
            return 0

    def pkexec_args(self):
        try:
            with open(self.path + "/pkexec.args") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return None

    def remove(self):
        shutil.rmtree(self.path)


def main():
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], stdout=subprocess.PIPE, text=True)
    display = ":" + xvfb.stdout.readline().strip()
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    base.update(DBUS_SYSTEM_BUS_ADDRESS=address, DBUS_SESSION_BUS_ADDRESS=address,
                GSK_RENDERER="cairo", GDK_BACKEND="x11", GTK_A11Y="none")
    headless = dict(base)
    shown = dict(base, DISPLAY=display)
    mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                             "polkitd"], env=base, stdout=subprocess.DEVNULL)
    monitor = subprocess.Popen(["dbus-monitor", "--address", address,
                                "type='signal',interface='org.vardle.WidgetLayer'"],
                               env=base, stdout=subprocess.PIPE, text=True)
    signals = Lines(monitor.stdout)

    def polkit(method, *args):
        subprocess.run(["gdbus", "call", "--system", *POLKIT, "-m",
                        "org.freedesktop.DBus.Mock." + method, *args], env=base, check=True,
                       capture_output=True, timeout=10)

    def olvarin(root, env, *args):
        started = time.monotonic()
        run = subprocess.run([OLVARIN, "--root", root.path, *args], env=env, text=True,
                             capture_output=True, timeout=60)
        return run, time.monotonic() - started

    try:
        wait_for(lambda: subprocess.run(["gdbus", "introspect", "--system", *POLKIT], env=base,
                                        capture_output=True).returncode == 0, "the mock")

        root = Root(installed=5, loaded=True)
        run, took = olvarin(root, headless)
        check(run.returncode == 0 and run.stderr == "" and root.loader_runs() == 0 and
              root.pkexec_args() is None, "current and loaded: quits at once, without display")
        root.remove()

        root = Root(installed=6, loaded=True)
        run, _ = olvarin(root, headless)
        check(run.returncode == 0 and run.stderr == "", "a newer installed copy stays")
        root.remove()

        root = Root(installed=5, loaded=False)
        run, _ = olvarin(root, headless)
        check(run.returncode == 0 and root.loader_runs() == 1 and root.pkexec_args() is None,
              "current but not loaded: the loader runs, no window, no authorisation")
        root.remove()

        root = Root(installed=4, loaded=True)
        run, _ = olvarin(root, headless)
        check(run.returncode == 1 and len(run.stderr.splitlines()) == 1,
              "must ask but no display: one line on standard error")
        root.remove()

        root = Root(installed=5, set_user_id=False, loaded=True)
        run, _ = olvarin(root, shown, "--click", "cancel")
        check(run.returncode == 0 and root.pkexec_args() is None and root.loader_runs() == 0,
              "loader without its bit: the window shows; Cancel quits without a change")
        root.remove()

        root = Root()
        run, _ = olvarin(root, shown, "--click", "install")
        check(run.returncode == 0 and root.pkexec_args() is None and root.loader_runs() == 0,
              "Install, the authority refuses: nothing runs")
        root.remove()

        polkit("SetAllowed", "['%s']" % ACTION)
        root = Root()
        run, _ = olvarin(root, shown, "--click", "install")
        args = root.pkexec_args()
        check(run.returncode == 0 and args is not None and len(args) == 2 and
              args[0].endswith("/libexec/vardle/olvarin-helper") and
              os.path.isabs(args[0]) and args[1] == "install",
              "Install, granted: the helper through pkexec with its fixed arguments")
        check(root.loader_runs() == 1, "then the loader runs")
        root.remove()

        root = Root(pkexec_status=126)
        run, _ = olvarin(root, shown, "--click", "install")
        check(run.returncode == 0 and root.pkexec_args() is not None and root.loader_runs() == 0,
              "pkexec refuses (126): quits without loading")
        root.remove()

        root = Root(pkexec_status=1)
        run, _ = olvarin(root, shown, "--click", "install")
        check(run.returncode == 0 and "installation failed" in run.stderr and
              root.loader_runs() == 1, "a tool of the helper fails: said on standard error")
        root.remove()

        # The user closes the password dialog: polkit answers "dismissed".
        polkit("AddMethod", "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization",
               "(sa{sv})sa{ss}us", "(bba{ss})",
               "ret = (False, False, {'polkit.dismissed': 'true'})")
        root = Root()
        run, _ = olvarin(root, shown, "--click", "install")
        check(run.returncode == 0 and root.pkexec_args() is None and root.loader_runs() == 0 and
              "refused" not in run.stderr, "Install, the dialog cancelled: nothing runs, quietly")
        root.remove()

        # Until the policy file is installed, polkit does not know the action: pkexec's own
        # question is the authorisation.
        polkit("AddMethod", "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization",
               "(sa{sv})sa{ss}us", "(bba{ss})",
               "raise dbus.exceptions.DBusException('Action %s is not registered' % args[1], "
               "name='org.freedesktop.PolicyKit1.Error.Failed')")
        root = Root()
        run, _ = olvarin(root, shown, "--click", "install")
        check(run.returncode == 0 and root.pkexec_args() is not None and root.loader_runs() == 1,
              "action not registered: pkexec asks, and grants")
        root.remove()
        root = Root(pkexec_status=127)
        run, _ = olvarin(root, shown, "--click", "install")
        check(run.returncode == 0 and root.pkexec_args() is not None and root.loader_runs() == 0,
              "action not registered: pkexec finds nobody to ask (127), nothing loads")
        root.remove()

        root = Root()
        shot = SCREENSHOT or os.path.join(root.path, "window.png")
        run, _ = olvarin(root, shown, "--screenshot", shot)
        with open(shot, "rb") as f:
            check(run.returncode == 0 and f.read(8) == b"\x89PNG\r\n\x1a\n",
                  "the window shows and is saved as a picture")
        root.remove()

        dismissed = 'string "com.apple.dashboard.dismiss"'
        wait_for(lambda: signals.text().count(dismissed) >= 5, "five dismissals on the bus")
        check(signals.text().count(dismissed) >= 5,
              "each shown window first dismisses the widget layer over the session bus")

        # Opened by the core at load: the workspace starts Olvarin.app beside the bundle. Here
        # that folder's program hands the real one a root where the driver is current and
        # loaded, and notes how it ended.
        root = Root(installed=5, loaded=True)
        beside = tempfile.mkdtemp(prefix="olvarin-beside-")
        real_bundle = os.path.join(os.path.dirname(os.path.dirname(OLVARIN)),
                                   "vardleCore.bundle")
        os.symlink(real_bundle, beside + "/vardleCore.bundle")
        write(beside + "/Olvarin.app/Olvarin",
              '#!/bin/sh\n"%s" --root "%s" 2>"%s/stderr"\necho $? > "%s/status"\n'
              % (OLVARIN, root.path, root.path, root.path), 0o755)
        # Serve starts it when a page makes its core (call, repl and metrics only record it).
        served = subprocess.Popen([HOST, "serve", "--bundle", beside + "/vardleCore.bundle",
                                   "--widget", beside, "--home", beside], env=headless,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        open_page(served.stdout.readline().strip())
        # No window and no question: it ends by itself (a window left open would never end).
        wait_for(lambda: os.path.exists(root.path + "/status"), "the installer's end")
        served.terminate()
        served.wait(timeout=30)
        with open(root.path + "/status") as f, open(root.path + "/stderr") as e:
            check(f.read().strip() == "0" and e.read() == "" and root.loader_runs() == 0,
                  "opened by the core on a machine with the current driver loaded: quits at once")
        shutil.rmtree(beside)
        root.remove()

        # The host hears the installer's notification and hands it to the widget layer; the
        # same signal from anyone else is not the installer's.
        folder = tempfile.mkdtemp(prefix="olvarin-host-")
        host = subprocess.Popen([HOST, "serve", "--widget", folder, "--home", folder,
                                 "--verbose"],
                                env=headless, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
        host.stdout.readline()
        errors = Lines(host.stderr)
        subprocess.run(["gdbus", "emit", "--session", "-o", "/org/vardle/WidgetLayer", "-s",
                        "org.vardle.WidgetLayer.Notification", "'com.apple.dashboard.dismiss'"],
                       env=base, timeout=10, check=True)
        root = Root()
        olvarin(root, shown, "--click", "cancel")
        root.remove()
        # The bus delivers the other sender's signal before the installer's, which came later:
        # once the installer's is passed on, the other one has been heard and dropped.
        dismissal = '"event":"notification","name":"com.apple.dashboard.dismiss"'
        wait_for(lambda: dismissal in errors.text(), "the host's notification event")
        host.terminate()
        host.wait(timeout=30)
        shutil.rmtree(folder)
        check(errors.finish().count(dismissal) == 1,
              "the host passes the installer's dismissal to the widget layer, once")
    finally:
        for p in (monitor, mock, xvfb, bus):
            if p.poll() is None:
                p.terminate()
            p.wait()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
