#!/usr/bin/env python3
"""vardle-host metrics scraped by Debian's Prometheus on loopback.

- promtool accepts the real machine's output, a described laptop's, and (as root) that of a
  network namespace whose interface is named by bytes that are not UTF-8;
- a token file over 4 KiB or of two lines is refused at start with one line;
- a fleet: one Prometheus scrapes the real machine and a described laptop with a bearer token
  and the widget's rules, and queries across both;
- two Prometheus servers scrape the real machine every 1 s and every 5 s while a spinner keeps
  one processor busy half of each second: their rate() of its idle time agree.

prometheus_test.py VARDLE_HOST PROMETHEUS PROMTOOL
"""
import json
import re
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
RULES = os.path.join(SOURCE, "docs/prometheus/vardle-rules.yml")
TOKEN = "fleet-token-7f3a"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url, headers=None):
    request = urllib.request.Request(url, headers=headers or {})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def query(port, expression, at=None):
    params = {"query": expression}
    if at is not None:
        params["time"] = f"{at:.3f}"
    url = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode(params)
    try:
        answer = json.loads(get(url))
    except OSError:
        return []
    return answer.get("data", {}).get("result", [])


# The kernel's own memory names, as node_exporter has them (node_memory_MemTotal_bytes): its
# lint asks for snake case of them as it does of node_exporter's. Nothing else may be found.
KERNEL_NAMES = re.compile(r"vardle_memory_(MemTotal|MemFree|MemAvailable|SwapTotal|SwapFree)_bytes"
                          r" metric names should be written in 'snake_case' not 'camelCase'$")


def promtool_accepts(text):
    """promtool check metrics: no parse error (exit 1) and no lint finding but those above."""
    checked = subprocess.run([PROMTOOL, "check", "metrics"], input=text, text=True,
                             capture_output=True)
    said = (checked.stdout + checked.stderr).strip()
    findings = [line for line in said.splitlines() if line and not KERNEL_NAMES.match(line)]
    ok = checked.returncode == 0 or (checked.returncode == 3 and not findings)
    return ok, "" if ok else said


