#!/usr/bin/env python3
"""vardle-host's command line and what each mode starts, on the real machine.

host_modes_test.py VARDLE_HOST

- the help: every mode, exit 0; an unknown mode or option: the help on standard error, exit 2;
  the manual page comes from the same table and reads as roff;
- call and metrics start no application (the installer the core opens at every load is an
  event), where serve starts it; serve keeps the terminal quiet.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from serve_page import open_page  # noqa: E402

HOST = os.path.abspath(sys.argv[1])
MODES = ["call", "repl", "serve", "window", "metrics"]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def wait_for(predicate, what, seconds=60):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if predicate():
            return True
        time.sleep(0.05)
    check(False, "timed out waiting for " + what)
    return False


def run(*args, env=None):
    return subprocess.run([HOST, *args], capture_output=True, text=True, timeout=120, env=env)


def help_and_manual_page():
    everything = run("--help")
    check(everything.returncode == 0 and all(m in everything.stdout for m in MODES),
          "--help lists every mode and exits 0")
    options = set(re.findall(r"--[a-z][a-z-]+", everything.stdout))
    check({"--machine", "--verbose", "--hold-clock", "--listen", "--control"} <= options,
          "--help lists the modes' options")
    serve = run("serve", "--help")
    check(serve.returncode == 0 and "--hold-clock" in serve.stdout and
          "--listen" not in serve.stdout, "serve --help shows serve's options alone")
    for args, why in ((["frobnicate"], "unknown mode frobnicate"),
                      (["serve", "--frobnicate"], "unknown option --frobnicate"),
                      (["repl", "--port", "1"], "unknown option --port")):
        r = run(*args)
        check(r.returncode == 2 and why in r.stderr and "usage: vardle-host" in r.stderr and
              r.stdout == "", " ".join(args) + ": the help on standard error, exit 2")
    page = run("--manpage")
    check(page.returncode == 0 and page.stdout.startswith(".TH VARDLE\\-HOST 1"),
          "--manpage prints a roff page")
    roff_options = set(o.replace("\\-", "-") for o in re.findall(r"(?:\\-){2}[a-z](?:[a-z]|\\-)+",
                                                                 page.stdout))
    check(options <= roff_options, "the manual page names every option of the help")
    if shutil.which("groff"):
        shown = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=page.stdout,
                               capture_output=True, text=True, timeout=60)
        check(shown.returncode == 0 and shown.stderr == "", "groff reads the page without a warning")


def installer_started_only_where_a_user_is():
    work = tempfile.mkdtemp(prefix="vardle-modes-")
    try:
        home = os.path.join(work, "home")
        marks = os.path.join(work, "marks")
        os.makedirs(home)
        os.makedirs(marks)
        # The plug-in beside a stand-in installer that notes which mode started it.
        bundle = os.path.join(os.path.dirname(HOST), "bundle", "vardleCore.bundle")
        os.symlink(bundle, os.path.join(work, "vardleCore.bundle"))
        os.makedirs(os.path.join(work, "Olvarin.app"))
        program = os.path.join(work, "Olvarin.app", "Olvarin")
        with open(program, "w") as f:
            f.write('#!/bin/sh\n: > "%s/$VARDLE_TEST_MODE"\n' % marks)
        os.chmod(program, 0o755)
        base = dict(os.environ)
        base.pop("DISPLAY", None)
        base.pop("WAYLAND_DISPLAY", None)
        base["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-test-bus"
        base["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-test-bus"
        common = ["--bundle", os.path.join(work, "vardleCore.bundle"), "--home", home]
        installer = os.path.join(work, "Olvarin.app")

        def recorded(stderr):
            for line in stderr.splitlines():
                if line.startswith("{"):
                    e = json.loads(line)
                    if e.get("event") == "open" and e.get("path") == installer:
                        return e.get("opened") is False and "why" in e
            return False

        call = run("call", *common, "getProcessorCount", env=dict(base, VARDLE_TEST_MODE="call"))
        check(call.returncode == 0 and recorded(call.stderr),
              "call records the installer's opening as an event")

        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        metrics = subprocess.Popen([HOST, "metrics", *common, "--listen", "127.0.0.1:%d" % port],
                                   env=dict(base, VARDLE_TEST_MODE="metrics"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        check(metrics.stdout.readline().startswith("http://127.0.0.1:"), "metrics serves")
        metrics.terminate()
        _, stderr = metrics.communicate(timeout=60)
        check(recorded(stderr), "metrics records the installer's opening as an event")

        widget = os.path.join(work, "widget")
        os.makedirs(widget)
        serve = subprocess.Popen([HOST, "serve", *common, "--widget", widget],
                                 env=dict(base, VARDLE_TEST_MODE="serve"),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            address = serve.stdout.readline().strip()
            check("page" in open_page(address), "serve makes a core for an opened page")
            # Serve really starts it: once its mark is there, the others' would be too.
            wait_for(lambda: os.path.exists(os.path.join(marks, "serve")), "serve's installer")
            check(sorted(os.listdir(marks)) == ["serve"],
                  "only serve started the installer: call and metrics started none")
        finally:
            serve.terminate()
            _, stderr = serve.communicate(timeout=60)
        lines = [l for l in stderr.splitlines() if l]
        check(not any(l.startswith("{") for l in lines), "serve writes no event lines: " +
              repr(lines[:3]))
        check(sum("power service" in l for l in lines) == 1,
              "serve says once, in words, that the power service is missing")

        held = run("serve", *common, "--widget", widget, "--hold-clock", env=base)
        check(held.returncode == 2 and "--hold-clock" in held.stderr,
              "--hold-clock on the real machine is refused with a reason")
    finally:
        shutil.rmtree(work)


help_and_manual_page()
installer_started_only_where_a_user_is()
if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
