#!/usr/bin/env python3
"""Installs, upgrades and uninstalls Trivane's Windows installer under wine, in
a wine prefix of its own, and checks what each step leaves: the files against
the staging folder, the Start menu shortcut, every registry value, the
settings trivane-cli.exe uses once installed, the zip's copy that runs where
it lies.

Usage: installer_check.py --setup Trivane-x.y.z-setup.exe --zip Trivane-x.y.z-win64.zip
           --stage <staging folder> --exe <built trivane-cli.exe> --version x.y.z
           --nsi trivane.nsi --file-lists FileLists.cmake --makensis makensis
           --cmake cmake --wine-run scripts/windows/wine-run --work <folder>

The installer built from this build holds no window (trivane.exe): the
shortcut and the tel: links are then checked with a second installer, made
here by the same script from the same staging folder plus a stand-in
trivane.exe (never run: only its presence matters to the installer).

Exits 0 when every check holds, 1 on any failure (what differed is printed),
2 when the check itself cannot run (no package, a program that never ends).
"""
import argparse
import filecmp
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_cli import run_reaped  # noqa: E402

# Every program run and every wait is bounded.
RUN_TIMEOUT_S = 120
PREFIX_TIMEOUT_S = 300
WAIT_TIMEOUT_S = 60
POLL_S = 0.2

UNINSTALLER = "Uninstall Trivane.exe"
SOFTWARE = "HKEY_CURRENT_USER\\Software"
UNINSTALL_ROOT = SOFTWARE + "\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + "\\Trivane"
CLASSES = SOFTWARE + "\\Classes"
CAPABILITIES = "Software\\Olmero\\Trivane\\Capabilities"
PROGID = "Trivane.tel"
FOREIGN_TEL = '"C:\\Autre\\autre.exe" "%1"'
# A settings file as an earlier Trivane wrote it (Windows-1252, CR LF).
PREVIOUS_INI = b"[OPTIONS]\r\nMode=2\r\nLogin=DEMO\r\nMdp=\xe9\x8a\x17\r\n"


class CheckError(Exception):
    """The check cannot go on (not a fault of the installer)."""


class Report:
    def __init__(self):
        self.failures = []
        self.checks = 0

    def expect(self, what, ok, detail=""):
        self.checks += 1
        if not ok:
            self.failures.append(what)
            print(f"ÉCHEC {what}" + (f" :\n    {detail}" if detail else ""), flush=True)
        return ok

    def equal(self, what, expected, got):
        return self.expect(what, expected == got, f"attendu {expected!r}\n    obtenu  {got!r}")


