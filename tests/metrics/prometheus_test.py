#!/usr/bin/env python3
"""vardle-host metrics scraped by Debian's Prometheus on loopback, the series read back through
its query API: the memory total agrees with /proc/meminfo, and processor 0's user share follows
a spinner started between scrapes.

prometheus_test.py VARDLE_HOST PROMETHEUS PROMTOOL
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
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


def spin(seconds):
    """A process busy on processor 0 alone."""
    code = ("import os, time\nos.sched_setaffinity(0, {0})\nend = time.time() + %f\n"
            "while time.time() < end: pass\n" % seconds)
    return subprocess.Popen([sys.executable, "-c", code])


def main():
    check = Checks()

    work = tempfile.mkdtemp(prefix="vardle-prometheus-")
    metrics_port, prometheus_port = free_port(), free_port()
    endpoint = subprocess.Popen([HOST, "metrics", "--listen", f"127.0.0.1:{metrics_port}"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    prometheus = None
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

        config = os.path.join(work, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                    "scrape_configs:\n  - job_name: vardle\n    static_configs:\n"
                    f"      - targets: ['127.0.0.1:{metrics_port}']\n")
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

        spinner = spin(6)
        busy = settles(lambda: [r for r in query(
            prometheus_port, "max_over_time(vardle_processor_user_ratio{processor='0'}[3s])")
            if float(r["value"][1]) >= 0.8], 6)
        spinner.wait()
        check(bool(busy), "processor 0's user share follows a spinner on it")
    finally:
        for proc in (prometheus, endpoint):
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
