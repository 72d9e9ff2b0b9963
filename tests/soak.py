#!/usr/bin/env python3
"""Soak: many calls through `vardle-host repl` on the real machine, bounded in time, with
neither memory nor descriptors growing and, under the sanitizer build, no leak at exit.

  soak.py HOST [CALLS]

The calls cycle through the processor and memory panels, the processor count, every
processor's shares, odd requests, and now and then a process list (with the main loop run
until it has been delivered). The resident size is
taken once the first fifth has run (allocators and caches settled) and again at the end;
it may not grow by more than 4 MiB, nor the open descriptors by any.
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

REQUESTS = [
    {"call": "updateProcessor_", "args": [0]},
    {"call": "updateMemory_", "args": [True]},
    {"call": "updateMemory_", "args": [False]},
    {"call": "getProcessorCount"},
    {"call": "getAllProcessorsUsage"},
    {"call": "updateProcessor_", "args": ["not a number"]},
    {"call": "noSuchOperation"},
]
LIST = {"call": "askForProcessesListWithSort_", "args": ["r"]}
ADVANCE = {"advance": 0.7}
BOUND_SECONDS = 400
GROWTH_BYTES = 4 << 20


def resident(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def main():
    host = sys.argv[1]
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    env = dict(os.environ)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-soak-bus"
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/vardle-soak-bus"
    env.pop("DISPLAY", None)
    # The sanitizer keeps freed memory aside for a while; a small quarantine keeps that from
    # reading as growth.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "detect_leaks=1") + ":quarantine_size_mb=8"
    lines = []
    for i in range(calls):
        # A process list now and then, with the main loop run until it has been delivered.
        request = LIST if i % 20000 == 10000 else ADVANCE if i % 20000 == 10001 else \
            REQUESTS[i % len(REQUESTS)]
        lines.append(json.dumps(request) + "\n")
    with tempfile.TemporaryDirectory(prefix="vardle-soak-") as home:
        start = time.monotonic()
        proc = subprocess.Popen([host, "repl", "--home", home], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env)

        # Written from a thread of its own, and the input kept open until the end has been
        # measured: the host stays up with everything it holds.
        def write():
            for line in lines:
                proc.stdin.write(line)
            proc.stdin.flush()

        writer = threading.Thread(target=write, daemon=True)
        writer.start()
        answers = delivered = 0
        asked = sum(1 for line in lines if "askForProcessesListWithSort_" in line)
        settled = end = None
        for line in proc.stdout:
            if "takeProcessesList" in line and line.startswith('{"event"'):
                delivered += 1
            if line.startswith(('{"result"', '{"error"', '{"ok"')):
                answers += 1
                if answers == calls // 5:
                    settled = (resident(proc.pid), descriptors(proc.pid))
                # A list still on its way holds the tool's pipe: the end is measured once
                # every list asked for has come, the main loop run on until then.
                if answers >= calls and delivered < asked:
                    writer.join()
                    proc.stdin.write(json.dumps(ADVANCE) + "\n")
                    proc.stdin.flush()
                elif answers >= calls:
                    end = (resident(proc.pid), descriptors(proc.pid))
                    break
            if time.monotonic() - start > BOUND_SECONDS:
                proc.kill()
                sys.exit(f"soak: {answers} of {calls} answers within {BOUND_SECONDS} s")
        proc.stdin.close()
        rest = proc.stdout.read()
        proc.wait(timeout=60)
        stderr = proc.stderr.read()
    elapsed = time.monotonic() - start
    if answers < calls:
        sys.exit(f"soak: {answers} answers for {calls} calls\n{stderr}")
    if proc.returncode != 0:
        sys.exit(f"soak: exit status {proc.returncode}\n{stderr}")
    growth = end[0] - settled[0]
    print(f"soak: {calls} calls in {elapsed:.1f} s; resident {settled[0] >> 10} KiB after a "
          f"fifth, {end[0] >> 10} KiB at the end; descriptors {settled[1]} -> {end[1]}")
    if growth > GROWTH_BYTES:
        sys.exit(f"soak: resident size grew by {growth >> 10} KiB")
    if end[1] > settled[1]:
        sys.exit(f"soak: descriptors grew from {settled[1]} to {end[1]}")


if __name__ == "__main__":
    main()
