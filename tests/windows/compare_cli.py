#!/usr/bin/env python3
"""Runs the Linux trivane-cli and trivane-cli.exe (under wine) against one
olmero-service on 127.0.0.1 with the same inputs, and compares what they give
byte for byte: exit codes, standard output and error, settings, result and
report files, and a batch run stopped part way then taken up with --resume.

Usage: compare_cli.py --linux-bin DIR --exe trivane-cli.exe --wine-run scripts/windows/wine-run

Exits 0 when both programs agree everywhere, 1 on any difference (the first
differing line of each file is printed), 2 when the check itself cannot run.
"""
import argparse
import os
import random
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

# Every program run and every wait is bounded: wine may take a few seconds to
# start a program on a loaded machine, never a minute.
RUN_TIMEOUT_S = 120
SERVICE_START_TIMEOUT_S = 60
EOF_TIMEOUT_S = 10

# The stopped run takes this many numbers before the account runs dry.
STOP_AFTER = 15
RESUME_UNITS = 1000


class CheckError(Exception):
    """The check itself cannot go on (not a difference between the programs)."""


def first_difference(a: bytes, b: bytes):
    """The 1-based number of the first differing line and both lines (with
    their line ends, so that CR LF against LF shows), or None when equal."""
    if a == b:
        return None
    la = a.splitlines(keepends=True)
    lb = b.splitlines(keepends=True)
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else b"<fin du fichier>"
        y = lb[i] if i < len(lb) else b"<fin du fichier>"
        if x != y:
            return i + 1, x, y
    return None  # unreachable: equal lines mean equal bytes


def run_reaped(proc, stdin: bytes, timeout: float):
    """Feeds stdin to a started program, waits for it (killed after timeout:
    subprocess.TimeoutExpired), then reads both outputs to their end:
    (code, stdout, stderr). Reaped first, then read: wine-run copies the
    output out until the program's process is gone, and a process not yet
    waited for is not gone."""
    chunks = {"out": [], "err": []}

    def drain(name, pipe):
        # Chunk by chunk: what has come is there to take even while the
        # pipe stays open.
        while True:
            data = os.read(pipe.fileno(), 65536)
            if not data:
                return
            chunks[name].append(data)

    readers = [threading.Thread(target=drain, args=(n, pp), daemon=True)
               for n, pp in (("out", proc.stdout), ("err", proc.stderr))]
    for t in readers:
        t.start()
    try:
        proc.stdin.write(stdin)
        proc.stdin.close()
    except BrokenPipeError:
        pass  # a program that reads nothing may be gone already
    try:
        code = proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(10)
        raise
    # The end of both outputs comes a little after the program's own:
    # wine-run may copy them out of files. Or never: wine's services, when
    # this program is the one that started them, keep its pipes open as
    # long as they live; what the program wrote has come by then.
    for t in readers:
        t.join(EOF_TIMEOUT_S)
    return code, b"".join(chunks["out"]), b"".join(chunks["err"])


class Report:
    def __init__(self):
        self.failures = []
        self.checks = 0

    def same(self, what: str, linux: bytes, windows: bytes):
        self.checks += 1
        diff = first_difference(linux, windows)
        if diff is None:
            return True
        line, x, y = diff
        self.failures.append(what)
        print(f"DIFFÉRENCE {what}, ligne {line} :")
        print(f"    linux   : {x!r}")
        print(f"    windows : {y!r}")
        return False

    def expect(self, what: str, ok: bool, detail: str = ""):
        self.checks += 1
        if not ok:
            self.failures.append(what)
            print(f"ÉCHEC {what}" + (f" : {detail}" if detail else ""))
        return ok


