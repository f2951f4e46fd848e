#!/usr/bin/env python3
"""The demo panel: a small local stand-in for the Brenvale panel.

It serves a page that exercises every bridge command of the desktop shell, the panel's
runtime configuration and its API health endpoint. Tests drive it over a few extra paths:

  POST /__control    {"panel": "up"|"down"|"stall", "health": "up"|"down"|"error"|"stall",
                      "options": {...page options...}, "strict": bool, "config": bool,
                      "page_headers": {...}}
                     -> the current state
                     "down" closes the connection without an answer (the host looks
                     unreachable), "stall" holds the request until the mode changes,
                     "error" answers 503. "strict" serves the pages under a strict
                     Content-Security-Policy (below); "config": false serves a
                     runtime-config.js that sets no window.__APP_CONFIG__; "page_headers" are
                     sent with every page (a Referrer-Policy, say).
  POST /__report     a JSON record from a page; GET /__reports?since=N[&wait=S] returns
                     {"next": M, "reports": [...]} (long-polls up to S seconds when empty)
  GET  /__requests?since=N[&wait=S]   every request the server saw (paths, Origin,
                     Cache-Control and Pragma headers)
  POST /__command    {"role": "main"|"frame", "page": optional page id, "op": ...}: queue
                     work for a page; pages fetch it with GET /__next?role=R&page=P&wait=S
                     and report what came of it. A page that asks again before it has
                     reported on the work it was handed never got it (its request was lost on
                     the way back): it is handed the same work again.
  GET  /__alive      204: a page's check that its requests get through
  GET  /tone.wav    two seconds of a 440 Hz tone (for media that starts on its own)
  GET  /redirect?to=URL                         302 to URL
  GET  /attachment?name=N&seed=S&lines=L[&fail=1][&endless=1]   a file to download
                     (Content-Disposition: attachment): L lines of "S line i"; with fail=1 the
                     connection is cut after half of it; with endless=1 it has no length and
                     never ends (64 KiB of "S" a chunk, at most rate=B bytes a second when
                     given, else as fast as the client takes them)

The control paths always answer, whatever the panel's mode.

The strict mode (--strict, or "strict" above) is how a production panel is served: every page
comes with

  Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self';
                           connect-src 'self' <origin>/api/v1/

so no inline script or style, no eval and no request beyond the panel and its API. The demo
page needs none of those: its runtime configuration is a file (/runtime-config.js) like
everything else.

Usage: server.py [--host 127.0.0.1] [--port 5173] [--strict]   (port 0 picks a free one; the
bound port is printed on standard output as the first line).
"""

import argparse
import json
import select
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

HERE = Path(__file__).resolve().parent

PAGES = ("/", "/index.html", "/frame.html")
STATIC = {
    "/": ("index.html", "text/html; charset=utf-8"),
    "/index.html": ("index.html", "text/html; charset=utf-8"),
    "/frame.html": ("frame.html", "text/html; charset=utf-8"),
    "/panel.js": ("panel.js", "text/javascript; charset=utf-8"),
    "/panel.css": ("panel.css", "text/css; charset=utf-8"),
    "/web-features.js": ("web-features.js", "text/javascript; charset=utf-8"),
    "/sw.js": ("sw.js", "text/javascript; charset=utf-8"),
    "/picture.svg": ("picture.svg", "image/svg+xml"),
}

MODES = {
    "panel": ("up", "down", "stall"),
    "health": ("up", "down", "error", "stall"),
}

MAX_RECORDS = 20000
STALL_LIMIT_S = 60.0
LONG_POLL_LIMIT_S = 25.0


