#!/usr/bin/env python3
"""Writes the /proc and /sys fixture trees the benchmarks grow on, into the folder given.

  cpus-N/{proc,sys}   a machine of N processors (N in 1 16 64 256): /proc/stat with its
                      interrupt lines as long as such a machine prints them, /proc/loadavg,
                      /proc/cpuinfo, /proc/meminfo, the online list and cpufreq maxima
  procs-M/proc        M processes (M in 200 1000 3000), a stat file each
  volumes-V/          a machine of V block-device volumes (V in 5 100): proc/self/mountinfo
                      as the kernel prints it, proc/self/mounts and proc/filesystems as psutil
                      reads them, and each mount point a real folder (mnt/dK) of this tree

The trees are made for each run rather than kept in the repository: the largest holds
3,000 folders.
"""
import os
import pathlib
import random
import sys

CPUS = [1, 16, 64, 256]
PROCS = [200, 1000, 3000]
VOLUMES = [5, 100]


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def cpu_tree(root, n, rng):
    proc = root / "proc"
    sys_ = root / "sys"
    lines = []
    total = [0] * 10
    rows = []
    for i in range(n):
        row = [rng.randrange(10**5, 10**7) for _ in range(4)] + [rng.randrange(10**4)
                                                              for _ in range(4)] + [0, 0]
        rows.append(row)
        total = [a + b for a, b in zip(total, row)]
    lines.append("cpu  " + " ".join(map(str, total)))
    for i, row in enumerate(rows):
        lines.append(f"cpu{i} " + " ".join(map(str, row)))
    # The kernel prints one count an interrupt number: a few hundred, more with more
    # processors (each has its own local interrupts and queues).
    irqs = 256 + 16 * n
    lines.append("intr " + str(rng.randrange(10**8)) + " " +
                 " ".join(str(rng.randrange(10**6) if rng.random() < 0.2 else 0)
                          for _ in range(irqs)))
    lines.append("ctxt 23324980")
    lines.append("btime 1797620005")
    lines.append("processes 201345")
    lines.append("procs_running 2")
    lines.append("procs_blocked 0")
    lines.append("softirq " + " ".join(str(rng.randrange(10**7)) for _ in range(11)))
    write(proc / "stat", "\n".join(lines) + "\n")
    write(proc / "loadavg", "0.52 0.58 0.59 1/389 12345\n")
    info = []
    for i in range(n):
        info.append(f"processor\t: {i}\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
                    f"model name\t: Bench Processor\ncpu MHz\t\t: {2000 + i % 7}.000\n"
                    f"cache size\t: 32768 KB\nflags\t\t: fpu vme de pse tsc msr pae mce\n")
    write(proc / "cpuinfo", "\n".join(info) + "\n")
    write(proc / "meminfo", "MemTotal:       32768000 kB\nMemFree:        12000000 kB\n"
          "MemAvailable:   20000000 kB\nBuffers:          400000 kB\nCached:          "
          "6000000 kB\nSwapCached:            0 kB\nActive:          9000000 kB\n"
          "Inactive:        7000000 kB\nSwapTotal:       2097148 kB\nSwapFree:        "
          "2097148 kB\n")
    write(proc / "swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
          "/swapfile                               file\t\t2097148\t\t0\t\t-2\n")
    write(sys_ / "devices/system/cpu/online", f"0-{n - 1}\n" if n > 1 else "0\n")
    for i in range(n):
        write(sys_ / f"devices/system/cpu/cpu{i}/cpufreq/cpuinfo_max_freq", "3600000\n")


def process_tree(root, m, rng):
    proc = root / "proc"
    names = ["bash", "systemd", "kworker/3:1", "Web Content", "python3", "sshd", "(sd-pam)"]
    for k in range(m):
        pid = 100 + k * 3
        name = names[k % len(names)]
        ut, st = rng.randrange(10**5), rng.randrange(10**4)
        rss = rng.randrange(100, 100000)
        fields = ["S", "1", str(pid), str(pid), "0", "-1", "4194560", "1200", "0", "0", "0",
                  str(ut), str(st), "0", "0", "20", "0", "1", "0", "1234", "123456789",
                  str(rss)] + ["0"] * 28
        write(proc / str(pid) / "stat", f"{pid} ({name}) " + " ".join(fields) + "\n")


def volume_tree(root, v):
    proc = root / "proc"
    info = ["29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro",
            "22 29 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw",
            "23 29 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw"]
    mounts = ["/dev/sda1 / ext4 rw,relatime,errors=remount-ro 0 0",
              "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0",
              "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0"]
    for k in range(1, v):
        point = root / "mnt" / f"d{k}"
        point.mkdir(parents=True, exist_ok=True)
        info.append(f"{100 + k} 29 8:{16 + k} / {point} rw,relatime shared:{100 + k} - ext4 "
                    f"/dev/sdb{k} rw")
        mounts.append(f"/dev/sdb{k} {point} ext4 rw,relatime 0 0")
    write(proc / "self/mountinfo", "\n".join(info) + "\n")
    write(proc / "self/mounts", "\n".join(mounts) + "\n")
    write(proc / "filesystems", "nodev\tsysfs\nnodev\tproc\n\text4\n")
    (root / "sys").mkdir(exist_ok=True)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_trees.py FOLDER")
    out = pathlib.Path(sys.argv[1])
    rng = random.Random(15)
    for n in CPUS:
        cpu_tree(out / f"cpus-{n}", n, rng)
    for m in PROCS:
        process_tree(out / f"procs-{m}", m, rng)
    for v in VOLUMES:
        volume_tree(out / f"volumes-{v}", v)


if __name__ == "__main__":
    main()