class Service:
    """olmero-service on a free port of 127.0.0.1; its request log (stderr)
    goes to a file read by offset, so each run's requests can be told apart.
    The service writes a request's log line before sending its reply, so once
    a client has ended, all of its requests are in the log."""

    def __init__(self, binary: str, folder: str):
        self.db = os.path.join(folder, "service.db")
        self.log_path = os.path.join(folder, "service.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            [binary, "--port", "0", "--bind", "127.0.0.1", "--db", self.db],
            stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL)
        first = []
        reader = threading.Thread(target=lambda: first.append(self.proc.stdout.readline()), daemon=True)
        reader.start()
        reader.join(SERVICE_START_TIMEOUT_S)
        line = first[0].decode("ascii", "replace").strip() if first else ""
        if not re.fullmatch(r"http://127\.0\.0\.1:\d+/", line):
            self.stop()
            raise CheckError(f"olmero-service n'a pas donné son adresse : {line!r}")
        self.url = line

    def log_size(self) -> int:
        return os.path.getsize(self.log_path)

    def lookups_between(self, start: int, end: int) -> list:
        """The num= of every lookup request logged between two offsets, in order."""
        with open(self.log_path, "rb") as f:
            f.seek(start)
            lines = f.read(end - start).decode("utf-8", "replace").splitlines()
        nums = []
        for line in lines:
            m = re.search(r" GET /ResultatBox\.asp\?num=([^&]*)&", line)
            if m:
                nums.append(m.group(1))
        return nums

    def _connect(self):
        # A short write beside the running service waits for the database lock
        # as the service itself would (busy time-out), never longer.
        return sqlite3.connect(self.db, timeout=10)

    def query(self, statement: str, args=()):
        con = self._connect()
        try:
            return con.execute(statement, args).fetchall()
        finally:
            con.close()

    def script(self, statements: str):
        con = self._connect()
        try:
            with con:
                con.executescript(statements)
        finally:
            con.close()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.log.close()