class PanelState:
    """Everything the server remembers, shared by the handler threads."""

    def __init__(self, strict=False):
        self.cond = threading.Condition()
        self.strict = strict
        self.config = True
        self.page_headers = {}
        self.modes = {"panel": "up", "health": "up"}
        self.options = {}
        self.reports = []
        self.requests = []
        self.commands = {"main": [], "frame": []}
        self.next_command_id = 1
        self.handed = {}        # page -> the command last handed to it
        self.answered = set()   # ids of the commands a page has reported on
        self.reported = set()   # (page, pseq) of the reports kept: a report sent again is one

    def snapshot(self):
        with self.cond:
            return {"panel": self.modes["panel"], "health": self.modes["health"],
                    "options": self.options, "strict": self.strict, "config": self.config}

    def control(self, change):
        with self.cond:
            for key, allowed in MODES.items():
                if key in change:
                    if change[key] not in allowed:
                        raise ValueError(f"{key} must be one of {', '.join(allowed)}")
                    self.modes[key] = change[key]
            for key in ("strict", "config"):
                if key in change:
                    if not isinstance(change[key], bool):
                        raise ValueError(f"{key} must be true or false")
                    setattr(self, key, change[key])
            if "options" in change:
                if not isinstance(change["options"], dict):
                    raise ValueError("options must be an object")
                self.options = change["options"]
            if "page_headers" in change:
                headers = change["page_headers"]
                if not isinstance(headers, dict) or not all(
                        isinstance(v, str) for v in headers.values()):
                    raise ValueError("page_headers must map names to texts")
                self.page_headers = headers
            if change.get("clear"):
                self.reports.clear()
                self.requests.clear()
            self.cond.notify_all()

    def wait_while_stalled(self, key):
        """Holds a request while its mode is "stall"; returns the mode it ends with."""
        deadline = time.monotonic() + STALL_LIMIT_S
        with self.cond:
            while self.modes[key] == "stall":
                left = deadline - time.monotonic()
                if left <= 0:
                    return "down"
                self.cond.wait(left)
            return self.modes[key]

    def _append(self, items, record):
        with self.cond:
            record["seq"] = len(items)
            record["t"] = time.time()
            items.append(record)
            if len(items) > MAX_RECORDS:
                raise RuntimeError("record limit reached")
            self.cond.notify_all()

    def add_report(self, record):
        key = (record.get("page"), record.get("pseq"))
        with self.cond:
            if key[1] is not None and key in self.reported:
                return
            self.reported.add(key)
            if record.get("kind") == "result":
                self.answered.add(record.get("id"))
        self._append(self.reports, record)

    def add_request(self, record):
        self._append(self.requests, record)

    def since(self, items, since, wait):
        deadline = time.monotonic() + min(max(wait, 0.0), LONG_POLL_LIMIT_S)
        with self.cond:
            while len(items) <= since:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.cond.wait(left)
            return {"next": len(items), "reports": items[since:]}

    def queue_command(self, command):
        role = command.get("role", "main")
        if role not in self.commands:
            raise ValueError("role must be main or frame")
        with self.cond:
            command = dict(command, id=self.next_command_id)
            self.next_command_id += 1
            self.commands[role].append(command)
            self.cond.notify_all()
            return command["id"]

    def take_command(self, role, page, wait, gone):
        """The first command for this page (or any page of its role), waiting up to `wait`
        seconds. A page that went away meanwhile (`gone()`) takes nothing."""
        deadline = time.monotonic() + min(max(wait, 0.0), LONG_POLL_LIMIT_S)
        with self.cond:
            queue = self.commands.get(role)
            if queue is None:
                return None
            lost = self.handed.get(page)
            if lost is not None and lost["id"] not in self.answered:
                return lost
            while True:
                if gone():
                    return None
                for i, command in enumerate(queue):
                    if command.get("page") in (None, page):
                        self.handed[page] = command
                        return queue.pop(i)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(min(left, 0.25))


