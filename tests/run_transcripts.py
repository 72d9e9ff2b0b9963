#!/usr/bin/env python3
"""Runs repl transcripts against vardle-host and compares every output line.

A transcript (*.repl) holds:
  # machine: testdata/machines/NAME.json   the described machine (omit for the real one)
  # proc: testdata/linux/NAME/proc         the /proc root of the real machine's sources
  # data: testdata/desktop/NAME             the real machine's data folder (XDG_DATA_DIRS):
                                           desktop entries, icon and sound themes
  # sys: testdata/linux/NAME/sys           the /sys root of the real machine's sources
  # setup: mkdir REL | touch REL           prepared in the fresh home before the run
  # expect: exists REL | missing REL | dir REL | empty REL   checked in the home after the run
  # expect: same REL FIXTURE                the home's file holds the fixture's bytes
  > {request}                              a line sent to the repl
  < {json}                                 the next output line, compared as JSON
  << load                                  the events of the core's standard load (LOAD_EVENTS)
Every output line must be listed, in order. Other lines starting with # are comments.
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


# What the core writes while it loads on a machine without the installer or the notification
# module: kept here once, so that a new load step changes one list, not every transcript.
LOAD_EVENTS = [
    {"event": "log", "text": "vardleCore loaded (Version 1.96)"},
    {"event": "spawn", "tool": "disk-images", "started": True},
    {"event": "open", "path": "/Library/Widgets/vardle2.wdgt/Olvarin.app", "opened": False},
    {"event": "load-framework",
     "path": "/Library/Widgets/vardle2.wdgt/vardleCore.bundle/Contents/Frameworks/Growl.framework",
     "loaded": False},
    {"event": "log", "text": "Could not load Growl.framework for vardle2"},
    {"event": "power-connection", "open": 1},
    {"event": "publish", "key": "vardleCore"},
]


def environment(data=None, home=None):
    """The real machine's services, made the same wherever the tests run: no system bus, and
    with a data folder the desktop's applications, icons and sounds are only those it holds."""
    env = dict(os.environ)
    if data:
        env["XDG_DATA_DIRS"] = data
        env["XDG_DATA_HOME"] = os.path.join(home, ".local/share")
        env["GSETTINGS_BACKEND"] = "memory"
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-test-bus"
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-test-bus"
    env.pop("DISPLAY", None)
    return env


def placeholders(host, line, home=None, root=None):
    """The build folder's bundle path reads <bundle>, the run's home <home> and the source
    tree <source>, so transcripts hold no local paths."""
    bundle = os.path.join(os.path.dirname(os.path.abspath(host)), "bundle")
    line = line.replace(bundle, "<bundle>")
    if home:
        line = line.replace(home, "<home>")
    if root:
        line = line.replace(str(root), "<source>")
    return line


class Transcript:
    def __init__(self, path, root):
        self.lines = path.read_text().splitlines()
        self.requests, self.expected, self.setup, self.checks = [], [], [], []
        self.machine = self.proc_root = self.sys_root = self.data = None
        for n, line in enumerate(self.lines, 1):
            if line.startswith("# machine:"):
                self.machine = str(root / line.split(":", 1)[1].strip())
            elif line.startswith("# proc:"):
                self.proc_root = str(root / line.split(":", 1)[1].strip())
            elif line.startswith("# data:"):
                self.data = str(root / line.split(":", 1)[1].strip())
            elif line.startswith("# sys:"):
                self.sys_root = str(root / line.split(":", 1)[1].strip())
            elif line.startswith("# setup:"):
                self.setup.append(line.split(":", 1)[1].split(None, 1))
            elif line.startswith("# expect:"):
                self.checks.append(line.split(":", 1)[1].split(None, 1))
            elif line.startswith("> "):
                self.requests.append(line[2:])
            elif line.strip() == "<< load":
                self.expected.extend((n, e) for e in LOAD_EVENTS)
            elif line.startswith("< "):
                self.expected.append((n, json.loads(line[2:])))

    def prepare(self, home):
        for verb, rel in self.setup:
            target = pathlib.Path(home, rel)
            if verb == "mkdir":
                target.mkdir(parents=True, exist_ok=True)
            else:
                target.parent.mkdir(parents=True, exist_ok=True)
                target.touch()

    def command(self, host, home):
        cmd = [host, "repl", "--home", home]
        if self.machine:
            cmd += ["--machine", self.machine]
        if self.proc_root:
            cmd += ["--proc", self.proc_root]
        if self.sys_root:
            cmd += ["--sys", self.sys_root]
        return cmd


def run(host, path, root):
    t = Transcript(path, root)
    home = tempfile.mkdtemp(prefix="vardle-transcript-")
    try:
        t.prepare(home)
        proc = subprocess.run(t.command(host, home), input="\n".join(t.requests) + "\n",
                              capture_output=True, text=True, timeout=60,
                              env=environment(t.data, home))
        got = [placeholders(host, l, home, root) for l in proc.stdout.splitlines() if l.strip()]
        failures = []
        for i, (n, want) in enumerate(t.expected):
            if i >= len(got):
                failures.append(f"line {n}: missing output, wanted {json.dumps(want)}")
                break
            try:
                have = json.loads(got[i])
            except ValueError:
                failures.append(f"line {n}: output is not JSON: {got[i]}")
                break
            if have != want:
                failures.append(f"line {n}:\n  wanted {json.dumps(want)}\n  got    {got[i]}")
                break
        if not failures and len(got) > len(t.expected):
            failures.append("unexpected output:\n  " + "\n  ".join(got[len(t.expected):]))
        for verb, rel in t.checks:
            if verb == "same":
                rel, fixture = rel.rsplit(" ", 1)
                p = pathlib.Path(home, rel)
                if not p.is_file() or p.read_bytes() != pathlib.Path(root, fixture).read_bytes():
                    failures.append(f"home: {rel} does not hold {fixture}")
                continue
            p = pathlib.Path(home, rel)
            ok = {"exists": p.exists(), "missing": not p.exists() and not p.is_symlink(),
                  "dir": p.is_dir(), "empty": p.is_dir() and not any(p.iterdir())}[verb]
            if not ok:
                failures.append(f"home: {rel} is not {verb}")
        if proc.returncode != 0:
            failures.append(f"exit status {proc.returncode}: {proc.stderr}")
        return failures
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    host, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    root = folder.resolve().parent.parent
    failed = 0
    for path in sorted(folder.glob("*.repl")):
        failures = run(host, path, root)
        print(("FAIL " if failures else "ok   ") + path.name)
        for f in failures:
            print("  " + f)
        failed += bool(failures)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