class Side:
    """One of the two programs, with its own folder: its settings file and its
    copies of the inputs live there, and paths it prints are read back to the
    folder's placeholder."""

    def __init__(self, name, folder, command, native_folder_forms, separator):
        self.name = name
        self.folder = folder
        self.command = command
        # Every spelling under which the program may print its folder, and
        # the separator its system writes after it.
        self.folder_forms = native_folder_forms
        self.separator = separator

    def path(self, name: str) -> str:
        """The path of a file of the folder as this program is given it."""
        raise NotImplementedError

    def run(self, args, stdin: bytes = b"", env=None):
        started = time.monotonic()
        try:
            proc = subprocess.Popen(self.command + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, cwd=self.folder, env=env)
        except OSError as e:  # a program being built again at that moment, say
            raise CheckError(f"{self.name} : {self.command[-1]} ne démarre pas : {e}")
        try:
            code, out, err = run_reaped(proc, stdin, RUN_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            raise CheckError(f"{self.name} : {' '.join(args)} n'a pas fini en {RUN_TIMEOUT_S} s")
        p = subprocess.CompletedProcess(args, code, out, err)
        took = time.monotonic() - started
        shown = [a for a in args if a not in ("--service-url", "--settings") and not a.startswith(("http:", "/", "Z:"))]
        print(f"  {self.name:7} {took:5.1f} s  code {p.returncode}  {' '.join(shown)}", flush=True)
        return p.returncode, p.stdout, p.stderr, took

    def normalise(self, data: bytes) -> bytes:
        """The folder's paths read back as <DOSSIER>/: the two programs live in
        different folders and Windows writes Z:\\... where Linux writes /...;
        only the lines holding a path change, the rest stays byte for byte.
        A path in the other system's spelling (Z:/... on Windows) is left as
        it is, and so differs."""
        for form in self.folder_forms:
            data = re.sub(re.escape(form) + rb"(?:" + re.escape(self.separator) + rb"|(?![\\/]))", b"<DOSSIER>/", data)
        return data

    def read(self, name: str) -> bytes:
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()


class LinuxSide(Side):
    def __init__(self, folder, binary):
        super().__init__("linux", folder, [binary], [folder.encode()], b"/")

    def path(self, name):
        return os.path.join(self.folder, name)


class WindowsSide(Side):
    def __init__(self, folder, wine_run, exe):
        # Wine's drive Z: is the root of the Unix tree.
        self.win_folder = "Z:" + folder.replace("/", "\\")
        forms = [self.win_folder.encode(), self.win_folder.lower().encode()]
        super().__init__("windows", folder, [wine_run, exe], forms, b"\\")

    def path(self, name):
        return self.win_folder + "\\" + name


class WineKeeper:
    """An idle wine program (cmd reading its standard input) for the whole
    check: with its wineserver and desktop already up, wine starts a program
    in well under a second instead of several."""

    def __init__(self, wine_run, env):
        self.proc = subprocess.Popen([wine_run, "cmd"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, env=env)

    def stop(self):
        try:
            self.proc.stdin.close()  # end of input: cmd ends
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(10)


def free_closed_port() -> int:
    """A port of 127.0.0.1 nobody listens on (taken, then let go)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Comparison:
    def __init__(self, args, work):
        self.work = work
        self.report = Report()
        self.service = Service(os.path.join(args.linux_bin, "olmero-service"), work)
        self.linux = LinuxSide(os.path.join(work, "linux"), os.path.join(args.linux_bin, "trivane-cli"))
        self.windows = WindowsSide(os.path.join(work, "windows"), args.wine_run, args.exe)
        for side in self.sides():
            os.makedirs(side.folder)
        os.makedirs(os.path.join(work, "runs"))
        self.runs = 0
        self.env = dict(os.environ)
        # Nothing but the service on 127.0.0.1: no proxy, no address from the
        # caller's environment, the same locale for both programs.
        for var in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                    "TRIVANE_SERVICE_URL", "TRIVANE_SITE_URL", "TRIVANE_SETTINGS", "TRIVANE_TEST_KILL_AT"):
            self.env.pop(var, None)
        self.env["LANG"] = "C.UTF-8"
        self.env["LC_ALL"] = "C.UTF-8"
        self.env["TRIVANE_HTTP_TIMEOUT_MS"] = "20000"
        self.slowest = 0.0
        self.keeper = WineKeeper(args.wine_run, self.env)

    def sides(self):
        return (self.linux, self.windows)

    def write_both(self, name: str, data: bytes):
        for side in self.sides():
            with open(os.path.join(side.folder, name), "wb") as f:
                f.write(data)

    def run_both(self, what, args_of, stdin=b"", settings="Trivane.ini", url=None, expect_exit=None,
                 before=None, after=None):
        """Runs the same command on both sides (Linux first, then Windows) and
        compares exit code, standard output and standard error. args_of gives a
        side's arguments (file paths differ). Returns both results."""
        results = []
        for side in self.sides():
            args = ["--service-url", url or self.service.url, "--settings", side.path(settings)] + args_of(side)
            if before:
                before(side)
            code, out, err, took = side.run(args, stdin, self.env)
            if after:
                after(side)
            # Kept as written, for a look with --keep.
            self.runs += 1
            for stream, data in (("out", out), ("err", err)):
                with open(os.path.join(self.work, "runs", f"{self.runs:02d}-{side.name}.{stream}"), "wb") as f:
                    f.write(data)
            self.slowest = max(self.slowest, took)
            results.append((code, side.normalise(out), side.normalise(err)))
        (lc, lo, le), (wc, wo, we) = results
        r = self.report
        r.same(f"{what} : code de sortie", str(lc).encode(), str(wc).encode())
        r.same(f"{what} : sortie standard", lo, wo)
        r.same(f"{what} : sortie d'erreur", le, we)
        if expect_exit is not None:
            # Both programs agreeing on a failure to run at all proves nothing.
            r.expect(f"{what} : code de sortie attendu {expect_exit}", lc == expect_exit,
                     f"linux {lc}, windows {wc}\n    sortie d'erreur linux : {le[:400]!r}")
        return results

    def same_files(self, what, name, normalise=False):
        data = []
        for side in self.sides():
            p = os.path.join(side.folder, name)
            if not os.path.exists(p):
                data.append(b"<absent>")
                continue
            content = side.read(name)
            data.append(side.normalise(content) if normalise else content)
        self.report.same(f"{what} : {name}", data[0], data[1])
        return data

    def same_listing(self, what):
        listing = [("\n".join(sorted(os.listdir(s.folder))) + "\n").encode() for s in self.sides()]
        self.report.same(f"{what} : fichiers du dossier", listing[0], listing[1])

    # ---- Account and lookups -------------------------------------------------

    def account_and_lookups(self):
        self.write_both("Trivane.ini", b"")
        self.run_both("status sans identification", lambda s: ["status"], expect_exit=3)
        self.run_both("login DEMO (LF)", lambda s: ["login", "DEMO"], stdin=b"demo\n", expect_exit=0)
        self.same_files("login DEMO", "Trivane.ini")
        # A password piped from a Windows file ends with CR LF.
        self.run_both("login DEMO (CR LF)", lambda s: ["login", "DEMO"], stdin=b"demo\r\n", expect_exit=0)
        self.same_files("login DEMO (CR LF)", "Trivane.ini")
        self.run_both("status", lambda s: ["status"], expect_exit=0)
        encoded = self.run_both("encode", lambda s: ["encode", "Pâtisserie & Fils", "--key", "7"],
                                expect_exit=0)[0][1].strip().decode()
        self.run_both("decode", lambda s: ["decode", encoded], expect_exit=0)
        self.run_both("status --json", lambda s: ["status", "--json"], expect_exit=0)

        lookups = [
            (["01 23 45 67 89"], 0),                 # listed, accents, two-line former holders
            (["01 23 45 67 89", "--json"], 0),
            (["0123456780"], 1),                     # not listed: NONE
            (["0123456780", "--json"], 1),
            (["01 23 45 67 80", "--near"], 0),       # its five nearest numbers
            (["01 23 45 67 80", "--near", "--json"], 0),
            (["+33 1 40 00 00 03"], 0),              # three records
            (["tel:+33491234567", "--json"], 0),     # "&" and a two-line address
            (["01 99 99 99 99", "--json"], 0),       # markup in the name
            (["05 56 12 34 56"], 0),
            (["06 12 34 56 78"], 1),                 # unlisted mobile
            (["36 15"], 0),
            (["118 219", "--json"], 1),
            (["12"], 2),                             # invalid
            (["é-12"], 2),                           # invalid, an accent in the argument echoed back
            (["04 91 23 45 67", "--details", "1"], 0),
            (["01 40 00 00 03", "--details", "2", "--json"], 0),
        ]
        for args, code in lookups:
            self.run_both("lookup " + " ".join(args), lambda s, a=args: ["lookup"] + a, expect_exit=code)

        # Nobody listens there: a refused connection, said at once.
        closed = f"http://127.0.0.1:{free_closed_port()}/"
        self.run_both("lookup service injoignable", lambda s: ["lookup", "01 23 45 67 89"], url=closed,
                      expect_exit=5)

        self.write_both("ip.ini", b"")
        self.run_both("ip-mode", lambda s: ["ip-mode"], settings="ip.ini", expect_exit=0)
        self.same_files("ip-mode", "ip.ini")
        self.run_both("lookup en mode IP", lambda s: ["lookup", "36 15"], settings="ip.ini", expect_exit=0)

    # ---- A batch run ---------------------------------------------------------

    def listed_numbers(self):
        con = sqlite3.connect(f"file:{self.service.db}?mode=ro", uri=True)
        try:
            rows = con.execute("SELECT DISTINCT len, value FROM subscribers ORDER BY id").fetchall()
        finally:
            con.close()
        return [str(v).zfill(n) for n, v in rows]

    @staticmethod
    def spelled(num: str, rng: random.Random) -> str:
        """The number as people type it: grouped, dotted, padded. (A batch
        line keeps its first ten digits as they are: "+33 1 ..." would be
        another number there, unlike on the lookup's command line.)"""
        if len(num) != 10:
            return num if rng.random() < 0.5 else " ".join(num[i:i + 2] for i in range(0, len(num), 2))
        pairs = [num[i:i + 2] for i in range(0, 10, 2)]
        return rng.choice([num, " ".join(pairs), ".".join(pairs), "-".join(pairs), "  " + num + "\t"])

    def batch_source(self, rng, listed, count_listed, count_none, count_invalid, count_ignored, last):
        """A source file as people make them, and the listed numbers it holds
        (one per line that holds one, in the file's order). Every number
        appears once, `last` included: it ends the file with no line end."""
        pool = [n for n in listed if n != last]
        numbers = rng.sample(pool, count_listed)
        lines = [self.spelled(n, rng) for n in numbers]
        taken = set(listed)
        nones = []
        while len(nones) < count_none:
            n = "0" + str(rng.choice([1, 2, 3, 4, 5, 9])) + "".join(rng.choice("0123456789") for _ in range(8))
            if n not in taken:
                taken.add(n)
                nones.append(n)
        lines += [self.spelled(n, rng) for n in nones]
        # Digits, but neither 4, 6 nor 10 of them.
        invalid = ["12", "01 23 45 67", "n° 123", "téléphone 5", "012 34", "1234567", "+33 1 23"]
        lines += [rng.choice(invalid) for _ in range(count_invalid)]
        ignored = ["", "   ", "# liste des clients", "Numéro", "ÉTÉ", "\t", "nom;adresse"]
        lines += [rng.choice(ignored) for _ in range(count_ignored)]
        rng.shuffle(lines)
        out = bytearray()
        for line in lines:
            # Some lines in Windows-1252 (a file written on Windows), the rest UTF-8.
            data = line.encode("cp1252") if rng.random() < 0.3 else line.encode("utf-8")
            out += data + (b"\r\n" if rng.random() < 0.5 else b"\n")
        out += self.spelled(last, rng).encode()
        return bytes(out), set(numbers) | {last}

    def batch(self):
        rng = random.Random(20240603)
        listed = self.listed_numbers()
        source, _ = self.batch_source(rng, listed, 260, 40, 30, 30, last="0140000003")
        # An accent and a space in the file's name: it reaches the program
        # through the command line and names the files written beside it.
        name = "numéros clients"
        self.write_both(name + ".txt", source)
        results = self.run_both("batch --jobs 4", lambda s: ["batch", s.path(name + ".txt"), "--jobs", "4"],
                                expect_exit=0)
        dest = self.same_files("batch", name + "_dest.txt")
        self.same_files("batch", name + "_rapport.txt", normalise=True)
        self.same_listing("batch")
        # 261 listed and 40 unlisted numbers give as many result rows, and the header.
        rows = dest[0].count(b"\r\n")
        self.report.expect("batch : lignes du résultat linux", rows == 1 + 261 + 40,
                           f"{rows} lignes, code {results[0][0]}")

    # ---- A run stopped part way, then taken up -------------------------------

    def stopped_and_resumed(self):
        rng = random.Random(7)
        listed = [n for n in self.listed_numbers() if len(n) == 10]
        # Its last number has three records: --all writes them all.
        source, numbers = self.batch_source(rng, listed, 40, 8, 4, 4, last="0140000003")
        self.write_both("reprise.txt", source)
        self.write_both("vide.ini", b"")
        self.run_both("login VIDE", lambda s: ["login", "VIDE"], stdin=b"vide\n", settings="vide.ini",
                      expect_exit=0)

        account = self.service.query("SELECT id FROM accounts WHERE login = 'VIDE'")[0][0]

        def set_units(n):
            self.service.script(f"INSERT OR REPLACE INTO units(account_id, kind, units) "
                                f"VALUES({account}, 'COMMANDE', {n});")

        def units():
            return self.service.query("SELECT units FROM units WHERE account_id = ? AND kind = 'COMMANDE'",
                                      (account,))[0][0]

        # The account runs dry after exactly STOP_AFTER lookups, whatever the
        # timing: the service's own debit of the STOP_AFTER-th unit sets the rest
        # to 0, so the next listed number is answered CREDIT ("Compte épuisé").
        self.service.script(f"""
            CREATE TRIGGER compare_cli_dry AFTER UPDATE OF units ON units
            WHEN NEW.account_id = {account} AND NEW.kind = 'COMMANDE' AND NEW.units = {RESUME_UNITS - STOP_AFTER}
            BEGIN UPDATE units SET units = 0 WHERE account_id = NEW.account_id AND kind = NEW.kind; END;
        """)
        def watched(phase):
            """Around each side's run: the account refilled, the run's part of
            the service's log and the units it spent."""
            def before(side):
                set_units(RESUME_UNITS)
                phase[side.name] = [self.service.log_size()]

            def after(side):
                phase[side.name] += [self.service.log_size(), RESUME_UNITS - units()]
            return dict(before=before, after=after)

        stopped, resumed = {}, {}
        # One lookup at a time: which numbers were bought before the account
        # ran dry is then the same on both sides.
        self.run_both("batch arrêté", lambda s: ["batch", s.path("reprise.txt"), "--all", "--jobs", "1"],
                      settings="vide.ini", expect_exit=4, **watched(stopped))
        self.same_files("batch arrêté", "reprise_dest.txt")
        self.same_files("batch arrêté", "reprise_rapport.txt", normalise=True)
        self.same_listing("batch arrêté")

        self.service.script("DROP TRIGGER compare_cli_dry;")
        self.run_both("batch repris", lambda s: ["batch", s.path("reprise.txt"), "--all", "--resume", "--jobs", "4"],
                      settings="vide.ini", expect_exit=0, **watched(resumed))
        self.same_files("batch repris", "reprise_dest.txt")
        self.same_files("batch repris", "reprise_rapport.txt", normalise=True)
        self.same_listing("batch repris")

        # Nothing left to take up: the result file is left alone.
        self.run_both("batch --resume de nouveau", lambda s: ["batch", s.path("reprise.txt"), "--resume"],
                      settings="vide.ini", expect_exit=6)
        self.same_files("batch --resume de nouveau", "reprise_dest.txt")

        # Through the service's log: a number bought before the stop is never
        # asked for again; only the one answered CREDIT is.
        r = self.report
        for name in ("linux", "windows"):
            before = self.service.lookups_between(*stopped[name][:2])
            after = self.service.lookups_between(*resumed[name][:2])
            spent = resumed[name][2]
            bought = [n for n in before[:-1] if n.replace(" ", "") in numbers]
            r.expect(f"{name} : {STOP_AFTER} numéros achetés avant l'arrêt", len(bought) == STOP_AFTER,
                     f"{len(bought)} : {before}")
            again = sorted(set(before[:-1]) & set(after))
            r.expect(f"{name} : aucun numéro racheté à la reprise", not again, f"redemandés : {again}")
            r.expect(f"{name} : le numéro refusé est repris", bool(before) and before[-1] in after,
                     f"arrêt sur {before[-1:]}, reprise {after}")
            twice = sorted({n for n in after if after.count(n) > 1})
            r.expect(f"{name} : chaque numéro demandé une fois à la reprise", not twice, f"{twice}")
            r.expect(f"{name} : unités débitées à la reprise", spent == len(numbers) - STOP_AFTER,
                     f"{spent} débitées pour {len(numbers) - STOP_AFTER} numéros répertoriés restants")

    def close(self):
        self.keeper.stop()
        self.service.stop()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--linux-bin", required=True, help="folder of the Linux olmero-service and trivane-cli")
    ap.add_argument("--exe", required=True, help="trivane-cli.exe")
    ap.add_argument("--wine-run", required=True, help="scripts/windows/wine-run")
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()
    for p in (os.path.join(args.linux_bin, "olmero-service"), os.path.join(args.linux_bin, "trivane-cli"),
              args.exe, args.wine_run):
        if not os.path.exists(p):
            print(f"introuvable : {p}")
            return 2
    args.linux_bin = os.path.abspath(args.linux_bin)
    args.exe = os.path.abspath(args.exe)
    args.wine_run = os.path.abspath(args.wine_run)

    # An ASCII folder without spaces: its spellings are found back in the outputs.
    work = tempfile.mkdtemp(prefix="compare-cli-")
    started = time.monotonic()
    cmp = None
    finished = False
    try:
        cmp = Comparison(args, work)
        print(f"service {cmp.service.url}, dossier {work}")
        for part in (cmp.account_and_lookups, cmp.batch, cmp.stopped_and_resumed):
            part()
            print(f"{part.__name__} : fait ({time.monotonic() - started:.0f} s)")
        finished = True
    except CheckError as e:
        print(f"VÉRIFICATION IMPOSSIBLE : {e}")
        return 2
    finally:
        if cmp:
            cmp.close()
        # A difference keeps its evidence: both folders, every output as
        # written (runs/) and the service's log.
        if args.keep or not finished or cmp.report.failures:
            print(f"dossier gardé : {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    r = cmp.report
    print(f"{r.checks} comparaisons en {time.monotonic() - started:.0f} s "
          f"(programme le plus lent : {cmp.slowest:.1f} s)")
    if r.failures:
        print(f"{len(r.failures)} différence(s) :")
        for f in r.failures:
            print(f"  - {f}")
        return 1
    print("linux et windows donnent les mêmes octets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
