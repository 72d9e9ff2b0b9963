#!/usr/bin/env python3
"""The Debian package, as root: built from a copy of the tree and checked by lintian, then
installed; the served page from /usr/bin loads in Chromium; the metrics unit's command answers
a scrape; the installed helper, in private mount namespaces, refuses every resource a user
could have swapped and installs a static loader that a hostile environment cannot reach; the
purge leaves none of the package's paths behind.

    package_test.py SOURCE_DIR BROWSER_DIR

BROWSER_DIR holds the browser tests' helpers with their modules installed (node_modules).
"""
import fcntl
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
PACKAGE = "vardle"
HELPER = "/usr/libexec/vardle/olvarin-helper"
APP = "/usr/lib/vardle/Olvarin.app"
RESOURCES = APP + "/Contents/Resources"
EXTENSIONS = "/usr/local/lib/vardle/Extensions"
MODULES_LOAD = "/etc/modules-load.d"
NOBODY = 65534

failed = 0


def check(ok, what, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or not detail else ": " + detail),
          flush=True)
    if not ok:
        failed = 1
    return ok


def run(*argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


# ---- Building and checking the package ----

def copy_tree(source, to):
    """The tree without its build folders and installed modules, as a clean clone has it."""
    def ignore(folder, names):
        top = os.path.samefile(folder, source)
        return [n for n in names if n == "node_modules" or
                (top and (n.startswith("build") or n in (".git", "test-results")))]
    shutil.copytree(source, to, ignore=ignore, symlinks=True)


def build(source, work):
    tree = os.path.join(work, "vardle")
    copy_tree(source, tree)
    env = dict(os.environ, DEB_BUILD_OPTIONS="parallel=%d" % min(os.cpu_count() or 2, 4))
    if env.get("CMAKE_CXX_COMPILER_LAUNCHER"):
        env["CCACHE_BASEDIR"] = work
    started = time.monotonic()
    built = run("dpkg-buildpackage", "-us", "-uc", cwd=tree, env=env)
    if not check(built.returncode == 0, "dpkg-buildpackage builds the package",
                 built.stdout[-4000:] + built.stderr[-4000:]):
        return None, None
    print("     built in %.0f s" % (time.monotonic() - started))
    debs = [f for f in os.listdir(work) if f.startswith(PACKAGE + "_") and f.endswith(".deb")]
    changes = [f for f in os.listdir(work) if f.endswith(".changes")]
    return os.path.join(work, debs[0]), os.path.join(work, changes[0])


def lint(changes):
    result = run("lintian", "--fail-on", "error", "--display-info", changes)
    print("\n".join("     " + line for line in result.stdout.splitlines()))
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(result.returncode == 0 and not errors, "lintian reports no error",
          "\n".join(errors) + result.stderr[-2000:])


# ---- The installed package ----

def listed_paths():
    out = run("dpkg", "-L", PACKAGE).stdout.splitlines()
    return [p for p in out if p.startswith("/") and p != "/."]


def check_installed(paths):
    bad = []
    for p in paths:
        st = os.lstat(p)
        if stat.S_ISLNK(st.st_mode):
            continue
        if st.st_uid != 0 or st.st_gid != 0 or st.st_mode & 0o022 or st.st_mode & 0o6000:
            bad.append("%s %o %d:%d" % (p, st.st_mode, st.st_uid, st.st_gid))
    check(not bad, "every installed path is root's, writable by root alone, without set-id bits",
          "; ".join(bad))
    for p in ("/usr/bin/vardle-host", "/usr/lib/vardle/vardleCore.bundle/Contents/Info.json",
              APP + "/Olvarin", RESOURCES + "/Mavrel", RESOURCES + "/Sundrel.kext",
              HELPER, "/usr/share/vardle/vardle2.wdgt/index.html",
              "/usr/share/man/man1/vardle-host.1.gz",
              "/usr/share/applications/vardle.desktop"):
        check(p in paths, "the package holds " + p)
    with open("/usr/share/polkit-1/actions/org.vardle.olvarin.policy") as f:
        policy = f.read()
    check('<annotate key="org.freedesktop.policykit.exec.path">%s</annotate>' % HELPER in policy,
          "the polkit action names the installed helper")
    units = [p for p in paths if p.endswith("/vardle-metrics.service")]
    check(len(units) == 1, "the package holds the metrics unit", str(units))
    wants = "/etc/systemd/system/multi-user.target.wants/vardle-metrics.service"
    check(not os.path.lexists(wants), "the metrics unit is off until enabled")
    return units[0] if units else None


def as_nobody(*argv):
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", *argv]


def check_serve(work, browser_dir):
    home = os.path.join(work, "home")
    os.makedirs(home)
    os.chown(home, NOBODY, NOBODY)
    env = {"HOME": home, "PATH": "/usr/bin:/bin"}
    host = subprocess.Popen(as_nobody("/usr/bin/vardle-host", "serve", "--port", "0"),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        url = host.stdout.readline().strip()
        if not check(url.startswith("http://127.0.0.1:"), "vardle-host serve from /usr/bin prints its address",
                     url):
            return
        page = run(os.environ.get("NODE", "node"), "package_page.mjs", url, cwd=browser_dir,
                   timeout=300)
        check(page.returncode == 0 and page.stdout.strip() != "",
              "the served page shows its panels in Chromium",
              page.stdout[-2000:] + page.stderr[-2000:])
        copied = os.path.join(home, "Library/Widgets/vardle2.wdgt/index.html")
        with open("/usr/share/vardle/vardle2.wdgt/index.html", "rb") as f:
            installed = f.read()
        check(os.path.exists(copied) and open(copied, "rb").read() == installed and
              os.stat(copied).st_uid == NOBODY,
              "the first start copied the package's widget into the user's widget folder")
    finally:
        host.terminate()
        try:
            host.wait(timeout=60)
        except subprocess.TimeoutExpired:
            host.kill()
            host.wait()


def unit_command(unit, state):
    with open(unit) as f:
        lines = [line.strip() for line in f]
    start = [line.split("=", 1)[1] for line in lines if line.startswith("ExecStart=")]
    check("DynamicUser=yes" in lines and "StateDirectory=vardle-metrics" in lines,
          "the metrics unit runs as a user of its own with its state folder")
    return start[0].replace("%S", state).split()


def check_metrics(work, unit):
    state = os.path.join(work, "state")
    os.makedirs(os.path.join(state, "vardle-metrics"))
    os.chown(os.path.join(state, "vardle-metrics"), NOBODY, NOBODY)
    command = unit_command(unit, state)
    check("127.0.0.1:9747" in command, "the metrics unit listens on loopback", " ".join(command))
    # In a network namespace of its own, so that the unit's fixed port is surely free.
    scrape = run("unshare", "--net", sys.executable, __file__, "--scrape", json.dumps(command),
                 timeout=180)
    check(scrape.returncode == 0 and "vardle_" in scrape.stdout,
          "the metrics unit's command answers a scrape", scrape.stdout[-1500:] + scrape.stderr[-1500:])


def scrape_inside(command):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    host = subprocess.Popen(as_nobody(*command), env={"PATH": "/usr/bin:/bin"},
                            stderr=subprocess.PIPE, text=True)
    try:
        until = time.monotonic() + 120
        while time.monotonic() < until and host.poll() is None:
            try:
                with urllib.request.urlopen("http://127.0.0.1:9747/metrics", timeout=30) as r:
                    sys.stdout.write(r.read().decode())
                    return 0
            except OSError:
                time.sleep(0.2)
        sys.stderr.write("no answer; the endpoint said: " + (host.stderr.read() if host.poll() is not None else ""))
        return 1
    finally:
        host.terminate()
        host.wait()


# ---- The installed helper and loader, each case in a mount namespace of its own ----

def sh(command):
    subprocess.run(["sh", "-c", command], check=True)


def overlay(folder, mode=0o755):
    """A root-owned copy of folder mounted over it, to change within this namespace only."""
    keep = tempfile.mkdtemp(dir="/run")
    sh("cp -a '%s/.' '%s'" % (folder, keep))
    sh("mount -t tmpfs vardle-test '%s' && cp -a '%s/.' '%s'" % (folder, keep, folder))
    os.chmod(folder, mode)
    shutil.rmtree(keep)


def users_copy(path, work):
    """The file as a user would have it: the same bytes, the user's own."""
    mine = os.path.join(work, "users", os.path.basename(path))
    os.makedirs(os.path.dirname(mine), exist_ok=True)
    shutil.copy(path, mine)
    os.chown(mine, NOBODY, NOBODY)
    return mine


def bind(source, target):
    sh("mount --bind '%s' '%s'" % (source, target))


def link_in_place(path, work):
    copy = os.path.join("/usr/local/lib", "copy-of-" + os.path.basename(path))
    shutil.copy2(path, copy)
    overlay(os.path.dirname(path))
    os.remove(path)
    os.symlink(copy, path)


def entry_of_this_processor():
    with open("/proc/cpuinfo") as f:
        text = f.read()
    vendor = next((line.split(":", 1)[1].strip() for line in text.splitlines()
                   if line.startswith("vendor_id")), "")
    return {"GenuineIntel": "coretemp", "AuthenticAMD": "k10temp",
            "HygonGenuine": "k10temp"}.get(vendor)


CASES = {
    "a loader replaced by a user": lambda w: bind(users_copy(RESOURCES + "/Mavrel", w),
                                                   RESOURCES + "/Mavrel"),
    "a module list replaced by a user": lambda w: bind(
        users_copy(RESOURCES + "/Sundrel.kext/Contents/Linux/coretemp.conf", w),
        RESOURCES + "/Sundrel.kext/Contents/Linux/coretemp.conf"),
    "a helper replaced by a user": lambda w: bind(users_copy(HELPER, w), HELPER),
    "a link at the loader": lambda w: link_in_place(RESOURCES + "/Mavrel", w),
    "a link at the module list": lambda w: link_in_place(
        RESOURCES + "/Sundrel.kext/Contents/Linux/k10temp.conf", w),
    "a link at the helper": lambda w: link_in_place(HELPER, w),
    "a group-writable folder above the resources": lambda w: overlay("/usr/lib/vardle", 0o775),
    "a world-writable folder above the helper": lambda w: overlay("/usr/libexec/vardle", 0o777),
    "a world-writable extensions folder": lambda w: sh(
        "mkdir -p %s && chmod 0777 %s" % (EXTENSIONS, EXTENSIONS)),
}


def helper_case(name, work):
    """Runs inside `unshare --mount`: nothing mounted here is seen outside."""
    sh("mount --make-rprivate /")
    # The extensions and boot-entry folders are private to this namespace, and modprobe notes
    # what it was asked instead of loading anything.
    sh("mount -t tmpfs -o mode=0755 vardle-test /usr/local/lib")
    sh("mount -t tmpfs -o mode=0755 vardle-test %s" % MODULES_LOAD)
    modprobe = os.path.join(work, "modprobe")
    bind(modprobe, "/usr/sbin/modprobe")
    if name != "installs":
        CASES[name](work)
    helper = run(HELPER, "install", env={})
    installed = sorted(os.listdir(EXTENSIONS)) if os.path.isdir(EXTENSIONS) else []
    report = {"status": helper.returncode, "said": helper.stderr, "installed": installed,
              "entries": sorted(os.listdir(MODULES_LOAD))}
    if name == "installs" and helper.returncode == 0:
        loader = EXTENSIONS + "/Mavrel"
        st = os.stat(loader)
        report["loader"] = "%o %d" % (st.st_mode & 0o7777, st.st_uid)
        report["ldd"] = run("ldd", loader).stdout.strip()
        report["entry"] = [open(os.path.join(MODULES_LOAD, e)).read()
                           for e in report["entries"]]
        hostile = os.path.join(work, "hostile")
        ran = run(*as_nobody("env", "-i", "LD_PRELOAD=%s/evil.so" % hostile,
                             "GIO_MODULE_DIR=%s/gio" % hostile, "GCONV_PATH=%s/gconv" % hostile,
                             loader))
        report["run"] = ran.returncode, ran.stderr
        report["marked"] = sorted(os.listdir(os.path.join(hostile, "marks")))
        asked = os.path.join(work, "modprobe.log")
        report["modprobe"] = open(asked).read() if os.path.exists(asked) else None
    print(json.dumps(report))
    return 0


HOSTILE_C = r"""
#include <fcntl.h>
#include <unistd.h>
__attribute__((constructor)) static void mark(void) {
    close(open(MARK, O_WRONLY | O_CREAT, 0666));
}
"""


def prepare_hostile(work):
    """A library whose constructor leaves a mark, where each variable would have it loaded."""
    hostile = os.path.join(work, "hostile")
    for sub in ("marks", "gio", "gconv"):
        os.makedirs(os.path.join(hostile, sub))
    os.chmod(os.path.join(hostile, "marks"), 0o777)
    with open(os.path.join(hostile, "evil.c"), "w") as f:
        f.write(HOSTILE_C)
    lib = os.path.join(hostile, "evil.so")
    built = run("cc", "-shared", "-fPIC", '-DMARK="%s/marks/evil"' % hostile, "-o", lib,
                os.path.join(hostile, "evil.c"))
    if built.returncode != 0:
        raise RuntimeError(built.stderr)
    shutil.copy(lib, os.path.join(hostile, "gio", "libgioevil.so"))
    shutil.copy(lib, os.path.join(hostile, "gconv", "EVIL.so"))
    with open(os.path.join(hostile, "gconv", "gconv-modules"), "w") as f:
        f.write("module INTERNAL EVIL// EVIL 1\nmodule EVIL// INTERNAL EVIL 1\n")
    modprobe = os.path.join(work, "modprobe")
    with open(modprobe, "w") as f:
        f.write('#!/bin/sh\n{ echo "uid=$(id -u) args=$*"; env; } > "%s/modprobe.log"\n' % work)
    os.chmod(modprobe, 0o755)


def check_helper(work):
    prepare_hostile(work)

    def case(name):
        r = run("unshare", "--mount", sys.executable, __file__, "--helper-case", name, work,
                timeout=120)
        try:
            return json.loads(r.stdout.strip().splitlines()[-1])
        except (ValueError, IndexError):
            return {"status": None, "said": r.stdout + r.stderr, "installed": [], "entries": []}

    for name in CASES:
        r = case(name)
        lines = r["said"].splitlines()
        check(r["status"] == 1 and len(lines) == 1 and lines[0].startswith("olvarin-helper: ") and
              r["installed"] == [] and r["entries"] == [],
              "the helper refuses " + name + " with one line, installing nothing", json.dumps(r))
        print("     " + r["said"].strip())
    r = case("installs")
    module = entry_of_this_processor()
    check(r["status"] == 0 and r["installed"] == ["Mavrel", "Sundrel.kext"] and
          r.get("loader") == "4755 0", "the installed helper installs the driver and a set-user-id loader",
          json.dumps(r))
    if module:
        check(r.get("entry") == [module + "\n"], "the boot entry names this processor's driver",
              json.dumps(r))
    ldd = r.get("ldd", "")
    check("statically linked" in ldd or "not a dynamic executable" in ldd,
          "the installed loader is a static executable", ldd)
    check(r.get("marked") == [], "a hostile environment loads nothing into the loader",
          json.dumps(r))
    if module:
        asked = (r.get("modprobe") or "").splitlines()
        env = sorted(asked[1:])
        check(asked[:1] == ["uid=0 args=%s" % module] and
              all(v.split("=", 1)[0] in ("PATH", "PWD", "SHLVL", "_") for v in env),
              "the loader runs modprobe for this processor's driver alone, as root, with a clean environment",
              json.dumps(r.get("modprobe")))


# ---- Purging ----

def check_purged(paths):
    purge = run("dpkg", "--purge", PACKAGE)
    check(purge.returncode == 0, "dpkg --purge removes the package", purge.stderr[-2000:])
    left = []
    for p in paths:
        if not os.path.lexists(p):
            continue
        # A folder other packages share (/usr/bin) stays; anything of ours must go.
        owners = run("dpkg-query", "-S", p).stdout
        if not (os.path.isdir(p) and owners.strip()):
            left.append(p)
    check(not left, "every path dpkg -L listed is gone", " ".join(left))


def main(source, browser_dir):
    if os.geteuid() != 0:
        print("skipped: the package test installs the package system-wide, which needs root")
        return SKIP
    work = tempfile.mkdtemp(prefix="vardle-package-")
    os.chmod(work, 0o755)
    try:
        deb, changes = build(source, work)
        if not deb:
            return 1
        lint(changes)
        # One package test installs at a time on a machine.
        with open("/run/lock/vardle-package-test.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            installed = run("dpkg", "-i", deb)
            if not check(installed.returncode == 0, "dpkg -i installs the package",
                         installed.stdout[-2000:] + installed.stderr[-2000:]):
                run("dpkg", "--purge", PACKAGE)
                return 1
            paths = listed_paths()
            try:
                unit = check_installed(paths)
                check_serve(work, browser_dir)
                if unit:
                    check_metrics(work, unit)
                check_helper(work)
            finally:
                check_purged(paths)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failed


if __name__ == "__main__":
    if sys.argv[1] == "--scrape":
        sys.exit(scrape_inside(json.loads(sys.argv[2])))
    if sys.argv[1] == "--helper-case":
        sys.exit(helper_case(sys.argv[2], sys.argv[3]))
    sys.exit(main(sys.argv[1], sys.argv[2]))
