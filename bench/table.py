#!/usr/bin/env python3
"""Prints the performance table from rounds of panels_bench (JSON) and of psutil_peer.py.

  table.py --ours R1.json R2.json ... --peer P1.json P2.json ... [--areas A.json ...]

Every figure is the median over the rounds; every comparison is a ratio within one run.
"""
import argparse
import json
import statistics

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_ours(paths):
    runs = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            name = b["run_name"].split("/iterations:")[0].replace("/manual_time", "")
            entry = {"ns": b["real_time"] * TO_NS[b.get("time_unit", "ns")]}
            for k in ("tool_us", "host_us"):
                if k in b:
                    entry[k] = b[k] * 1e3
            for k in ("ours_ns", "floor_ns", "ours_cpu_ns", "floor_cpu_ns",
                      "worker_cpu_ns"):
                if k in b:
                    entry[k] = b[k]
            runs.setdefault(name, []).append(entry)
    return {name: {k: statistics.median(e[k] for e in entries) for k in entries[0]}
            for name, entries in runs.items()}


def load_peer(paths):
    rounds = []
    for path in paths:
        with open(path) as f:
            rounds.append(json.load(f))
    return {k: statistics.median(r[k] for r in rounds) for k in rounds[0]} if rounds else {}


def us(ns):
    return f"{ns / 1e3:.1f} µs" if ns < 1e6 else f"{ns / 1e6:.2f} ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ours", nargs="+", required=True)
    ap.add_argument("--peer", nargs="*", default=[])
    ap.add_argument("--serve")
    ap.add_argument("--areas", nargs="*", default=[])
    a = ap.parse_args()
    ours, peer = load_ours(a.ours), load_peer(a.peer)
    rounds = len(a.ours)

    print(f"Medians of {rounds} rounds, ours and psutil's alternately. Each panel and its floor"
          " are called by turns in one benchmark, each call timed.\n")
    print("| measure | ours | floor | ours / floor | target | psutil | psutil / ours | met |")
    print("|---|---|---|---|---|---|---|---|")

    def row(label, mine, floor, target, peer_ns=None, note=""):
        ratio = mine / floor
        met = ratio <= target and (peer_ns is None or peer_ns > mine)
        peer_cells = (f"{us(peer_ns)} | {peer_ns / mine:.1f}x" if peer_ns else "— | —")
        verdict = "yes" if met else f"no: {ratio / target:.2f}x the target"
        print(f"| {label} | {us(mine)} | {us(floor)} | {ratio:.2f}x | ≤ {target}x | "
              f"{peer_cells} | {verdict}{note} |")

    get = lambda n: ours.get(n, {}).get("ns")
    turns = lambda n: (ours.get(n, {}).get("ours_ns"), ours.get(n, {}).get("floor_ns"))
    mine, floor = turns("ProcessorByTurns")
    if mine:
        row("`updateProcessor_` (real machine)", mine, floor, 1.25, peer.get("processor"))
    mine, floor = turns("ProcessorReadingsByTurns")
    if mine:
        print(f"| where it goes: the processor panel's readings and parsing alone | {us(mine)} | "
              f"{us(floor)} | {mine / floor:.2f}x | | | | |")
    for arg, key in ((0, "memory"), (1, "memory_swap")):
        mine, floor = turns(f"MemoryByTurns/{arg}")
        if mine:
            row(f"`updateMemory_({'true' if arg else 'false'})` (real machine)", mine, floor,
                1.25, peer.get(key))
    pl = ours.get("ProcessList")
    if pl:
        total = pl["tool_us"] + pl["host_us"]
        row("process list, processor time a list (tool + host), beside one /proc pass",
            total, get("ProcessPassFloor"), 2.5, peer.get("process_list_cpu"),
            f" (tool {us(pl['tool_us'])}, host {us(pl['host_us'])})")
    if get("ProcessListParse"):
        print(f"| host's part alone: 20 lines to the page's list with application names | "
              f"{us(get('ProcessListParse'))} | | | | | | |")

    if a.serve:
        with open(a.serve) as f:
            sv = json.load(f)
        row("a page call (`updateMemory_(false)`) through `serve`, beside a bare loopback "
            "request from the same browser", sv["serve_call"], sv["bare_call"], 1.5)
        share = sv["polling_core_share"] * 100
        print(f"| the host while the reference page polls every panel "
              f"({sv['polling_seconds']:.0f} s, tools included) | {share:.2f}% of a core | | | "
              f"< 0.2% | | | {'yes' if share < 0.2 else f'no: {share / 0.2:.1f}x the target'} |")
        mib = sv["resident_end"] / 1048576
        print(f"| the host's resident size while the page polls | {mib:.1f} MiB "
              f"(from {sv['resident_start'] / 1048576:.1f}) | | | < 20 MiB | | | "
              f"{'yes' if mib < 20 else 'no'} |")

    print("\nGrowth on fixture trees (bench/make_trees.py): the processor panel read from a tree"
          " of N processors, the tool (processor time, two passes) on a tree of M processes.\n")
    print("| tree | ours | floor | ours / floor | ours a unit | floor a unit |")
    print("|---|---|---|---|---|---|")
    for n in (1, 16, 64, 256):
        m, f = get(f"ProcessorPanelOnTree/{n}"), get(f"ProcessorFloorOnTree/{n}")
        if m and f:
            print(f"| {n} processors | {us(m)} | {us(f)} | {m / f:.2f}x | {m / n:.0f} ns | "
                  f"{f / n:.0f} ns |")
    for n in (200, 1000, 3000):
        m, f = get(f"ProcessToolOnTree/{n}"), get(f"ProcessPassFloorOnTree/{n}")
        if m and f:
            print(f"| {n} processes | {us(m)} | {us(f)} (one pass) | {m / f:.2f}x | "
                  f"{m / n / 1e3:.2f} µs | {f / n / 1e3:.2f} µs |")

    areas = load_ours(a.areas) if a.areas else {}
    global PEER
    PEER = peer
    if areas:
        print("\nThe other areas' panels beside the bare reads of the same data (one run of each "
              "area's benchmark, bench/<area>_bench.cpp).\n")
        print("| measure | ours | floor | ours / floor |")
        print("|---|---|---|---|")
        for label, name in TURN_ROWS:
            e = areas.get(name, {})
            if "ours_cpu_ns" in e:
                print(f"| {label}: processor time (all threads), by turns | "
                      f"{us(e['ours_cpu_ns'])} | {us(e['floor_cpu_ns'])} | "
                      f"{e['ours_cpu_ns'] / e['floor_cpu_ns']:.2f}x |")
                if e.get("worker_cpu_ns", 0) > 1:
                    print(f"| {label}: of which its worker's (reading ahead, woken) | "
                          f"{us(e['worker_cpu_ns'])} | | |")
                print(f"| {label}: wall time, by turns | {us(e['ours_ns'])} | "
                      f"{us(e['floor_ns'])} | {e['ours_ns'] / e['floor_ns']:.2f}x |")
                if name in PEER_ROWS and PEER_ROWS[name] in PEER:
                    p = PEER[PEER_ROWS[name]]
                    print(f"| {label}: psutil (wall), and psutil / ours | {us(p)} | | "
                          f"{p / e['ours_ns']:.2f}x |")
        for label, mine, floor in AREA_ROWS:
            m, f = areas.get(mine, {}).get("ns"), areas.get(floor, {}).get("ns")
            if m and f:
                print(f"| {label} | {us(m)} | {us(f)} | {m / f:.2f}x |")


