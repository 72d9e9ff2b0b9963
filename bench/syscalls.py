#!/usr/bin/env python3
"""System calls per panel refresh on this machine: build/<preset>/refreshes run under
`strace -f` (every thread counted), the calls between its begin and end marks divided by the
refreshes between them. Processes it starts (the installer the core opens, once, at its start)
are left out by their exec (the benchmark's own, the first, aside). Prints a markdown table; a clone, fork or directory read in a
steady refresh is named in its last column.

    syscalls.py REFRESHES_BINARY [N]
"""
import re
import subprocess
import sys
import tempfile
from collections import Counter

PANELS = ["processor", "memory", "storage", "network", "battery", "sensors"]
# The battery keeps its answer 200 ms (one refresh asks three times): its refreshes are
# paced past that, and fewer.
PAUSE_MS = {"battery": 210}
# Calls that start a thread or a process, or read a folder.
FLAGGED = {"clone", "clone3", "fork", "vfork", "execve", "getdents", "getdents64"}
LINE = re.compile(r"^(\d+)\s+(?:<\.\.\. (\w+) resumed>|(\w+)\()")


def per_refresh(binary, panel, n):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        subprocess.run(["strace", "-f", "-o", out.name, binary, panel, str(n),
                        str(PAUSE_MS.get(panel, 0))],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lines = out.read().splitlines()
    first = LINE.match(lines[0]).group(1) if lines and LINE.match(lines[0]) else None
    execs = {m.group(1) for line in lines
             if (m := LINE.match(line)) and m.group(3) == "execve" and m.group(1) != first}
    calls, counting = Counter(), False
    for line in lines:
        if "refreshes: begin" in line:
            counting = True
            continue
        if "refreshes: end" in line:
            break
        m = LINE.match(line)
        # A call split by another thread's is counted once, where it began.
        if not counting or not m or m.group(2) or m.group(1) in execs:
            continue
        if m.group(3) != "clock_nanosleep":  # the pause's own
            calls[m.group(3)] += 1
    return {k: v / n for k, v in calls.items()}


def main():
    binary = sys.argv[1]
    many = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    print(f"System calls per refresh on this machine ({many} refreshes, the battery's "
          f"{many // 10} at 210 ms apart; strace -f, every thread).\n")
    print("| panel | calls a refresh | of which | thread, process or folder read |")
    print("|---|---|---|---|")
    for panel in PANELS:
        per = per_refresh(binary, panel, many // 10 if panel in PAUSE_MS else many)
        total = sum(per.values())
        parts = ", ".join(f"{k} {v:.2g}" for k, v in sorted(per.items(), key=lambda kv: -kv[1]))
        flagged = ", ".join(f"{k} {per[k]:.2g}" for k in sorted(FLAGGED & set(per))) or "none"
        print(f"| {panel} | {total:.1f} | {parts} | {flagged} |")


if __name__ == "__main__":
    main()
