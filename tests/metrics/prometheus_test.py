#!/usr/bin/env python3
"""vardle-host metrics scraped by Debian's Prometheus on loopback, the series read back through
its query API: the memory total agrees with /proc/meminfo, and on a /proc tree whose first
processor's ticks are all user ticks, that processor's user share is 1 and the other's 0.

prometheus_test.py VARDLE_HOST PROMETHEUS PROMTOOL
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dbus"))
from harness import Checks, settles  # noqa: E402

HOST, PROMETHEUS, PROMTOOL = sys.argv[1:4]
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url, headers=None):
    request = urllib.request.Request(url, headers=headers or {})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def query(port, expression):
    url = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode(
        {"query": expression})
    try:
        answer = json.loads(get(url))
    except OSError:
        return []
    return answer.get("data", {}).get("result", [])


class BusyTree:
    """A /proc tree of two processors whose first one spends every tick in user mode: its
    stat file is rewritten with more user ticks every tenth of a second, so each scrape that
    follows a rewrite finds that processor fully busy, however busy this machine is."""

    def __init__(self, root):
        self.root = root
        os.makedirs(os.path.join(root, "proc"))
        os.makedirs(os.path.join(root, "sys/devices/system/cpu"))
        with open(os.path.join(root, "sys/devices/system/cpu/online"), "w") as f:
            f.write("0-1\n")
        self.user = 1000
        self.write()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def write(self):
        text = ("cpu  %d 0 100 2000\ncpu0 %d 0 50 0 0 0 0 0 0 0\n"
                "cpu1 0 0 50 2000 0 0 0 0 0 0\nbtime 1797620005\n" % (self.user, self.user))
        path = os.path.join(self.root, "proc/stat")
        with open(path + ".new", "w") as f:
            f.write(text)
        os.replace(path + ".new", path)

    def run(self):
        while not self.stop.wait(0.1):
            self.user += 10
            self.write()

    def close(self):
        self.stop.set()
        self.thread.join(timeout=30)


def main():
    check = Checks()

    work = tempfile.mkdtemp(prefix="vardle-prometheus-")
    metrics_port, prometheus_port = free_port(), free_port()
    endpoint = subprocess.Popen([HOST, "metrics", "--listen", f"127.0.0.1:{metrics_port}"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    prometheus = busy_endpoint = tree = None
    try:
        address = endpoint.stdout.readline().strip()
        check(address == f"http://127.0.0.1:{metrics_port}/metrics", "prints its address")
        # promtool reads the 0.0.4 text format; the OpenMetrics answer is the one Prometheus
        # itself asks for and reads below.
        text = get(address, {"Accept": "text/plain"})
        checked = subprocess.run([PROMTOOL, "check", "metrics"], input=text, text=True,
                                 capture_output=True)
        check(checked.returncode == 0, "promtool accepts the output"
              + (": " + checked.stdout + checked.stderr if checked.returncode else ""))
        open_metrics = get(address, {"Accept": "application/openmetrics-text; version=1.0.0"})
        check(open_metrics.endswith("# EOF\n"), "OpenMetrics when asked for it")

        # A described laptop: battery, sensors and network series too.
        laptop_port = free_port()
        laptop = subprocess.Popen([HOST, "metrics", "--listen", f"127.0.0.1:{laptop_port}",
                                   "--machine", os.path.join(SOURCE, "tests/browser/laptop.json")],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            text = get(laptop.stdout.readline().strip(), {"Accept": "text/plain"})
        finally:
            laptop.terminate()
            laptop.wait(timeout=10)
        checked = subprocess.run([PROMTOOL, "check", "metrics"], input=text, text=True,
                                 capture_output=True)
        check(checked.returncode == 0 and "vardle_battery_charge_ratio 0.8" in text
              and "vardle_network_received_bytes_total" in text,
              "promtool accepts a described machine's output")

        # The same endpoint on a tree whose first processor is busy by construction.
        tree = BusyTree(os.path.join(work, "tree"))
        busy_port = free_port()
        busy_endpoint = subprocess.Popen(
            [HOST, "metrics", "--listen", f"127.0.0.1:{busy_port}",
             "--proc", os.path.join(tree.root, "proc"), "--sys", os.path.join(tree.root, "sys")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        busy_endpoint.stdout.readline()

        config = os.path.join(work, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                    "scrape_configs:\n  - job_name: vardle\n    static_configs:\n"
                    f"      - targets: ['127.0.0.1:{metrics_port}']\n"
                    "  - job_name: busy\n    static_configs:\n"
                    f"      - targets: ['127.0.0.1:{busy_port}']\n")
        prometheus = subprocess.Popen(
            [PROMETHEUS, "--config.file=" + config, "--storage.tsdb.path=" + work + "/data",
             f"--web.listen-address=127.0.0.1:{prometheus_port}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        scraped = settles(lambda: [r for r in query(prometheus_port,
                                                    "count_over_time(up{job='vardle'}[1m])")
                                   if float(r["value"][1]) >= 2], 60)
        check(bool(scraped), "Prometheus scrapes the endpoint twice")
        up = query(prometheus_port, "up{job='vardle'}")
        check(bool(up) and up[0]["value"][1] == "1", "the target is up")

        with open("/proc/meminfo") as f:
            total_kb = next(int(line.split()[1]) for line in f if line.startswith("MemTotal:"))
        series = query(prometheus_port, "vardle_memory_total_bytes")
        total = float(series[0]["value"][1]) if series else -1
        check(abs(total - total_kb * 1024) < 8192,
              f"the memory total agrees with /proc/meminfo ({total} and {total_kb} kB)")

        busy = settles(lambda: [r for r in query(
            prometheus_port,
            "max_over_time(vardle_processor_user_ratio{job='busy',processor='0'}[10s])")
            if float(r["value"][1]) >= 0.99], 60)
        check(busy, "processor 0's user share follows its ticks: all of them user ticks")
        idle = query(prometheus_port,
                     "max_over_time(vardle_processor_user_ratio{job='busy',processor='1'}[10s])")
        check(bool(idle) and float(idle[0]["value"][1]) == 0,
              "processor 1, whose ticks don't move, shows no user share")
    finally:
        if tree:
            tree.close()
        for proc in (prometheus, busy_endpoint, endpoint):
            if proc:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
        shutil.rmtree(work, ignore_errors=True)
    check(endpoint.returncode == 0, "the endpoint ends cleanly on SIGTERM")
    sys.exit(check.exit_code())


if __name__ == "__main__":
    main()
