#!/usr/bin/env python3
"""One scrape's processor time: vardle-host metrics beside Debian's node_exporter, both on
loopback on the real machine, node_exporter with the collectors that give what ours gives
alone (cpu, meminfo, loadavg, filesystem, netdev, hwmon, power supply). Each is scraped N
times one after another; the figure is the server's own user and system time (from
/proc/PID/stat) over those scrapes, divided by N, in microseconds; the median of the rounds.

metrics_bench.py VARDLE_HOST [SCRAPES] [ROUNDS]  ->  one JSON object on standard output
"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import time
import urllib.request

HOST = sys.argv[1]
SCRAPES = int(sys.argv[2]) if len(sys.argv) > 2 else 200
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
TICK = os.sysconf("SC_CLK_TCK")
COLLECTORS = ["cpu", "meminfo", "loadavg", "filesystem", "netdev", "hwmon", "powersupplyclass"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def scrape(url):
    with urllib.request.urlopen(urllib.request.Request(url, headers={"Accept": "text/plain"}),
                                timeout=10) as answer:
        return len(answer.read())


def measure(command, url):
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while True:
            try:
                size = scrape(url)
                break
            except OSError:
                if time.monotonic() > deadline or proc.poll() is not None:
                    raise
                time.sleep(0.05)
        rounds = []
        for _ in range(ROUNDS):
            before = cpu_seconds(proc.pid)
            for _ in range(SCRAPES):
                scrape(url)
            rounds.append((cpu_seconds(proc.pid) - before) / SCRAPES * 1e6)
        return {"microseconds": statistics.median(rounds), "rounds": rounds, "bytes": size}
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def main():
    result = {"scrapes": SCRAPES}
    port = free_port()
    result["vardle"] = measure([HOST, "metrics", "--listen", f"127.0.0.1:{port}"],
                               f"http://127.0.0.1:{port}/metrics")
    exporter = shutil.which("prometheus-node-exporter")
    if exporter:
        port = free_port()
        result["node_exporter"] = measure(
            [exporter, f"--web.listen-address=127.0.0.1:{port}", "--collector.disable-defaults"]
            + [f"--collector.{c}" for c in COLLECTORS], f"http://127.0.0.1:{port}/metrics")
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()
