#!/usr/bin/env python3
"""Runs repl transcripts against vardle-host and compares every output line.

A transcript (*.repl) holds:
  # machine: testdata/machines/NAME.json   the described machine (omit for the real one)
  # setup: mkdir REL | touch REL           prepared in the fresh home before the run
  # expect: exists REL | missing REL | dir REL   checked in the home after the run
  > {request}                              a line sent to the repl
  < {json}                                 the next output line, compared as JSON
Every output line must be listed, in order. Other lines starting with # are comments.
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def environment():
    """The real machine's services, made the same wherever the tests run: no system bus."""
    env = dict(os.environ)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-test-bus"
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-test-bus"
    env.pop("DISPLAY", None)
    return env


def placeholders(host, line):
    """The build folder's bundle path reads <bundle>, so transcripts hold no local paths."""
    bundle = os.path.join(os.path.dirname(os.path.abspath(host)), "bundle")
    return line.replace(bundle, "<bundle>")


def run(host, path, root):
    requests, expected, setup, checks, machine, proc_root = [], [], [], [], None, None
    for n, line in enumerate(path.read_text().splitlines(), 1):
        if line.startswith("# machine:"):
            machine = str(root / line.split(":", 1)[1].strip())
        elif line.startswith("# proc:"):
            proc_root = str(root / line.split(":", 1)[1].strip())
        elif line.startswith("# setup:"):
            setup.append(line.split(":", 1)[1].split(None, 1))
        elif line.startswith("# expect:"):
            checks.append(line.split(":", 1)[1].split(None, 1))
        elif line.startswith("> "):
            requests.append(line[2:])
        elif line.startswith("< "):
            expected.append((n, json.loads(line[2:])))
    home = tempfile.mkdtemp(prefix="vardle-transcript-")
    try:
        for verb, rel in setup:
            target = pathlib.Path(home, rel)
            if verb == "mkdir":
                target.mkdir(parents=True, exist_ok=True)
            else:
                target.parent.mkdir(parents=True, exist_ok=True)
                target.touch()
        cmd = [host, "repl", "--home", home] + (["--machine", machine] if machine else [])
        if proc_root:
            cmd += ["--proc", proc_root]
        proc = subprocess.run(cmd, input="\n".join(requests) + "\n", capture_output=True,
                              text=True, timeout=60, env=environment())
        got = [placeholders(host, l) for l in proc.stdout.splitlines() if l.strip()]
        failures = []
        for i, (n, want) in enumerate(expected):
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
        if not failures and len(got) > len(expected):
            failures.append("unexpected output:\n  " + "\n  ".join(got[len(expected):]))
        for verb, rel in checks:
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
