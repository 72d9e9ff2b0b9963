#!/usr/bin/env python3
"""Writes a transcript from its requests: record_transcript.py HOST FILE.repl

Keeps the file's # lines and > requests and fills in the < lines with what the host answers
now. Read the result before committing it: it records what the code does, right or wrong.
"""
import pathlib
import subprocess
import sys
import tempfile

host, path = sys.argv[1], pathlib.Path(sys.argv[2])
lines = path.read_text().splitlines()
root = path.resolve().parent.parent.parent
machine = next((l.split(":", 1)[1].strip() for l in lines if l.startswith("# machine:")), None)
home = tempfile.mkdtemp(prefix="vardle-record-")
for l in lines:
    if l.startswith("# setup:"):
        verb, rel = l.split(":", 1)[1].split(None, 1)
        p = pathlib.Path(home, rel)
        if verb == "mkdir":
            p.mkdir(parents=True, exist_ok=True)
        else:
            p.parent.mkdir(parents=True, exist_ok=True)
            p.touch()
proc_root = next((l.split(":", 1)[1].strip() for l in lines if l.startswith("# proc:")), None)
cmd = [host, "repl", "--home", home] + (["--machine", str(root / machine)] if machine else [])
if proc_root:
    cmd += ["--proc", str(root / proc_root)]
sys.path.insert(0, str(pathlib.Path(__file__).parent))
from run_transcripts import environment, placeholders  # noqa: E402
proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                        env=environment())


def read_answer():
    out = []
    while True:
        line = proc.stdout.readline()
        if not line:
            return out
        out.append(placeholders(host, line.rstrip("\n")))
        if not line.startswith('{"event"'):
            return out


out = []
for l in lines:
    if l.startswith("# ") or l == "#":
        out.append(l)
    elif l.startswith("> "):
        out.append(l)
        proc.stdin.write(l[2:] + "\n")
        proc.stdin.flush()
        out += ["< " + a for a in read_answer()]
proc.stdin.close()
out += ["< " + placeholders(host, l.rstrip("\n")) for l in proc.stdout if l.strip()]
proc.wait()
path.write_text("\n".join(out) + "\n")
