#!/usr/bin/env python3
"""The update check on the real machine's HTTP client against a test server on loopback: a
property list, garbage, an oversized body, bodies that do not end as their framing says and a
stall past the time-out.

update_check_test.py VARDLE_HOST
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dbus"))
from harness import Checks, Repl  # noqa: E402

HOST = sys.argv[1]
PLIST = ('<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><string>%s</string>'
         '</plist>')
# Chunked bodies that end before their last chunk: one chunk that claims 2^64 - 1 bytes, and
# one the server cuts off. The connection closes after them.
BROKEN = {"chunk-huge": b"FFFFFFFFFFFFFFFF\r\n" + (PLIST % "1.97").encode(),
          "chunk-cut": b"10\r\n" + (PLIST % "1.97").encode()[:16] + b"\r\n"}


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    mode = "plist"
    hashes = []


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path != "/legacy/vardle2.xml":
            self.send_error(404)
            return
        mode = self.server.mode  # before the hash: the test moves on once it sees the hash
        self.server.hashes.append(urllib.parse.parse_qs(url.query).get("hash", [""])[0])
        if mode == "stall":
            # Held until the test lets go (at its end): a call that waited for this answer
            # could only come back after the handler ends.
            self.server.release.wait(120)
            self.server.stall_ended = True
            return
        if mode in BROKEN:
            self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + BROKEN[mode])
            return
        body = {"plist": (PLIST % "1.97 'quoted'").encode(),
                "garbage": b"\xff\xfe not a list",
                "huge": (PLIST % ("x" * 100000)).encode()}[mode]
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def repl_for(server):
    home = tempfile.mkdtemp(prefix="vardle-update-")
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent",
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
    env.pop("DISPLAY", None)
    return Repl(HOST, env, home, "--maker-server", server)


def versions(repl):
    return [e["args"][0][0] for e in repl.events
            if e["event"] == "page-call" and e["function"] == "checkNewVersion"]


def main():
    check = Checks()

    server = Server(("127.0.0.1", 0), Handler)
    server.release = threading.Event()
    server.stall_ended = False
    threading.Thread(target=server.serve_forever, daemon=True).start()
    repl = repl_for(f"http://127.0.0.1:{server.server_address[1]}")
    try:
        for mode, version in (("plist", "1.97 'quoted'"), ("garbage", "?.?"), ("huge", "?.?")):
            server.mode = mode
            before = len(versions(repl))
            check(repl.send({"call": "checkForUpdates"}) == {"result": []},
                  "answers an empty array at once")
            repl.send({"advance": 1.5})
            check(versions(repl)[before:] == [version], f"a {mode} answer gives {version!r}")
        check(len(set(server.hashes)) == len(server.hashes) == 3,
              "every request has an address of its own")

        # A broken answer is a failed connection: no call into the page. Its end is looked for
        # once the time-out has passed for it, with the stall's.
        before = len(versions(repl))
        for mode in BROKEN:
            server.mode = mode
            asked = len(server.hashes)
            repl.send({"call": "checkForUpdates"})
            for _ in range(100):
                if len(server.hashes) > asked:
                    break
                repl.send({"advance": 0.1})
            check(len(server.hashes) > asked, f"the {mode} answer was asked for")

        server.mode = "stall"
        answer = repl.send({"call": "checkForUpdates"})
        check(answer == {"result": []} and not server.stall_ended,
              "a stalling server does not hold the call")
        repl.send({"advance": 11})
        check(len(versions(repl)) == before,
              "broken answers and a stall past the time-out never reach the page")
        repl.send({"call": "checkForUpdates"})
        repl.send({"close": True})  # with a check in flight
        repl.send({"advance": 0.5})
        check(len(versions(repl)) == before, "a core destroyed with a check in flight hears nothing")
    finally:
        server.release.set()
        repl.close()
        server.shutdown()
    sys.exit(check.exit_code())


if __name__ == "__main__":
    main()
