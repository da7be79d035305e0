#!/usr/bin/env python3
"""Starts and stops olmero-service for the Windows suites run under wine.

A Windows program under wine can start a Linux program, but sees it end at
once, with no exit code: it cannot wait for its address line, read its
request log or stop it. This launcher, a Linux process, does that for it on
127.0.0.1. tests/support/ServiceProcess_win.cpp is its client.

    service_launcher.py --service build/bin/olmero-service --port-file F --daemon
        starts a launcher in the background; returns once it listens, its
        port written to F.
    service_launcher.py --port-file F --stop
        stops that launcher and every service it started.

The launcher runs its own copy of the service (F.olmero-service), made when
it starts.

Protocol: one connection per request; the client sends one JSON object on
one line, the launcher answers one JSON object on one line and closes.

    {"cmd": "start", "args": [...], "timeout_ms": N}
        -> {"ok": true, "id": "3", "url": "http://127.0.0.1:P/", "pid": N}
    {"cmd": "log", "id": I, "from": N, "wait_ms": M}
        -> {"ok": true, "data": base64, "end": N, "running": bool}
        the service's stderr from byte N; waits (at most M ms) until there
        is some, or the service has ended.
    {"cmd": "running", "id": I}      -> {"ok": true, "running": bool}
    {"cmd": "stop", "id": I, "from": N}
        SIGTERM, then SIGKILL; "kill" sends SIGKILL at once. Both answer like
        "log" with the rest of the log, and forget the service.
    {"cmd": "quit"}                  -> stops every service, then the launcher.
    {"cmd": "cli", "args": [...], "stdin": base64, "timeout_ms": N}
        -> {"ok": true, "code": N, "stdout": base64, "stderr": base64}
        runs the Linux trivane-cli (--cli) to its end: the reference the
        Windows programs' files are compared with.
Errors: {"ok": false, "error": text, "log": base64 (when a start failed)}.

Windows paths among a service's arguments ("C:/x", "Z:\\x") are given to it
as the Linux paths wine maps them to ($WINEPREFIX/dosdevices).
"""

import argparse
import base64
import json
import os
import re
import select
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import threading
import time

STOP_WAIT_S = 3.0
REQUEST_READ_S = 10.0


def wine_prefix():
    # The same default as scripts/windows/wine-run.
    prefix = os.environ.get("WINEPREFIX")
    if prefix:
        return prefix
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "trivane", "wine64")


DRIVE_PATH = re.compile(r"^([A-Za-z]):[\\/]")


def unix_path(arg):
    """The Linux path of a Windows path ("C:/..."), other arguments as they are."""
    m = DRIVE_PATH.match(arg)
    if not m:
        return arg
    drive = os.path.join(wine_prefix(), "dosdevices", m.group(1).lower() + ":")
    root = os.path.realpath(drive)
    rest = arg[3:].replace("\\", "/")
    return os.path.join(root, rest) if rest else root


