#!/usr/bin/env python3
"""The host's own costs, each beside a peer measured in the same run, as table rows.

  host_bench.py VARDLE_HOST [SECONDS] [ROUNDS] [--only serve|startup|windows]

- resident size: VmRSS of `vardle-host serve` after SECONDS of the reference page polling
  every panel in headless Chromium, and of `vardle-host metrics` after ten scrapes;
- start-up: from the start of `vardle-host metrics` to its first good scrape, beside
  Debian's prometheus-node-exporter with the collectors of the same figures (cpu, meminfo,
  loadavg, filesystem, netdev, hwmon), ROUNDS starts each by turns, medians;
- the page's cost: the host's processor time (its threads' run times) with the process-status
  tools it reaped (their ticks), while the page polls, beside a psutil loop reading the same
  figures on the page's timers for the same SECONDS, at the same time;
- the window: `vardle-host window` with the reference page, the host and WebKit's processes,
  beside the same window showing a blank page and beside it showing a page that makes the
  reference page's calls on its timers and draws nothing (bench/polling_page.js), all at
  the same time on Xvfb displays of their own.

The psutil loop is this script run as `host_bench.py --psutil-loop SECONDS`. `--only STEP`
runs one of the three parts (serve: the resident size in serve and the page's cost).
"""
import json
import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")
NODE_EXPORTER = shutil.which("prometheus-node-exporter") or shutil.which("node_exporter")
COLLECTORS = ["cpu", "meminfo", "loadavg", "filesystem", "netdev", "hwmon"]
# The page's timers at their defaults (widget/views/*.js): seconds between refreshes.
PAGE_TIMERS = {"processor": 1, "memory": 2, "network": 2, "sensors": 3, "battery": 5,
               "storage": 10}
# The processor view asks for the busiest processes at every third refresh.
PROCESS_LIST_SECONDS = 3


# ---- the psutil loop -------------------------------------------------------------------------

def psutil_loop(seconds):
    """The page's figures from psutil on the page's timers; prints its processor seconds."""
    import psutil

    refreshes = {name: 0 for name in PAGE_TIMERS}

    def processor():
        psutil.cpu_times(percpu=True)
        os.getloadavg()
        psutil.cpu_freq()

    def memory():
        psutil.virtual_memory()
        if refreshes["memory"] % 5 == 0:
            psutil.swap_memory()

    def network():
        psutil.net_io_counters(pernic=True)
        psutil.net_if_stats()

    def sensors():
        psutil.sensors_temperatures()
        psutil.sensors_fans()

    def battery():
        psutil.sensors_battery()

    def storage():
        for p in psutil.disk_partitions()[:16]:
            try:
                psutil.disk_usage(p.mountpoint)
            except OSError:
                pass

    def processes():
        # Two samples half a second apart, as the process-status tool takes them, and the
        # busiest 20 by processor time between them.
        attrs = ["pid", "name", "cpu_times", "memory_info"]
        first = {p.pid: p.info for p in psutil.process_iter(attrs)}
        time.sleep(0.5)
        rows = []
        for p in psutil.process_iter(attrs):
            was = first.get(p.pid)
            if was and was["cpu_times"] and p.info["cpu_times"]:
                rows.append((sum(p.info["cpu_times"][:2]) - sum(was["cpu_times"][:2]), p.pid))
        rows.sort(reverse=True)
        return rows[:20]

    jobs = dict(processor=processor, memory=memory, network=network, sensors=sensors,
                battery=battery, storage=storage)
    start = time.monotonic()
    due = {name: start for name in jobs}
    due["processes"] = start
    periods = dict(PAGE_TIMERS, processes=PROCESS_LIST_SECONDS)
    before = resource.getrusage(resource.RUSAGE_SELF)
    while True:
        now = time.monotonic()
        if now - start >= seconds:
            break
        for name in list(due):
            if due[name] <= now:
                (processes if name == "processes" else jobs[name])()
                if name in refreshes:
                    refreshes[name] += 1
                due[name] += periods[name]
        time.sleep(max(0.0, min(min(due.values()), start + seconds) - time.monotonic()))
    after = resource.getrusage(resource.RUSAGE_SELF)
    used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    print(json.dumps({"seconds": used, "elapsed": time.monotonic() - start,
                      "resident": after.ru_maxrss * 1024}))


# ---- figures from /proc ----------------------------------------------------------------------

def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()


def own_and_reaped_seconds(pid):
    """Processor seconds of a process and of the children it has reaped."""
    return sum(split_seconds(pid))


def split_seconds(pid):
    """Processor seconds of a process itself, and of the children it has reaped."""
    f = stat_fields(pid)
    return (int(f[11]) + int(f[12])) / TICK, (int(f[13]) + int(f[14])) / TICK