class Handler(BaseHTTPRequestHandler):
    server_version = "BrenvaleDemoPanel/1"
    protocol_version = "HTTP/1.1"

    # --- helpers -------------------------------------------------------------------------

    @property
    def state(self) -> PanelState:
        return self.server.state

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("panel %s: %s\n" % (self.address_string(), fmt % args))

    def own_origin(self):
        host = self.headers.get("Host") or "%s:%d" % self.server.server_address[:2]
        return "http://" + host

    def send_body(self, status, body, content_type, extra_headers=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (extra_headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, value, cors=False):
        headers = {"Access-Control-Allow-Origin": "*"} if cors else None
        self.send_body(status, json.dumps(value), "application/json", headers)

    def drop_connection(self):
        """Closes the socket with no answer at all: to the page the host is unreachable."""
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def client_gone(self):
        """True when the client closed its end: a page waiting for an answer sends nothing,
        so a readable socket means end of file."""
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def read_json(self):
        raw = self.read_body()
        return json.loads(raw.decode("utf-8")) if raw else {}

    def query(self):
        return {k: v[-1] for k, v in parse_qs(urlsplit(self.path).query).items()}

    def number(self, name, default):
        try:
            return float(self.query().get(name, default))
        except ValueError:
            return default

    # --- routing -------------------------------------------------------------------------

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "Content-Type")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path = urlsplit(self.path).path
        if path.startswith("/__"):
            return self.control_get(path)
        self.record_request()
        if path.startswith("/api/v1/health"):
            return self.serve_health()
        if self.panel_unreachable():
            return
        if path in STATIC:
            name, content_type = STATIC[path]
            headers = None
            if path in PAGES:
                headers = dict(self.state.page_headers)
                if self.state.strict:
                    headers["Content-Security-Policy"] = self.strict_policy()
            return self.send_body(200, (HERE / name).read_bytes(), content_type, headers)
        if path == "/runtime-config.js":
            if not self.state.config:
                return self.send_body(200, "// no runtime configuration\n",
                                      "text/javascript; charset=utf-8")
            config = {"VITE_API_BASE_URL": self.own_origin() + "/api/v1"}
            return self.send_body(200, "window.__APP_CONFIG__ = %s;\n" % json.dumps(config),
                                  "text/javascript; charset=utf-8")
        if path == "/panel-options.js":
            options = self.state.snapshot()["options"]
            return self.send_body(200, "window.__mockPanelOptions = %s;\n" % json.dumps(options),
                                  "text/javascript; charset=utf-8")
        if path == "/redirect":
            self.send_response(302)
            self.send_header("Location", self.query().get("to", "/"))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/attachment":
            return self.serve_attachment()
        if path == "/tone.wav":
            return self.send_body(200, TONE, "audio/wav")
        if path == "/favicon.ico":
            return self.send_body(204, b"", "image/x-icon")
        self.send_body(404, "not found\n", "text/plain; charset=utf-8")

    def do_POST(self):
        path = urlsplit(self.path).path
        try:
            if path == "/__control":
                self.state.control(self.read_json())
                return self.send_json(200, self.state.snapshot())
            if path == "/__report":
                record = self.read_json()
                if not isinstance(record, dict):
                    raise ValueError("a report is a JSON object")
                record["origin_header"] = self.headers.get("Origin")
                self.state.add_report(record)
                return self.send_json(200, {"ok": True}, cors=True)
            if path == "/__command":
                return self.send_json(200, {"id": self.state.queue_command(self.read_json())})
        except (ValueError, json.JSONDecodeError) as err:
            return self.send_json(400, {"error": str(err)}, cors=True)
        self.record_request()
        if self.panel_unreachable():
            return
        self.read_body()
        self.send_body(405, "method not allowed\n", "text/plain; charset=utf-8")

    def control_get(self, path):
        since = int(self.number("since", 0))
        wait = self.number("wait", 0)
        if path == "/__reports":
            return self.send_json(200, self.state.since(self.state.reports, since, wait))
        if path == "/__requests":
            return self.send_json(200, self.state.since(self.state.requests, since, wait))
        if path == "/__state":
            return self.send_json(200, self.state.snapshot())
        if path == "/__alive":
            return self.send_body(204, b"", "text/plain", {"Access-Control-Allow-Origin": "*"})
        if path == "/__next":
            query = self.query()
            command = self.state.take_command(query.get("role", "main"), query.get("page"),
                                              wait, self.client_gone)
            if command is None and self.client_gone():
                return self.drop_connection()
            return self.send_json(200, {"command": command}, cors=True)
        self.send_json(404, {"error": "unknown control path"})

    def serve_attachment(self):
        query = self.query()
        body = attachment_bytes(query.get("seed", "x"), int(query.get("lines", "10")))
        name = query.get("name", "file.txt").replace('"', "")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        if query.get("endless") == "1":
            return self.serve_endless(query.get("seed", "x"), self.number("rate", 0))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if query.get("fail") == "1":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            return self.drop_connection()
        self.wfile.write(body)

    def serve_endless(self, seed, rate):
        """A download without a length that never ends: chunks until the client goes."""
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        chunk = (seed.encode() * (65536 // max(len(seed), 1) + 1))[:65536]
        framed = b"%x\r\n%s\r\n" % (len(chunk), chunk)
        self.close_connection = True
        started = time.monotonic()
        sent = 0
        try:
            while True:
                self.wfile.write(framed)
                sent += len(chunk)
                if rate > 0:
                    ahead = sent / rate - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)
        except OSError:
            pass

    def strict_policy(self):
        return ("default-src 'self'; script-src 'self'; style-src 'self'; "
                f"connect-src 'self' {self.own_origin()}/api/v1/")

    # --- the panel's reachability ----------------------------------------------------------

    def record_request(self):
        self.state.add_request({"method": self.command, "path": self.path,
                                "origin_header": self.headers.get("Origin"),
                                "cache_control": self.headers.get("Cache-Control"),
                                "pragma": self.headers.get("Pragma"),
                                "panel": self.state.modes["panel"],
                                "health": self.state.modes["health"]})

    def panel_unreachable(self):
        """True when the request was answered by dropping it (the panel is down)."""
        mode = self.state.wait_while_stalled("panel")
        if mode == "down":
            self.drop_connection()
            return True
        return False

    def serve_health(self):
        if self.panel_unreachable():
            return
        mode = self.state.wait_while_stalled("health")
        if mode == "down":
            return self.drop_connection()
        if mode == "error":
            return self.send_json(503, {"status": "unavailable"}, cors=True)
        self.send_json(200, {"status": "ok"}, cors=True)


def tone_wav(seconds=2, rate=8000, hz=440):
    """A sine tone at full volume, the ring of a call: 16-bit mono PCM in a WAV file."""
    import math
    import struct
    frames = b"".join(struct.pack("<h", int(20000 * math.sin(2 * math.pi * hz * i / rate)))
                      for i in range(seconds * rate))
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(frames), b"WAVE", b"fmt ", 16,
                         1, 1, rate, rate * 2, 2, 16, b"data", len(frames))
    return header + frames


TONE = tone_wav()


def attachment_bytes(seed, lines):
    """The body of /attachment: the tests compute the same bytes to compare."""
    return "".join(f"{seed} line {i}\n" for i in range(lines)).encode()


class PanelServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, verbose, strict=False):
        super().__init__(address, Handler)
        self.state = PanelState(strict)
        self.verbose = verbose


def main():
    parser = argparse.ArgumentParser(description="Brenvale demo panel")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=5173, help="0 picks a free port")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    parser.add_argument("--strict", action="store_true",
                        help="serve the pages under a strict Content-Security-Policy")
    args = parser.parse_args()

    try:
        server = PanelServer((args.host, args.port), args.verbose, args.strict)
    except OSError as err:
        sys.stderr.write(f"demo panel: cannot listen on {args.host}:{args.port}: {err}\n")
        return 1
    port = server.server_address[1]
    print(port, flush=True)
    strict = " (strict Content-Security-Policy)" if args.strict else ""
    sys.stderr.write(f"demo panel on http://{args.host}:{port}/{strict}\n")
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