def endpoint(args, prefix=()):
    """vardle-host metrics started, with the address it prints."""
    proc = subprocess.Popen(list(prefix) + [HOST, "metrics"] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return proc, proc.stdout.readline().strip()


def stop(proc):
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def prometheus(work, name, interval, targets, rules=False):
    port = free_port()
    config = os.path.join(work, name + ".yml")
    with open(config, "w") as f:
        f.write(f"global:\n  scrape_interval: {interval}\n  scrape_timeout: 1s\n"
                f"  evaluation_interval: 1s\n")
        if rules:
            f.write(f"rule_files: ['{RULES}']\n")
        f.write("scrape_configs:\n")
        for job, (addresses, token_file) in targets.items():
            f.write(f"  - job_name: {job}\n")
            if token_file:
                f.write(f"    authorization:\n      type: Bearer\n"
                        f"      credentials_file: {token_file}\n")
            f.write(f"    static_configs:\n      - targets: {json.dumps(addresses)}\n")
    proc = subprocess.Popen(
        [PROMETHEUS, "--config.file=" + config, "--storage.tsdb.path=" + work + "/" + name,
         f"--web.listen-address=127.0.0.1:{port}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc, port


def half_busy_spinner(cpu, seconds):
    """A process on one processor, busy the first half of each second and asleep the other."""
    code = ("import os, time\nos.sched_setaffinity(0, {%d})\nend = time.time() + %f\n"
            "while time.time() < end:\n    t = time.time()\n    second = int(t)\n"
            "    while time.time() < second + 0.5: pass\n"
            "    time.sleep(max(0.0, second + 1 - time.time()))\n" % (cpu, seconds))
    return subprocess.Popen([sys.executable, "-c", code])


def check_refused_token_files(check, work):
    for name, text in (("long", "k" * 4097), ("two-lines", "one\ntwo\n")):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o600)
        run = subprocess.run([HOST, "metrics", "--listen", f"127.0.0.1:{free_port()}",
                              "--token-file", path], capture_output=True, text=True, timeout=30)
        lines = run.stderr.strip().splitlines()
        check(run.returncode != 0 and len(lines) == 1 and path in lines[0] and run.stdout == "",
              f"a token file {name} is refused at start with one line ({run.stderr!r})")


def check_non_utf8_interface(check):
    if os.geteuid() != 0:
        print("SKIP: an interface named by non-UTF-8 bytes needs a network namespace (root)")
        return
    ns = f"vardle-metrics-{os.getpid()}"
    if subprocess.run(["ip", "netns", "add", ns], capture_output=True).returncode != 0:
        print("SKIP: no network namespace can be made here")
        return
    proc = None
    try:
        inside = ["ip", "netns", "exec", ns]
        subprocess.run(inside + ["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(inside + ["ip", "link", "add", b"w\xff\xfe0", "type", "veth", "peer",
                                 "name", "peer0"], check=True)
        for name in (b"w\xff\xfe0", b"peer0"):
            subprocess.run(inside + ["ip", "link", "set", name, "up"], check=True)
        proc, address = endpoint(["--listen", "127.0.0.1:9747"], inside)
        fetch = subprocess.run(
            inside + [sys.executable, "-c",
                      "import sys, urllib.request\n"
                      "r = urllib.request.Request(sys.argv[1], headers={'Accept': 'text/plain'})\n"
                      "sys.stdout.buffer.write(urllib.request.urlopen(r, timeout=10).read())",
                      address], capture_output=True, timeout=30)
        text = fetch.stdout.decode("utf-8", "replace")
        ok, why = promtool_accepts(text)
        check(ok and 'device="w\ufffd\ufffd0"' in text,
              "promtool accepts an interface named by non-UTF-8 bytes: " + why)
    finally:
        stop(proc)
        subprocess.run(["ip", "netns", "delete", ns], capture_output=True)


def main():
    check = Checks()
    work = tempfile.mkdtemp(prefix="vardle-prometheus-")
    procs = []
    try:
        check_refused_token_files(check, work)
        token_file = os.path.join(work, "token")
        with open(token_file, "w") as f:
            f.write(TOKEN + "\n")
        os.chmod(token_file, 0o600)

        real, real_address = endpoint(["--listen", f"127.0.0.1:{free_port()}",
                                       "--token-file", token_file])
        procs.append(real)
        check(real_address.startswith("http://127.0.0.1:"), "prints its address")
        auth = {"Authorization": "Bearer " + TOKEN}
        text = get(real_address, dict(auth, Accept="text/plain"))
        ok, why = promtool_accepts(text)
        check(ok and "vardle_cpu_seconds_total{cpu=\"0\",mode=\"idle\"}" in text,
              "promtool accepts the real machine's output " + why)
        with open("/proc/meminfo") as f:
            total_kb = next(int(line.split()[1]) for line in f if line.startswith("MemTotal:"))
        check(f"vardle_memory_MemTotal_bytes {total_kb * 1024}\n" in text,
              "the memory total is /proc/meminfo's")
        check(get(real_address, dict(auth, Accept="application/openmetrics-text; version=1.0.0"))
              .endswith("# EOF\n"), "OpenMetrics when asked for it")

        # A laptop on its battery at 8 %.
        with open(os.path.join(SOURCE, "tests/browser/laptop.json")) as f:
            description = json.load(f)
        description["registry"]["AppleSmartBattery"][0]["CurrentCapacity"] = 400
        machine = os.path.join(work, "laptop.json")
        with open(machine, "w") as f:
            json.dump(description, f)
        laptop, laptop_address = endpoint(["--listen", f"127.0.0.1:{free_port()}",
                                           "--machine", machine])
        procs.append(laptop)
        text = get(laptop_address, {"Accept": "text/plain"})
        ok, why = promtool_accepts(text)
        check(ok and "vardle_battery_discharging 1" in text and
              'vardle_hwmon_temp_celsius{chip="registry",sensor="BATTERY",place="battery"}' in text,
              "promtool accepts a described laptop's output " + why)
        check_non_utf8_interface(check)

        target = lambda address: urllib.parse.urlparse(address).netloc  # noqa: E731
        fast, fast_port = prometheus(work, "fast", "1s", {
            "vardle": ([target(real_address)], token_file),
            "laptops": ([target(laptop_address)], None)}, rules=True)
        slow, slow_port = prometheus(work, "slow", "5s", {
            "vardle": ([target(real_address)], token_file)})
        procs += [fast, slow]

        cpu = max(os.sched_getaffinity(0))
        spinner = half_busy_spinner(cpu, 60)
        procs.append(spinner)
        started = time.time()

        both = settles(lambda: len(query(fast_port, "count by (instance) "
                                                    "(vardle_scrape_collector_success)")) == 2, 60)
        check(both, "one Prometheus counts both machines by instance")
        settles(lambda: query(fast_port, 'ALERTS{alertstate="firing"}'), 60)
        firing = query(fast_port, 'ALERTS{alertstate="firing"}')
        check([(a["metric"]["alertname"], a["metric"]["job"]) for a in firing]
              == [("VardleBatteryLow", "laptops")],
              f"the battery alert fires for the laptop alone ({firing})")

        # The two servers' rates over one 30 s window, read at one instant: 40 s of spinning
        # gives the slow one at least six samples in it.
        time.sleep(max(0.0, started + 40 - time.time()))
        at = time.time() - 2
        expression = f'1 - rate(vardle_cpu_seconds_total{{mode="idle",cpu="{cpu}"}}[30s])'
        a, b = query(fast_port, expression, at), query(slow_port, expression, at)
        busy = [float(r[0]["value"][1]) if r else None for r in (a, b)]
        check(None not in busy and abs(busy[0] - busy[1]) <= 0.05,
              f"scrapes every 1 s and every 5 s give processor {cpu} the same busy share {busy}")
    finally:
        for proc in reversed(procs):
            stop(proc)
        shutil.rmtree(work, ignore_errors=True)
    check(real.returncode == 0, "the endpoint ends cleanly on SIGTERM")
    sys.exit(check.exit_code())


if __name__ == "__main__":
    main()