def thread_run_seconds(pid):
    """Each live thread's run time (schedstat, nanoseconds, not rounded to ticks), by tid."""
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                times[tid] = int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            pass
    return times


def own_seconds_between(pid, before, after, ticks_before, ticks_after):
    """A process's own processor seconds between two readings: the threads' run times when
    every thread of the first reading is still there (a clock tick is 10 ms, a tenth of what
    the host spends in a minute), its stat file's ticks otherwise."""
    if before and set(before) <= set(after):
        return sum(after.values()) - sum(before.values())
    return ticks_after - ticks_before


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(int(stat_fields(entry)[1]), []).append(int(entry))
            except (OSError, IndexError):
                pass
    found, todo = [], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            found.append(c)
            todo.append(c)
    return found


def tree_seconds(pid):
    """A process's processor seconds with those of every live descendant and reaped child."""
    total = own_and_reaped_seconds(pid)
    for c in descendants(pid):
        try:
            total += own_and_reaped_seconds(c)
        except OSError:
            pass
    return total


def resident(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def proportional(pid):
    """A process's proportional set size: its shared pages split among their users."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_line(stream, want, timeout, what):
    """The first line of a stream that holds want, read on a thread with a bound."""
    found = []
    done = threading.Event()

    def read():
        for line in stream:
            if want in line:
                found.append(line.strip())
                break
        done.set()

    threading.Thread(target=read, daemon=True).start()
    if not done.wait(timeout) or not found:
        raise RuntimeError(f"no {what} within {timeout} s")
    return found[0]


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# ---- the runs --------------------------------------------------------------------------------

class Bench:
    def __init__(self, host, seconds, rounds):
        self.host = os.path.abspath(host)
        self.seconds = seconds
        self.rounds = rounds
        self.work = tempfile.mkdtemp(prefix="vardle-host-bench-")
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/vardle-bench")

    def home(self, name):
        """A fresh home with the reference widget installed in it."""
        home = os.path.join(self.work, name)
        widget = os.path.join(home, "Library", "Widgets", "vardle2.wdgt")
        shutil.copytree(os.path.join(ROOT, "widget"), widget)
        return home, widget

    def serve_and_psutil(self):
        if not (shutil.which("node") and shutil.which("chromium")):
            return {}
        home, widget = self.installed_home("serve")
        host = subprocess.Popen([self.host, "serve", "--port", "0", "--home", home, "--widget",
                                 widget], env=self.env, stdout=subprocess.PIPE, text=True,
                                stderr=subprocess.DEVNULL)
        page = None
        try:
            url = wait_for_line(host.stdout, "http://", 60, "address from serve")
            page = subprocess.Popen(["node", os.path.join(ROOT, "bench", "poll_page.mjs"), url],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                    env=self.env)
            wait_for_line(page.stdout, "ready", 120, "page in Chromium")
            time.sleep(3)  # the page's first refreshes, which build its views
            threads_before = thread_run_seconds(host.pid)
            before, t0 = split_seconds(host.pid), time.monotonic()
            loop = subprocess.run(["/usr/bin/python3", os.path.abspath(__file__), "--psutil-loop",
                                   str(self.seconds)], capture_output=True, text=True,
                                  timeout=self.seconds + 120, check=True)
            after, elapsed = split_seconds(host.pid), time.monotonic() - t0
            threads_after = thread_run_seconds(host.pid)
            rss = resident(host.pid)
            page.stdin.close()
            lists = wait_for_line(page.stdout, "lists", 60, "the page's count of lists")
        finally:
            if page:
                if not page.stdin.closed:
                    page.stdin.close()
                try:
                    page.wait(60)
                except subprocess.TimeoutExpired:
                    page.kill()
            stop(host)
        peer = json.loads(loop.stdout)
        # Every third second while the list is on screen: the two sides asked for as many.
        print(f"host: the page took {lists.split()[1]} process lists in about "
              f"{elapsed:.0f} s", file=sys.stderr)
        own = own_seconds_between(host.pid, threads_before, threads_after, before[0], after[0])
        return {"page_lists": int(lists.split()[1]),
                "serve_share": (own + after[1] - before[1]) / elapsed,
                "serve_tools_share": (after[1] - before[1]) / elapsed,
                "psutil_share": peer["seconds"] / peer["elapsed"],
                "psutil_resident": peer["resident"], "serve_resident": rss}

    def start_metrics(self, port, home):
        return subprocess.Popen([self.host, "metrics", "--listen", f"127.0.0.1:{port}", "--home",
                                 home], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def start_node_exporter(self, port, _home):
        args = [NODE_EXPORTER, f"--web.listen-address=127.0.0.1:{port}",
                "--collector.disable-defaults"] + [f"--collector.{c}" for c in COLLECTORS]
        return subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @staticmethod
    def scrape(port, timeout=10):
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=timeout) as r:
            r.read()
            return r.status == 200

    def first_answer(self, start, home):
        """Seconds from the start of a program to its first good scrape, and the program."""
        port = free_port()
        t0 = time.monotonic()
        proc = start(port, home)
        deadline = t0 + 60
        while True:
            try:
                if self.scrape(port):
                    return time.monotonic() - t0, proc, port
            except OSError:
                pass
            if proc.poll() is not None or time.monotonic() > deadline:
                stop(proc)
                raise RuntimeError(f"{start.__name__}: no scrape answered")
            time.sleep(0.001)

    def startup(self):
        home, _ = self.home("metrics")
        ours, peer, rss = [], [], 0
        for r in range(self.rounds):
            # By turns, the order swapped every round.
            order = [("ours", self.start_metrics), ("peer", self.start_node_exporter)]
            if r % 2:
                order.reverse()
            for name, start in order:
                if name == "peer" and not NODE_EXPORTER:
                    continue
                seconds, proc, port = self.first_answer(start, home)
                if name == "ours" and r == 0:
                    for _ in range(9):
                        self.scrape(port)
                    rss = resident(proc.pid)
                stop(proc)
                (ours if name == "ours" else peer).append(seconds)
        return {"metrics_start": statistics.median(ours),
                "node_exporter_start": statistics.median(peer) if peer else None,
                "metrics_resident": rss}

    def installed_home(self, name):
        """A fresh home with the reference widget installed as a user installs it: with the
        graph library it carries."""
        home = os.path.join(self.work, name)
        widget = os.path.join(home, "Library", "Widgets", "vardle2.wdgt")
        subprocess.run([os.path.join(ROOT, "script", "install_widget.sh"), widget], check=True,
                       stdout=subprocess.DEVNULL)
        return home, widget

    def window_homes(self):
        """The window's three pages: the reference page, a blank page, and the reference page's
        own scripts making the same calls on the same timers with nothing on screen."""
        home, widget = self.installed_home("window")
        blank_home, blank = self.home("window-blank")
        with open(os.path.join(blank, "index.html"), "w") as f:
            f.write("<!doctype html><title>blank</title>\n")
        polling_home, polling = self.home("window-polling")
        shutil.copy(os.path.join(ROOT, "bench", "polling_page.js"), polling)
        with open(os.path.join(ROOT, "widget", "index.html")) as f:
            page = f.read()
        # No graph library (the history draws nothing without it), the page's stand-ins for
        # what would be on screen, and the panels never laid out.
        graphs = '<script src="lib/uPlot.iife.min.js"></script>'
        if graphs not in page:
            raise RuntimeError("widget/index.html no longer loads the graphs as expected")
        page = page.replace(graphs, '<script src="polling_page.js"></script>')
        page = page.replace("</head>", "<style>#widget { display: none !important; }</style>\n"
                            "</head>")
        with open(os.path.join(polling, "index.html"), "w") as f:
            f.write(page)
        return [("ours", home, widget, {}), ("blank", blank_home, blank, {}),
                ("polling", polling_home, polling, {})]

    def window_costs(self, setups):
        """Each setup's window on an Xvfb display of its own, all at the same time: processor
        share of the host and every process below it, the host's alone, and the
        proportional size of them all, over self.seconds once every page has laid out."""
        base = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        base.update(GSK_RENDERER="cairo", GDK_BACKEND="x11", GTK_A11Y="none", NO_AT_BRIDGE="1")
        started, windows = [], {}
        try:
            for name, h, w, extra in setups:
                xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0",
                                         "1280x800x24", "-nolisten", "tcp"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
                started.append(xvfb)
                display = ":" + wait_for_line(xvfb.stdout, "", 60, "Xvfb display")
                env = dict(base, DISPLAY=display,
                           XDG_CONFIG_HOME=os.path.join(self.work, name + "-config"), **extra)
                proc = subprocess.Popen([self.host, "window", "--home", h, "--widget", w,
                                         "--control"], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
                started.append(proc)
                windows[name] = proc
                wait_for_line(proc.stderr, '"window-sized"', 120, f"{name} window's page")
                threading.Thread(target=proc.stderr.read, daemon=True).start()
            time.sleep(3)
            before = {n: (tree_seconds(p.pid), own_and_reaped_seconds(p.pid))
                      for n, p in windows.items()}
            t0 = time.monotonic()
            time.sleep(self.seconds)
            after = {n: (tree_seconds(p.pid), own_and_reaped_seconds(p.pid))
                     for n, p in windows.items()}
            elapsed = time.monotonic() - t0
            # Proportional sizes: WebKit's processes share most of their pages.
            sizes = {n: sum(proportional(q) for q in [p.pid] + descendants(p.pid))
                     for n, p in windows.items()}
        finally:
            for p in reversed(started):
                stop(p)
        return {n: {"share": (after[n][0] - before[n][0]) / elapsed,
                    "host_share": (after[n][1] - before[n][1]) / elapsed,
                    "resident": sizes[n]} for n in windows}

    def windows(self):
        if not shutil.which("Xvfb"):
            return {}
        costs = self.window_costs(self.window_homes())
        return {"window_share": costs["ours"]["share"],
                "window_host_share": costs["ours"]["host_share"],
                "window_resident": costs["ours"]["resident"],
                "blank_share": costs["blank"]["share"],
                "blank_resident": costs["blank"]["resident"],
                "polling_share": costs["polling"]["share"],
                "polling_host_share": costs["polling"]["host_share"],
                "polling_resident": costs["polling"]["resident"]}

    def run(self, only=None):
        steps = {"startup": self.startup, "serve": self.serve_and_psutil,
                 "windows": self.windows}
        try:
            figures = {}
            for step in [steps[only]] if only else steps.values():
                print(f"host: {step.__name__}", file=sys.stderr)
                figures.update(step())
            return figures
        finally:
            shutil.rmtree(self.work, ignore_errors=True)


def mib(b):
    return f"{b / 1048576:.1f} MiB"


def share(s):
    return f"{s * 100:.2f}% of a core"


def met(ok):
    return "yes" if ok else "no"


def print_rows(f, seconds, rounds):
    print(f"The host beside its peers ({seconds} s of polling, {rounds} starts each by turns).\n")
    print("| measure | ours | peer | ours / peer | target | met |")
    print("|---|---|---|---|---|---|")
    if "serve_resident" in f:
        print(f"| host resident size, serve, after {seconds} s of the page polling every panel "
              f"| {mib(f['serve_resident'])} | psutil loop {mib(f['psutil_resident'])} | | "
              f"≤ 20 MiB | {met(f['serve_resident'] <= 20 * 1048576)} |")
    if "metrics_resident" in f:
        print(f"| host resident size, metrics, after ten scrapes | {mib(f['metrics_resident'])} "
              f"| | | ≤ 20 MiB | {met(f['metrics_resident'] <= 20 * 1048576)} |")
    if f.get("node_exporter_start"):
        ratio = f["metrics_start"] / f["node_exporter_start"]
        print(f"| start-up to the first good scrape, metrics, beside node_exporter "
              f"({', '.join(COLLECTORS)}) | {f['metrics_start'] * 1e3:.1f} ms "
              f"| {f['node_exporter_start'] * 1e3:.1f} ms | {ratio:.2f}x | ≤ 2x "
              f"| {met(ratio <= 2)} |")
    if "serve_share" in f:
        ratio = f["serve_share"] / f["psutil_share"]
        print(f"| the served page polling every panel: host and tools, beside a psutil loop of "
              f"the same figures | {share(f['serve_share'])} (tools "
              f"{share(f['serve_tools_share'])}; {f['page_lists']} lists in the page's life) "
              f"| {share(f['psutil_share'])} "
              f"| {ratio:.2f}x | ≤ 0.15x | {met(ratio <= 0.15)} |")
    if "window_share" in f:
        ratio = f["window_share"] / f["blank_share"]
        print(f"| the window: host and WebKit's processes, beside the same window on a blank "
              f"page | {share(f['window_share'])} (host {share(f['window_host_share'])}), "
              f"{mib(f['window_resident'])} proportional | {share(f['blank_share'])}, "
              f"{mib(f['blank_resident'])} | {ratio:.2f}x "
              f"| ≤ 1.5x | {met(ratio <= 1.5)} |")
        ratio = f["window_share"] / f["polling_share"]
        print(f"| the window: host and WebKit's processes, beside the same window on a page "
              f"making the same calls and drawing nothing | {share(f['window_share'])} "
              f"| {share(f['polling_share'])} (host {share(f['polling_host_share'])}), "
              f"{mib(f['polling_resident'])} | {ratio:.2f}x | ≤ 1.5x | {met(ratio <= 1.5)} |")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--psutil-loop":
        psutil_loop(float(sys.argv[2]))
        return
    args, only = sys.argv[1:], None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1] if i + 1 < len(args) else None
        if only not in ("serve", "startup", "windows"):
            sys.exit("--only takes serve, startup or windows")
        del args[i:i + 2]
    host = args[0]
    seconds = int(args[1]) if len(args) > 1 else 60
    rounds = int(args[2]) if len(args) > 2 else 11
    figures = Bench(host, seconds, rounds).run(only)
    print_rows(figures, seconds, rounds)


if __name__ == "__main__":
    main()