def wait_for(what, condition, timeout=WAIT_TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return
        if time.monotonic() > deadline:
            raise CheckError(f"{what} : toujours pas après {timeout} s")
        time.sleep(POLL_S)


def free_closed_port():
    """A port of 127.0.0.1 nobody listens on: a lookup there fails at once."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tree(folder):
    """Every file and folder under folder, as relative paths with "/"."""
    files, dirs = set(), set()
    for root, dnames, fnames in os.walk(folder):
        rel = os.path.relpath(root, folder)
        for d in dnames:
            dirs.add(os.path.normpath(os.path.join(rel, d)).replace(os.sep, "/"))
        for f in fnames:
            files.add(os.path.normpath(os.path.join(rel, f)).replace(os.sep, "/"))
    return files, dirs


def parse_reg(text):
    """A .reg export as {key (lower case): (key, {name (lower case): (name, value)})};
    the default value is named "", a string is a str, a dword an int, anything
    else its text as exported."""
    keys = {}
    current = None
    logical = []
    for line in text.splitlines():
        if logical and logical[-1].endswith("\\"):
            logical[-1] = logical[-1][:-1] + line.strip()
        else:
            logical.append(line)
    for line in logical:
        if line.startswith("[") and line.endswith("]"):
            name = line[1:-1]
            current = keys.setdefault(name.lower(), (name, {}))[1]
            continue
        m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
        if not m or current is None:
            continue
        name = "" if m.group(1) == "@" else re.sub(r"\\(.)", r"\1", m.group(1)[1:-1])
        raw = m.group(2)
        if raw.startswith('"') and raw.endswith('"'):
            value = re.sub(r"\\(.)", r"\1", raw[1:-1])
        elif raw.startswith("dword:"):
            value = int(raw[6:], 16)
        else:
            value = raw
        current[name.lower()] = (name, value)
    return keys


class Wine:
    """Programs in the check's own prefix, with an idle program kept running so
    that wine starts each of the others in about a second."""

    def __init__(self, wine_run, prefix, work):
        self.wine_run = wine_run
        self.prefix = prefix
        self.work = work
        self.env = dict(os.environ)
        for var in list(self.env):
            if var.startswith("TRIVANE_") or var.lower() in ("http_proxy", "https_proxy", "all_proxy", "no_proxy"):
                del self.env[var]
        self.env["WINEPREFIX"] = prefix
        self.env["LANG"] = "C.UTF-8"
        self.env["LC_ALL"] = "C.UTF-8"
        self.keeper = None
        self.exports = 0

    def start(self):
        # The first program makes the prefix.
        code, out, _ = self.run(["cmd", "/c", "echo %APPDATA%^|%LOCALAPPDATA%"], timeout=PREFIX_TIMEOUT_S)
        parts = out.decode("latin-1").strip().split("|")
        if code != 0 or len(parts) != 2 or not all(re.match(r"^[A-Za-z]:\\", p) for p in parts):
            raise CheckError(f"dossiers de l'utilisateur wine illisibles : {out!r}")
        self.appdata, self.localappdata = parts
        self.keeper = subprocess.Popen([self.wine_run, "cmd"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=self.env)

    def stop(self):
        if self.keeper:
            try:
                self.keeper.stdin.close()
                self.keeper.wait(30)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait(10)
        subprocess.run([self.wine_run, "--stop"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The server writes the registry to its files as it ends.
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, args, stdin=b"", timeout=RUN_TIMEOUT_S, show=True):
        started = time.monotonic()
        proc = subprocess.Popen([self.wine_run] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=self.env)
        try:
            code, out, err = run_reaped(proc, stdin, timeout)
        except subprocess.TimeoutExpired:
            raise CheckError(f"{' '.join(args)} n'a pas fini en {timeout} s")
        if show:
            print(f"  {time.monotonic() - started:5.1f} s  code {code}  {' '.join(args)}", flush=True)
        return code, out, err

    def unix(self, path):
        """The Unix path of a C:\\ path of the prefix."""
        m = re.match(r"^[Cc]:\\(.*)$", path)
        if not m:
            raise CheckError(f"pas un chemin de C: : {path}")
        return os.path.join(self.prefix, "drive_c", *m.group(1).split("\\"))

    @staticmethod
    def windows(path):
        return "Z:" + path.replace("/", "\\")

    def registry(self):
        """HKCU\\Software as it is now."""
        self.exports += 1
        out = os.path.join(self.work, f"hkcu-{self.exports:02d}.reg")
        code, _, err = self.run(["reg", "export", SOFTWARE.replace("HKEY_CURRENT_USER", "HKCU"),
                                 self.windows(out), "/y"], show=False)
        if code != 0 or not os.path.exists(out):
            raise CheckError(f"reg export : code {code} {err[:300]!r}")
        with open(out, "rb") as f:
            data = f.read()
        return parse_reg(data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode("utf-8"))

    def processes_mapping(self, unix_path):
        """The pids of the prefix's processes that have unix_path mapped
        (a program or DLL wine has loaded from it)."""
        pids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/maps") as f:
                    if unix_path in f.read():
                        pids.append(pid)
            except OSError:
                pass
        return pids

    def processes_named(self, fragment):
        pids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if fragment.lower() in f.read().decode("latin-1").lower():
                        pids.append(pid)
            except OSError:
                pass
        return pids


class Check:
    def __init__(self, args):
        self.args = args
        self.r = Report()
        self.work = args.work
        self.wine = Wine(args.wine_run, os.path.join(self.work, "wine"), self.work)
        self.stage_files, self.stage_dirs = tree(args.stage)
        self.closed_url = f"http://127.0.0.1:{free_closed_port()}/"

    # ---- Paths of the prefix --------------------------------------------------

    def default_instdir(self):
        return self.wine.localappdata + "\\Programs\\Trivane"

    def shortcut(self):
        return self.wine.unix(self.wine.appdata + "\\Microsoft\\Windows\\Start Menu\\Programs\\Trivane.lnk")

    def settings(self, name="Trivane.ini"):
        return self.wine.unix(self.wine.appdata + "\\Olmero\\" + name)

    def read_settings(self):
        p = self.settings()
        if not os.path.exists(p):
            return None
        with open(p, "rb") as f:
            return f.read()

    # ---- What an install leaves ------------------------------------------------

    def check_files(self, what, instdir, stage):
        stage_files, stage_dirs = tree(stage)
        files, dirs = tree(self.wine.unix(instdir))
        r = self.r
        r.equal(f"{what} : fichiers installés", sorted(stage_files | {UNINSTALLER}), sorted(files))
        r.equal(f"{what} : dossiers installés", sorted(stage_dirs), sorted(dirs))
        differing = [f for f in sorted(stage_files & files)
                     if not filecmp.cmp(os.path.join(stage, f), os.path.join(self.wine.unix(instdir), f), shallow=False)]
        r.expect(f"{what} : fichiers identiques à ceux préparés", not differing, f"différents : {differing}")

    def check_registry(self, what, instdir, window, size_kib):
        reg = self.wine.registry()
        r = self.r

        def values(key):
            entry = reg.get(key.lower())
            return None if entry is None else {n: v for n, v in entry[1].values()}

        uninstaller = instdir + "\\" + UNINSTALLER
        trivane = instdir + "\\trivane.exe"
        r.equal(f"{what} : {UNINSTALL_KEY}", {
            "DisplayName": "Trivane",
            "DisplayVersion": self.args.version,
            "Publisher": "Olmero Pro",
            "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S',
            "InstallLocation": instdir,
            "DisplayIcon": (trivane if window else uninstaller) + ",0",
            "NoModify": 1,
            "NoRepair": 1,
            "EstimatedSize": size_kib,
        }, values(UNINSTALL_KEY))
        entries = [name for k, (name, vals) in reg.items()
                   if k.startswith(UNINSTALL_ROOT.lower() + "\\") and vals.get("displayname", (None, None))[1] == "Trivane"]
        r.equal(f"{what} : une seule entrée Trivane dans « Applications et fonctionnalités »", [UNINSTALL_KEY], entries)

        command = f'"{trivane}" "%1"'
        icon = trivane + ",0"
        expected = {
            CLASSES + "\\tel": {"": "URL:tel", "URL Protocol": ""},
            CLASSES + "\\tel\\DefaultIcon": {"": icon},
            CLASSES + "\\tel\\shell\\open\\command": {"": command},
            CLASSES + "\\" + PROGID: {"": "Numéro de téléphone (Trivane)", "URL Protocol": ""},
            CLASSES + "\\" + PROGID + "\\DefaultIcon": {"": icon},
            CLASSES + "\\" + PROGID + "\\shell\\open\\command": {"": command},
            "HKEY_CURRENT_USER\\" + CAPABILITIES: {
                "ApplicationName": "Trivane",
                "ApplicationDescription": "Annuaire inversé d'Olmero Pro : qui se cache derrière un numéro de téléphone.",
            },
            "HKEY_CURRENT_USER\\" + CAPABILITIES + "\\URLAssociations": {"tel": PROGID},
        }
        for key, vals in expected.items():
            r.equal(f"{what} : {key}", vals if window else None, values(key))
        registered = (values(SOFTWARE + "\\RegisteredApplications") or {}).get("Trivane")
        r.equal(f"{what} : RegisteredApplications Trivane", CAPABILITIES if window else None, registered)
        return reg

    def check_shortcut(self, what, instdir, window):
        path = self.shortcut()
        if not window:
            self.r.expect(f"{what} : pas de raccourci sans la fenêtre", not os.path.exists(path), path)
            return
        if not self.r.expect(f"{what} : raccourci du menu Démarrer", os.path.exists(path), path):
            return
        with open(path, "rb") as f:
            data = f.read().lower()
        target = (instdir + "\\trivane.exe").lower()
        self.r.expect(f"{what} : le raccourci mène à {target}",
                      target.encode("utf-16-le") in data or target.encode("latin-1") in data,
                      f"{data[:400]!r}")

    def check_nothing_left(self, what, instdir, foreign_tel=False):
        """After an uninstall: the folder holds at most the uninstaller (when it
        ran in place), no shortcut, none of the keys."""
        r = self.r
        folder = self.wine.unix(instdir)
        if os.path.isdir(folder):
            files, dirs = tree(folder)
            r.equal(f"{what} : reste du dossier d'installation (le programme de désinstallation, en place)",
                    ([UNINSTALLER], []), (sorted(files), sorted(dirs)))
            shutil.rmtree(folder)
        r.expect(f"{what} : raccourci retiré", not os.path.exists(self.shortcut()))
        reg = self.wine.registry()
        ours = sorted(name for name, _ in reg.values()
                      if re.search(r"\\(trivane|olmero)", name, re.I) and "\\software\\wine\\" not in name.lower())
        r.equal(f"{what} : clés Trivane ou Olmero restantes", [], ours)
        tel = reg.get((CLASSES + "\\tel\\shell\\open\\command").lower())
        if foreign_tel:
            r.equal(f"{what} : tel: d'un autre programme gardé", FOREIGN_TEL,
                    tel and tel[1].get("", (None, None))[1])
        else:
            r.equal(f"{what} : tel: retiré", None, reg.get((CLASSES + "\\tel").lower()))
        registered = reg.get((SOFTWARE + "\\RegisteredApplications").lower())
        r.expect(f"{what} : RegisteredApplications sans Trivane",
                 registered is None or "trivane" not in registered[1], f"{registered}")

    # ---- Programs ---------------------------------------------------------------

    def cli(self, instdir, args, stdin=b""):
        return self.wine.run([instdir + "\\trivane-cli.exe", "--service-url", self.closed_url] + args, stdin)

    def install(self, setup, *switches):
        return self.wine.run([self.wine.windows(setup), "/S", *switches])[0]

    def uninstall_in_place(self, instdir, *switches):
        """The uninstaller run where it lies (_?=): it ends when it is done."""
        return self.wine.run([instdir + "\\" + UNINSTALLER, "/S", *switches, "_?=" + instdir])[0]

    # ---- The steps ----------------------------------------------------------------

    def zip_copy(self):
        """The zip holds the staged files, and its copy keeps its settings beside itself."""
        r = self.r
        folder = os.path.join(self.work, "zip")
        with zipfile.ZipFile(self.args.zip) as z:
            names = sorted(n for n in z.namelist() if not n.endswith("/"))
            r.equal("zip : fichiers", sorted(self.stage_files), names)
            z.extractall(folder)
        differing = [f for f in self.stage_files & set(names)
                     if not filecmp.cmp(os.path.join(self.args.stage, f), os.path.join(folder, f), shallow=False)]
        r.expect("zip : fichiers identiques à ceux préparés", not differing, f"{differing}")
        exe = self.wine.windows(os.path.join(folder, "trivane-cli.exe"))
        code, _, err = self.wine.run([exe, "--service-url", self.closed_url, "ip-mode"])
        r.equal("zip : ip-mode sans service, code", 5, code)
        beside = os.path.join(folder, "Trivane.ini")
        r.expect("zip : la copie garde ses paramètres à côté d'elle", os.path.isfile(beside), err[-300:])
        r.expect("zip : rien dans %APPDATA%\\Olmero", not os.path.exists(self.settings()))

    def first_install(self):
        r = self.r
        instdir = self.default_instdir()
        r.equal("installation silencieuse : code", 0, self.install(self.args.setup))
        self.check_files("installation", instdir, self.args.stage)
        self.check_shortcut("installation", instdir, self.window_in_build)
        self.check_registry("installation", instdir, self.window_in_build, self.size_kib(self.args.stage))

        code, out, _ = self.cli(instdir, ["--version"])
        # The program shows its version as the product always has: 3.00.0006.
        major, minor, revision = (int(n) for n in self.args.version.split("."))
        r.equal("trivane-cli --version installé", (0, f"trivane-cli {major}.{minor:02d}.{revision:04d}"),
                (code, out.decode("utf-8", "replace").strip()))
        code, _, err = self.cli(instdir, ["ip-mode"])
        r.equal("ip-mode installé sans service : code", 5, code)
        settings = self.read_settings()
        r.expect("ip-mode installé : paramètres dans %APPDATA%\\Olmero\\Trivane.ini",
                 settings is not None and b"Mode=1" in settings, f"{settings!r}, sortie d'erreur {err[-300:]!r}")
        shown = (self.wine.appdata + "\\Olmero\\Trivane.ini").lower()
        r.expect("ip-mode installé : annonce ce fichier", shown in err.decode("utf-8", "replace").lower(),
                 f"{err[-300:]!r}")
        r.expect("ip-mode installé : rien à côté du programme",
                 not os.path.exists(self.wine.unix(instdir + "\\Trivane.ini")))

    def refused_while_in_use(self):
        """A running trivane-cli.exe holds its files: the upgrade and the
        uninstall stop, with a code, before touching any file or key."""
        r = self.r
        instdir = self.default_instdir()
        folder = self.wine.unix(instdir)
        before = {f: os.stat(os.path.join(folder, f)).st_mtime_ns for f in tree(folder)[0]}
        # It waits for a password on its input as long as the input stays open.
        held = subprocess.Popen([self.wine.wine_run, instdir + "\\trivane-cli.exe", "--service-url",
                                 self.closed_url, "login", "X"], stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.wine.env)
        try:
            wait_for("trivane-cli.exe a chargé ses DLL",
                     lambda: self.wine.processes_mapping(os.path.join(folder, "Qt6Core.dll")))
            code = self.install(self.args.setup)
            r.equal("mise à jour pendant que Trivane tourne : code", 2, code)
            after = {f: os.stat(os.path.join(folder, f)).st_mtime_ns for f in tree(folder)[0]}
            r.expect("mise à jour refusée : aucun fichier touché", before == after,
                     f"changés : {sorted(f for f in set(before) | set(after) if before.get(f) != after.get(f))}")
            # A file that cannot go must not leave the rest half removed.
            code = self.uninstall_in_place(instdir)
            r.equal("désinstallation pendant que Trivane tourne : code", 2, code)
            self.check_files("désinstallation refusée", instdir, self.args.stage)
            self.check_registry("désinstallation refusée", instdir, self.window_in_build,
                                self.size_kib(self.args.stage))
        finally:
            held.stdin.close()
            try:
                held.wait(WAIT_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                held.kill()
                held.wait(10)
                raise CheckError("trivane-cli.exe login ne s'est pas terminé à la fin de son entrée")

    def upgrade(self):
        r = self.r
        instdir = self.default_instdir()
        folder = self.wine.unix(instdir)
        with open(self.settings(), "wb") as f:
            f.write(PREVIOUS_INI)
        # Files damaged or lost since: the upgrade puts them back.
        with open(os.path.join(folder, "styles", "qwindowsvistastyle.dll"), "ab") as f:
            f.write(b"abime")
        os.remove(os.path.join(folder, "imageformats", "qgif.dll"))
        r.equal("mise à jour : code", 0, self.install(self.args.setup))
        self.check_files("mise à jour", instdir, self.args.stage)
        self.check_shortcut("mise à jour", instdir, self.window_in_build)
        self.check_registry("mise à jour", instdir, self.window_in_build, self.size_kib(self.args.stage))
        r.equal("mise à jour : paramètres de la version précédente intacts", PREVIOUS_INI, self.read_settings())
        code, out, _ = self.cli(instdir, ["status", "--json"])
        try:
            doc = json.loads(out.decode("utf-8"))
            got = (code, doc.get("mode"), doc.get("login"), doc.get("etat"))
        except ValueError:
            got = (code, out[:300])
        r.equal("status après la mise à jour : lit les paramètres de la version précédente",
                (5, "2", "DEMO", "SERVICE_INJOIGNABLE"), got)

    def uninstall_keeping_settings(self):
        r = self.r
        instdir = self.default_instdir()
        r.equal("désinstallation silencieuse : code", 0, self.uninstall_in_place(instdir))
        self.check_nothing_left("désinstallation", instdir)
        r.equal("désinstallation : paramètres gardés", PREVIOUS_INI, self.read_settings())

    def window_installer(self):
        """The build's own installer when it holds the window; else the same
        script on the staging folder plus a stand-in trivane.exe."""
        if "trivane.exe" in self.stage_files:
            return self.args.stage, self.args.setup
        stage = os.path.join(self.work, "stage-fenetre")
        shutil.copytree(self.args.stage, stage)
        shutil.copyfile(os.path.join(stage, "trivane-cli.exe"), os.path.join(stage, "trivane.exe"))
        lists = os.path.join(self.work, "nsis-fenetre")
        setup = os.path.join(self.work, "Trivane-fenetre-setup.exe")
        for command in ([self.args.cmake, f"-DSTAGE={stage}", f"-DOUT={lists}", "-P", self.args.file_lists],
                        [self.args.makensis, "-V2", f"-DVERSION={self.args.version}", f"-DLISTS={lists}",
                         f"-DOUTFILE={setup}", "-DCOMPRESSOR=zlib", self.args.nsi]):
            p = subprocess.run(command, capture_output=True, timeout=RUN_TIMEOUT_S)
            if p.returncode != 0:
                raise CheckError(f"{os.path.basename(command[0])} : code {p.returncode}\n{p.stdout[-2000:]!r}"
                                 f"\n{p.stderr[-2000:]!r}")
        return stage, setup

    def with_window(self):
        r = self.r
        stage, setup = self.window_installer()
        size = self.size_kib(stage)

        # Another folder (/D=), then removed with tel: still naming it.
        other = "C:\\Outils\\Trivane"
        r.equal("avec la fenêtre, /D= : code", 0, self.install(setup, "/D=" + other))
        self.check_files("avec la fenêtre, /D=", other, stage)
        self.check_shortcut("avec la fenêtre, /D=", other, True)
        self.check_registry("avec la fenêtre, /D=", other, True, size)
        r.equal("avec la fenêtre : désinstallation, code", 0, self.uninstall_in_place(other))
        self.check_nothing_left("avec la fenêtre : désinstallation", other)
        os.rmdir(self.wine.unix("C:\\Outils"))
        r.equal("avec la fenêtre : paramètres gardés", PREVIOUS_INI, self.read_settings())

        # Default folder; another program takes tel: before the uninstall,
        # which runs as Windows runs it (a copy of itself in %TEMP%, returning
        # at once) and purges the user's files.
        instdir = self.default_instdir()
        r.equal("avec la fenêtre, de nouveau : code", 0, self.install(setup))
        self.check_files("avec la fenêtre, de nouveau", instdir, stage)
        reg = self.check_registry("avec la fenêtre, de nouveau", instdir, True, size)
        code, _, err = self.wine.run(["reg", "add", "HKCU\\Software\\Classes\\tel\\shell\\open\\command",
                                      "/ve", "/d", FOREIGN_TEL, "/f"])
        if code != 0:
            raise CheckError(f"reg add : code {code} {err[:300]!r}")
        with open(self.settings("historique.sqlite"), "wb") as f:
            f.write(b"SQLite format 3\0")
        quiet = reg[UNINSTALL_KEY.lower()][1]["quietuninstallstring"][1]
        m = re.fullmatch(r'"([^"]+)" (.+)', quiet)
        if not m:
            raise CheckError(f"QuietUninstallString illisible : {quiet!r}")
        r.equal("purge : code", 0, self.wine.run([m.group(1)] + m.group(2).split() + ["/PURGE"])[0])
        folder = self.wine.unix(instdir)
        wait_for("dossier d'installation retiré", lambda: not os.path.exists(folder))
        wait_for("programme de désinstallation terminé", lambda: not self.wine.processes_named("~nsu"))
        self.check_nothing_left("purge", instdir, foreign_tel=True)
        r.expect("purge : paramètres retirés", not os.path.exists(self.settings()))
        r.expect("purge : historique retiré", not os.path.exists(self.settings("historique.sqlite")))
        r.expect("purge : dossier %APPDATA%\\Olmero retiré",
                 not os.path.exists(os.path.dirname(self.settings())))
        self.wine.run(["reg", "delete", "HKCU\\Software\\Classes\\tel", "/f"])

    def machine_wide(self):
        """Nothing in the machine's registry names Trivane or Olmero (read
        from the prefix's file once its server has ended)."""
        with open(os.path.join(self.wine.prefix, "system.reg"), "rb") as f:
            text = f.read().decode("utf-8", "replace")
        found = sorted({line for line in text.splitlines() if re.search(r"trivane|olmero", line, re.I)})
        self.r.equal("registre de la machine (HKLM) : aucune mention de Trivane ou Olmero", [], found[:20])

    @staticmethod
    def size_kib(stage):
        total = sum(os.path.getsize(os.path.join(stage, f)) for f in tree(stage)[0])
        return (total + 1023) // 1024


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("setup", "zip", "stage", "exe", "version", "nsi", "file-lists", "makensis", "cmake",
                 "wine-run", "work"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--keep", action="store_true", help="keep the work folder and its wine prefix")
    args = ap.parse_args()
    for name in ("setup", "zip", "stage", "exe", "nsi", "file_lists", "wine_run", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    for path in (args.setup, args.zip, os.path.join(args.stage, "trivane-cli.exe")):
        if not os.path.exists(path):
            print(f"introuvable : {path} (cmake --build . --target windows_package)")
            return 2
    # A package of an older build proves nothing about this one.
    if not filecmp.cmp(args.exe, os.path.join(args.stage, "trivane-cli.exe"), shallow=False):
        print(f"{args.stage} n'a pas le trivane-cli.exe de cette construction : "
              f"cmake --build . --target windows_package")
        return 2

    # A prefix of its own, made anew: the install writes the user's registry
    # and folders, which the other suites' prefix must not see, and each run
    # starts from a machine where Trivane was never installed.
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    started = time.monotonic()
    check = Check(args)
    check.window_in_build = "trivane.exe" in check.stage_files
    finished = False
    try:
        check.wine.start()
        print(f"préfixe wine prêt ({time.monotonic() - started:.0f} s)", flush=True)
        steps = [check.zip_copy, check.first_install, check.refused_while_in_use, check.upgrade,
                 check.uninstall_keeping_settings, check.with_window]
        for step in steps:
            step()
            print(f"{step.__name__} : fait ({time.monotonic() - started:.0f} s)", flush=True)
        finished = True
    except CheckError as e:
        print(f"VÉRIFICATION IMPOSSIBLE : {e}")
    except OSError as e:
        # A step that finds the prefix other than an earlier step left it.
        print(f"ARRÊT : {e}")
    finally:
        try:
            check.wine.stop()
        except subprocess.TimeoutExpired:
            print("le serveur wine ne s'est pas arrêté")
            finished = False
    if finished:
        check.machine_wide()
    r = check.r
    print(f"{r.checks} vérifications en {time.monotonic() - started:.0f} s")
    if not finished or r.failures or args.keep:
        print(f"dossier gardé : {args.work}")
    else:
        shutil.rmtree(args.work, ignore_errors=True)
    if not finished and not r.failures:
        return 2
    if r.failures:
        print(f"{len(r.failures)} échec(s) :")
        for f in r.failures:
            print(f"  - {f}")
        return 1
    print("installation, mise à jour et désinstallation conformes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