class Service:
    def __init__(self, ident, program, args):
        self.id = ident
        self.args = [unix_path(a) for a in args]
        self.log = bytearray()
        self.changed = threading.Condition()
        self.stdout = bytearray()
        self.ended = False
        self.proc = subprocess.Popen([program] + self.args, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.readers = [threading.Thread(target=self._read, args=(self.proc.stdout, self.stdout), daemon=True),
                        threading.Thread(target=self._read, args=(self.proc.stderr, self.log), daemon=True)]
        for r in self.readers:
            r.start()

    def _read(self, stream, into):
        while True:
            chunk = stream.read1(65536)
            with self.changed:
                if not chunk:
                    self.ended = self.ended or stream is self.proc.stderr
                    self.changed.notify_all()
                    return
                into.extend(chunk)
                self.changed.notify_all()

    def wait_address(self, timeout_s):
        """The address line the service prints once it listens; None if it
        ended first or took longer than timeout_s."""
        deadline = time.monotonic() + timeout_s
        with self.changed:
            while b"\n" not in self.stdout:
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    return None
                self.changed.wait(min(left, 0.5))
            return self.stdout[:self.stdout.index(b"\n")].decode("utf-8", "replace").strip()

    def running(self):
        return self.proc.poll() is None

    def read_log(self, start, wait_s):
        deadline = time.monotonic() + max(0.0, wait_s)
        with self.changed:
            while len(self.log) <= start and self.running() and not self.ended:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                # The process can end with its stderr still open by a child:
                # look at it again at least every half second.
                self.changed.wait(min(left, 0.5))
            return bytes(self.log[start:]), len(self.log)

    def end(self, at_once):
        if self.running():
            if not at_once:
                self.proc.terminate()
                try:
                    self.proc.wait(STOP_WAIT_S)
                except subprocess.TimeoutExpired:
                    pass
            if self.running():
                self.proc.kill()
            try:
                self.proc.wait(STOP_WAIT_S)
            except subprocess.TimeoutExpired:
                pass
        # What it wrote up to its end belongs to the log.
        for r in self.readers:
            r.join(STOP_WAIT_S)


class Launcher:
    def __init__(self, program, cli=None):
        self.program = program
        self.cli = cli
        self.services = {}
        self.lock = threading.Lock()
        self.next_id = 1
        self.activity = threading.Event()

    def handle(self, req):
        self.activity.set()
        cmd = req.get("cmd")
        if cmd == "start":
            return self.start(req.get("args", []), req.get("timeout_ms", 60000))
        if cmd == "cli":
            return self.run_cli(req.get("args", []), base64.b64decode(req.get("stdin", "")),
                                req.get("timeout_ms", 120000))
        if cmd == "quit":
            # Answered once every service has ended: the caller may then
            # take their databases away.
            self.stop_all()
            return {"ok": True}
        with self.lock:
            service = self.services.get(str(req.get("id")))
        if service is None:
            return {"ok": False, "error": "no service %r" % req.get("id")}
        if cmd == "running":
            return {"ok": True, "running": service.running()}
        if cmd == "log":
            data, end = service.read_log(int(req.get("from", 0)), int(req.get("wait_ms", 0)) / 1000.0)
            return {"ok": True, "data": base64.b64encode(data).decode(), "end": end, "running": service.running()}
        if cmd in ("stop", "kill"):
            service.end(at_once=cmd == "kill")
            with self.lock:
                self.services.pop(service.id, None)
            data, end = service.read_log(int(req.get("from", 0)), 0)
            return {"ok": True, "data": base64.b64encode(data).decode(), "end": end, "running": False}
        return {"ok": False, "error": "unknown command %r" % cmd}

    def start(self, args, timeout_ms):
        if not (os.path.isfile(self.program) and os.access(self.program, os.X_OK)):
            return {"ok": False, "error": "olmero-service introuvable : %s" % self.program}
        with self.lock:
            ident = str(self.next_id)
            self.next_id += 1
        try:
            service = Service(ident, self.program, [str(a) for a in args])
        except OSError as e:
            return {"ok": False, "error": "olmero-service ne démarre pas : %s" % e}
        url = service.wait_address(timeout_ms / 1000.0)
        if url is None:
            why = "arrêté" if not service.running() else "délai dépassé"
            service.end(at_once=True)
            return {"ok": False, "error": "olmero-service n'a pas donné son adresse (%s)" % why,
                    "log": base64.b64encode(bytes(service.log)).decode()}
        with self.lock:
            self.services[ident] = service
        return {"ok": True, "id": ident, "url": url, "pid": service.proc.pid, "args": service.args}

    def run_cli(self, args, stdin, timeout_ms):
        if not self.cli or not (os.path.isfile(self.cli) and os.access(self.cli, os.X_OK)):
            return {"ok": False, "error": "trivane-cli introuvable : %s" % self.cli}
        try:
            p = subprocess.run([self.cli] + [unix_path(str(a)) for a in args], input=stdin, capture_output=True,
                               timeout=timeout_ms / 1000.0)
        except subprocess.TimeoutExpired:
            return {"ok": False, "error": "trivane-cli n'a pas fini en %d ms" % timeout_ms}
        except OSError as e:
            return {"ok": False, "error": "trivane-cli ne démarre pas : %s" % e}
        return {"ok": True, "code": p.returncode, "stdout": base64.b64encode(p.stdout).decode(),
                "stderr": base64.b64encode(p.stderr).decode()}

    def stop_all(self):
        with self.lock:
            services = list(self.services.values())
            self.services.clear()
        for s in services:
            s.end(at_once=False)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.connection.settimeout(REQUEST_READ_S)
        try:
            line = self.rfile.readline()
            req = json.loads(line.decode("utf-8"))
            reply = self.server.launcher.handle(req)
        except (OSError, ValueError) as e:
            req, reply = {}, {"ok": False, "error": "bad request: %s" % e}
        try:
            self.wfile.write(json.dumps(reply).encode("utf-8") + b"\n")
            self.wfile.flush()
        except OSError:
            pass
        if req.get("cmd") == "quit":
            threading.Thread(target=self.server.shutdown, daemon=True).start()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def request(port, req, timeout_s=10.0):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout_s) as s:
        s.sendall(json.dumps(req).encode("utf-8") + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        return json.loads(data.decode("utf-8"))


def read_port(port_file):
    try:
        with open(port_file) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def stop_launcher(port_file):
    """Asks the launcher of port_file to quit; True when none is left."""
    port = read_port(port_file)
    if port is None:
        return True
    try:
        # Its services get STOP_WAIT_S twice each to end: a generous bound.
        request(port, {"cmd": "quit"}, timeout_s=60.0)
    except (OSError, ValueError) as e:
        print("service_launcher: the launcher on port %d does not answer (%s)" % (port, e), file=sys.stderr)
        return False
    finally:
        try:
            os.unlink(port_file)
        except OSError:
            pass
    return True


def serve(args, ready_fd=None):
    launcher = Launcher(os.path.abspath(args.service), os.path.abspath(args.cli) if args.cli else None)
    server = Server(("127.0.0.1", 0), Handler)
    server.launcher = launcher
    port = server.server_address[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, args.port_file)

    def on_signal(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    def idle_watch():
        # A launcher left behind (ctest interrupted before its cleanup) ends
        # by itself once no suite has asked anything for a while.
        while launcher.activity.wait(args.idle_exit):
            launcher.activity.clear()
        server.shutdown()
    threading.Thread(target=idle_watch, daemon=True).start()

    if ready_fd is not None:
        os.write(ready_fd, b"%d\n" % port)
        os.close(ready_fd)
    try:
        server.serve_forever(poll_interval=0.5)
    finally:
        launcher.stop_all()
        server.server_close()
        if read_port(args.port_file) == port:
            try:
                os.unlink(args.port_file)
            except OSError:
                pass


def daemonize(args):
    """Forks the launcher; returns once it listens (or fails)."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        os.setsid()
        log = os.open(args.port_file + ".log", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.dup2(log, 1)
        os.dup2(log, 2)
        try:
            serve(args, write_end)
        finally:
            os._exit(0)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 30.0)
    line = os.read(read_end, 64) if ready else b""
    os.close(read_end)
    if not line.strip():
        print("service_launcher: the launcher did not start (see %s.log)" % args.port_file, file=sys.stderr)
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
        return 1
    print("service_launcher: listening on 127.0.0.1:%s" % line.decode().strip())
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port-file", required=True, help="where the launcher writes its port")
    parser.add_argument("--service", help="the Linux olmero-service to run")
    parser.add_argument("--cli", help="the Linux trivane-cli the suites may run (the reference they compare with)")
    parser.add_argument("--daemon", action="store_true", help="run in the background once listening")
    parser.add_argument("--stop", action="store_true", help="stop the launcher of --port-file")
    parser.add_argument("--idle-exit", type=float, default=1800.0,
                        help="seconds without a request after which the launcher ends")
    args = parser.parse_args()
    args.port_file = os.path.abspath(args.port_file)
    if args.stop:
        return 0 if stop_launcher(args.port_file) else 1
    if not args.service:
        parser.error("--service is needed to start a launcher")
    if not (os.path.isfile(args.service) and os.access(args.service, os.X_OK)):
        print("service_launcher: olmero-service introuvable : %s" % args.service, file=sys.stderr)
        return 1
    # One launcher per port file: one left from an interrupted run goes first.
    if not stop_launcher(args.port_file):
        return 1
    # Its own copy: a rebuild of the Linux folder while the suites run
    # (a shared checkout) leaves no service missing or half-written.
    copy = args.port_file + ".olmero-service"
    try:
        shutil.copy2(args.service, copy + ".tmp")
        os.replace(copy + ".tmp", copy)
    except OSError as e:
        print("service_launcher: copy of %s impossible: %s" % (args.service, e), file=sys.stderr)
        return 1
    args.service = copy
    if args.daemon:
        return daemonize(args)
    serve(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