# The areas' panels called by turns with their floors (bench/by_turns.h), by benchmark name.
TURN_ROWS = [
    ("storage panel (real machine)", "StorageByTurns/0"),
    ("storage panel (5 volumes)", "StorageByTurns/5"),
    ("storage panel (100 volumes)", "StorageByTurns/100"),
    ("sensors panel (laptop tree)", "PanelByTurns/0"),
    ("sensors panel (controller laptop tree)", "PanelByTurns/1"),
    ("sensors panel (real machine)", "PanelByTurns/2"),
    ("battery reading from sysfs (laptop tree)", "SysfsByTurns"),
    ("where it goes: the sysfs reading alone, without the registry's entries (laptop tree)",
     "SysfsReadingByTurns"),
    ("network panel (real machine)", "NetworkByTurns"),
    ("network source: /proc/net/dev and flags (ours) beside the routing-socket dump (floor)",
     "DumpBesideProcFiles"),
    ("the same read bare: the files with flags and type (ours) beside the dump (floor)",
     "BareDumpBesideBareFiles"),
]

# psutil's equivalents of the rows above, by the names psutil_peer.py prints.
PEER_ROWS = {"StorageByTurns/0": "storage_real", "StorageByTurns/5": "storage_5",
             "StorageByTurns/100": "storage_100", "NetworkByTurns": "network"}
PEER = {}

# Each area's panel and its floor, by their benchmarks' names.
AREA_ROWS = [
    ("network panel (16 described links)", "PanelSixteenDescribedLinks",
     "FloorSixteenDescribedLinks"),
    ("battery panel (described laptop)", "DescribedPanel", "DescribedFloor"),
    ("a process's application (desktop)", "ProcessBundle", "ProcessFilesFloor"),
    ("a log entry", "LogEntry", "BareAppend"),
]


if __name__ == "__main__":
    main()
