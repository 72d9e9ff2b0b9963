#!/usr/bin/env python3
"""Writes a transcript from its requests: record_transcript.py HOST FILE.repl

Keeps the file's # lines and > requests and fills in the < lines with what the host answers
now. Read the result before committing it: it records what the code does, right or wrong.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from run_transcripts import Transcript, environment, placeholders  # noqa: E402

host, path = sys.argv[1], pathlib.Path(sys.argv[2])
root = path.resolve().parent.parent.parent
transcript = Transcript(path, root)
home = tempfile.mkdtemp(prefix="vardle-record-")
transcript.prepare(home)
proc = subprocess.Popen(transcript.command(host, home), stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, text=True,
                        env=environment(transcript.data, home))


def read_answer():
    """The lines up to and including the next answer (a line that is not an event)."""
    out = []
    while True:
        line = proc.stdout.readline()
        if not line:
            return out
        out.append(placeholders(host, line.rstrip("\n"), home, root))
        if not line.startswith('{"event"'):
            return out


out = []
for l in transcript.lines:
    if l.startswith("# ") or l == "#":
        out.append(l)
    elif l.startswith("> "):
        out.append(l)
        proc.stdin.write(l[2:] + "\n")
        proc.stdin.flush()
        out += ["< " + a for a in read_answer()]
proc.stdin.close()
out += ["< " + placeholders(host, l.rstrip("\n"), home, root) for l in proc.stdout if l.strip()]
proc.wait()
shutil.rmtree(home, ignore_errors=True)
path.write_text("\n".join(out) + "\n")
