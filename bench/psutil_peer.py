#!/usr/bin/env python3
"""The peer's equivalents of each panel's reads, timed in this process, call by call.

Prints one JSON object: nanoseconds a call for each measure (the median of five rounds), and
for the process list the processor time of one list (two passes over the processes with the
name, processor times and resident size of each, as a top-like list samples twice).
Debian's python3-psutil.
"""
import json
import os
import statistics
import time

import psutil


def per_call(fn, calls):
    for _ in range(calls // 10 + 1):
        fn()
    rounds = []
    for _ in range(5):
        start = time.perf_counter_ns()
        for _ in range(calls):
            fn()
        rounds.append((time.perf_counter_ns() - start) / calls)
    return statistics.median(rounds)


def processor():
    psutil.cpu_times(percpu=True)
    os.getloadavg()
    psutil.boot_time()


def ticks():
    psutil.cpu_times(percpu=True)


def memory():
    psutil.virtual_memory()


def memory_and_swap():
    psutil.virtual_memory()
    psutil.swap_memory()


ATTRS = ["pid", "name", "cpu_times", "memory_info"]


def process_list_cpu_ns():
    rounds = []
    for _ in range(5):
        start = time.process_time_ns()
        for _ in range(2):
            for p in psutil.process_iter(ATTRS):
                p.info
        rounds.append(time.process_time_ns() - start)
    return statistics.median(rounds)


def storage(procfs):
    """disk_partitions() and disk_usage() of the mounts the panel examines (its first 16)."""
    psutil.PROCFS_PATH = procfs
    try:
        def run():
            for p in psutil.disk_partitions()[:16]:
                psutil.disk_usage(p.mountpoint)
        return per_call(run, 500)
    finally:
        psutil.PROCFS_PATH = "/proc"


def network():
    """The network panel's facts: each interface's counters and its up flag."""
    psutil.net_io_counters(pernic=True)
    psutil.net_if_stats()


def main():
    trees = os.environ.get("VARDLE_BENCH_TREES", "")
    volumes = {f"storage_{v}": storage(f"{trees}/volumes-{v}/proc")
               for v in (5, 100) if trees and os.path.isdir(f"{trees}/volumes-{v}")}
    print(json.dumps({
        **volumes,
        "storage_real": storage("/proc"),
        "processor": per_call(processor, 2000),
        "ticks": per_call(ticks, 2000),
        "memory": per_call(memory, 2000),
        "memory_swap": per_call(memory_and_swap, 2000),
        "network": per_call(network, 2000),
        "process_list_cpu": process_list_cpu_ns(),
    }))


if __name__ == "__main__":
    main()
