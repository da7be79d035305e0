#!/usr/bin/env python3
"""The Windows window as a user meets it, under wine on a private X display:
installed silently by its installer, started from the install folder, seen
on the screen (not a widget grab) on its home view with its skin, a number
typed in its number box and searched, then a tel: link opened through the
command the installer registered and a number given in five words, each
handed to the running window; last, the window again at 200 %.

Usage: window_check.py --setup Trivane-x.y.z-setup.exe --stage <staging folder>
           --exe <built trivane.exe> --service <Linux olmero-service>
           --wine-run scripts/windows/wine-run --work <folder>

Exits 0 when every check holds, 1 on any failure (what differed is printed),
2 when the check itself cannot run.
"""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_cli import Service  # noqa: E402
from installer_check import CheckError, Report, Wine, wait_for  # noqa: E402

WINDOW_TIMEOUT_S = 120
LOOKUP_TIMEOUT_S = 60
SCREEN = "2560x2048x24"  # room for the window at 200 %
# The key colour the window's shape cuts away.
MAGENTA = (255, 0, 255)


def is_orange(r, g, b):
    """A shade of the skin's orange (its gradients run from light to dark)."""
    return r > 180 and 70 <= g <= 175 and b < 100 and r - g > 50


def start_xvfb():
    """Xvfb on a display it chooses itself (no race with other runs)."""
    import select
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read], [], [], 1)
        if ready:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
    os.close(read)
    if not number.strip().isdigit():
        proc.kill()
        raise CheckError("Xvfb n'a pas donné d'écran")
    return proc, ":" + number.strip().decode()


class Screen:
    """The X display as a user sees it: the root window, every window on it."""

    def __init__(self, display, work):
        self.display = display
        self.work = work
        self.shots = 0

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def tool(self, args, timeout=30):
        p = subprocess.run(args, env=self.env(), capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    def window(self, name):
        """(x, y, width, height) of the viewable window named exactly name, or None."""
        code, out = self.tool(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"])
        for wid in out.split():
            code, info = self.tool(["xwininfo", "-id", wid])
            if "IsViewable" not in info:
                continue
            get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))  # noqa: E731
            return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))
        return None

    def shot(self, label):
        """The screen as an RGB bytes object (width*height*3), saved as PNG too."""
        self.shots += 1
        png = os.path.join(self.work, f"ecran-{self.shots:02d}-{label}.png")
        rgb = os.path.join(self.work, "ecran.rgb")
        # ImageMagick's import reads the screen as composed (xwd -root shows
        # only the root window's own pixels under wine's windows).
        subprocess.run(["import", "-window", "root", png], env=self.env(), check=True, timeout=60)
        subprocess.run(["convert", png, "-depth", "8", f"rgb:{rgb}"], check=True, timeout=60)
        with open(rgb, "rb") as f:
            return f.read(), png

    @staticmethod
    def count(pixels, box, colour, tolerance=24):
        return Screen.count_where(pixels, box,
                                  lambda r, g, b: all(abs(v - c) <= tolerance for v, c in zip((r, g, b), colour)))

    @staticmethod
    def count_where(pixels, box, predicate):
        x0, y0, w, h = box
        width = int(SCREEN.split("x")[0])
        n = 0
        for y in range(max(0, y0), y0 + h):
            row = pixels[(y * width + max(0, x0)) * 3:(y * width + x0 + w) * 3]
            for i in range(0, len(row), 3):
                if predicate(row[i], row[i + 1], row[i + 2]):
                    n += 1
        return n

    @staticmethod
    def pixel(pixels, x, y):
        width = int(SCREEN.split("x")[0])
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])


class Check:
    def __init__(self, args, display):
        self.args = args
        self.r = Report()
        self.screen = Screen(display, args.work)
        self.service = Service(args.service, args.work)
        self.wine = Wine(args.wine_run, os.path.join(args.work, "prefix"), args.work)
        self.wine.env.update(DISPLAY=display, TRIVANE_SERVICE_URL=self.service.url,
                             TRIVANE_SITE_URL=self.service.url + "site/")
        self.window = None

    def requests_since(self, mark):
        """The pages asked for since mark ("/page.asp?decoded query"), in order."""
        with open(self.service.log_path, "rb") as f:
            f.seek(mark)
            lines = f.read().decode("utf-8", "replace").splitlines()
        return [m.group(1) for m in (re.search(r" GET (/.*) -> \d+", line) for line in lines) if m]

    def lookups_since(self, mark):
        return self.service.lookups_between(mark, self.service.log_size())

    def install(self):
        code, _, err = self.wine.run([Wine.windows(self.args.setup), "/S"])
        self.r.equal("installation silencieuse : code", 0, code)
        self.instdir = self.wine.localappdata + "\\Programs\\Trivane"
        if not os.path.exists(self.wine.unix(self.instdir + "\\trivane.exe")):
            raise CheckError(f"trivane.exe absent de {self.instdir} après l'installation")
        # The account, as a user gives it once: the installed trivane-cli
        # writes the settings the installed window reads.
        code, out, err = self.wine.run([self.instdir + "\\trivane-cli.exe", "login", "DEMO"], stdin=b"demo\r\n")
        self.r.equal("trivane-cli login DEMO : code", 0, code)

    def start_window(self, scale=1):
        mark = self.service.log_size()
        self.window = subprocess.Popen([self.args.wine_run, self.instdir + "\\trivane.exe"], env=self.wine.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_for("la fenêtre Trivane à l'écran", lambda: self.screen.window("Trivane"), WINDOW_TIMEOUT_S)
        # The home view's pages and the account's units have been asked for.
        wait_for("la page d'accueil et les unités demandées",
                 lambda: {"/accueil_gm.asp", "/verifuser.asp"} <= {p.split("?")[0] for p in self.requests_since(mark)},
                 WINDOW_TIMEOUT_S)
        self.box = self.screen.window("Trivane")
        x, y, w, h = self.box
        self.r.equal(f"taille de la fenêtre à {scale * 100} %", (919 * scale, 750 * scale), (w, h))

        # Its skin on the screen, once the start-up has settled (the splash gone).
        wait_for("l'écran de démarrage fermé", lambda: not self.screen.window("Démarrage de Trivane"), WINDOW_TIMEOUT_S)
        # The title band is the skin's orange gradient, most of its pixels.
        band = 60 * scale
        shot = {}

        def painted():
            shot["pixels"], shot["png"] = self.screen.shot(f"accueil-{scale * 100}")
            shot["orange"] = Screen.count_where(shot["pixels"], (x, y, w, band), is_orange)
            return shot["orange"] > w * band * 3 // 10

        try:
            # The first paint may come a little after the window is mapped.
            wait_for("la fenêtre peinte", painted, 30)
        except CheckError:
            pass
        pixels, png, orange = shot["pixels"], shot["png"], shot["orange"]
        self.r.expect("l'habillage orange en haut de la fenêtre", orange > w * band * 3 // 10,
                      f"{orange} pixels orange sur {w * band} ({png})")
        magenta = Screen.count(pixels, (x, y, w, h), MAGENTA, tolerance=8)
        self.r.equal(f"aucun pixel de la couleur de découpe à l'écran ({png})", 0, magenta)
        # The shape: the rounded corners are cut away, the screen shows through.
        self.r.equal(f"coin haut gauche découpé ({png})", (0, 0, 0), Screen.pixel(pixels, x, y))
        self.r.equal(f"coin bas droit découpé ({png})", (0, 0, 0), Screen.pixel(pixels, x + w - 1, y + h - 1))
        self.home_pixels = pixels

    def search_from_the_number_box(self):
        mark = self.service.log_size()
        env = self.screen.env()
        wid = self.screen.tool(["xdotool", "search", "--onlyvisible", "--name", "^Trivane$"])[1].split()[0]
        # The number box has the focus at start, as the user finds it.
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=env, timeout=30)
        subprocess.run(["xdotool", "type", "--delay", "60", "01 23 45 67 89"], env=env, timeout=60)
        subprocess.run(["xdotool", "key", "Return"], env=env, timeout=30)
        wait_for("la recherche envoyée", lambda: self.lookups_since(mark), LOOKUP_TIMEOUT_S)
        # The units are asked for again after a result: the lookup is over by then.
        wait_for("les unités demandées après la recherche",
                 lambda: "/verifuser.asp" in [p.split("?")[0] for p in self.requests_since(mark)], LOOKUP_TIMEOUT_S)
        self.r.equal("une seule recherche, du numéro tapé", ["01 23 45 67 89"], self.lookups_since(mark))
        # The result column shows a record panel (white) where the home view is grey.
        x, y, w, h = self.box
        column = (x + 80, y + 160, 320, 240)
        area = column[2] * column[3]
        wait_for("le résultat affiché",
                 lambda: Screen.count(self.screen.shot("resultat")[0], column, (255, 255, 255), 6) > area // 2,
                 LOOKUP_TIMEOUT_S)
        before = Screen.count(self.home_pixels, column, (255, 255, 255), 6)
        self.r.expect("la colonne de résultat était vide avant la recherche", before < area // 10, str(before))

    def tel_link(self):
        registry = self.wine.registry()
        key = "hkey_current_user\\software\\classes\\tel\\shell\\open\\command"
        if key not in registry:
            self.r.expect("commande tel: enregistrée", False, "clé absente")
            return
        values = registry[key][1]
        command = values.get("", ("", ""))[1]
        m = re.fullmatch(r'"([^"]+)" "%1"', command or "")
        if not self.r.expect("commande tel: de la forme \"programme\" \"%1\"", bool(m), repr(command)):
            return
        self.r.equal("la commande tel: lance le trivane.exe installé", (self.instdir + "\\trivane.exe").lower(),
                     m.group(1).lower())
        # As Windows runs it for a click on the link: %1 replaced by the link.
        mark = self.service.log_size()
        code, _, _ = self.wine.run([m.group(1), "tel:+33144556677"])
        self.r.equal("second lancement par le lien tel: : code", 0, code)
        wait_for("la recherche du numéro du lien", lambda: self.lookups_since(mark), LOOKUP_TIMEOUT_S)
        self.r.equal("le numéro du lien cherché dans la fenêtre déjà ouverte", ["01 44 55 66 77"],
                     self.lookups_since(mark))
        self.r.expect("la première fenêtre toujours là", self.window.poll() is None)
        # A number given as the user writes it, in five words, goes the same way.
        mark = self.service.log_size()
        code, _, _ = self.wine.run([self.instdir + "\\trivane.exe", "01", "23", "45", "67", "88"])
        self.r.equal("second lancement avec 01 23 45 67 88 : code", 0, code)
        wait_for("la recherche du numéro en cinq mots", lambda: self.lookups_since(mark), LOOKUP_TIMEOUT_S)
        self.r.equal("le numéro en cinq mots cherché dans la fenêtre déjà ouverte", ["01 23 45 67 88"],
                     self.lookups_since(mark))

    def at_200_percent(self):
        """The same window on a screen set to 200 %: twice the size, its skin and shape as crisp."""
        code, _, _ = self.wine.run(["taskkill", "/f", "/im", "trivane.exe"])
        wait_for("la fenêtre fermée", lambda: not self.screen.window("Trivane"), WINDOW_TIMEOUT_S)
        self.window.wait(60)
        # Windows' display scale, as its settings set it: 192 dots per inch.
        code, _, _ = self.wine.run(["reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                                    "REG_DWORD", "/d", "192", "/f"])
        code2, _, _ = self.wine.run(["reg", "add", "HKCC\\Software\\Fonts", "/v", "LogPixels", "/t",
                                     "REG_DWORD", "/d", "192", "/f"])
        self.r.equal("échelle 200 % réglée", (0, 0), (code, code2))
        # A new wine session reads the scale.
        self.wine.stop()
        self.wine.start()
        self.start_window(scale=2)

    def stop(self):
        try:
            self.wine.stop()
        finally:
            if self.window:
                try:
                    self.window.wait(30)
                except subprocess.TimeoutExpired:
                    self.window.kill()
            self.service.stop()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("setup", "stage", "exe", "service", "wine-run", "work"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--keep", action="store_true", help="keep the work folder, its screenshots and wine prefix")
    args = ap.parse_args()
    for name in ("setup", "stage", "exe", "service", "wine_run", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    staged = os.path.join(args.stage, "trivane.exe")
    if not os.path.exists(args.setup) or not os.path.exists(staged):
        print(f"introuvable : {args.setup} (cmake --build . --target windows_package)")
        return 2
    if not filecmp.cmp(args.exe, staged, shallow=False):
        print(f"{args.stage} n'a pas le trivane.exe de cette construction : cmake --build . --target windows_package")
        return 2
    for tool in ("Xvfb", "xdotool", "xwininfo", "import", "convert"):
        if not shutil.which(tool):
            print(f"{tool} manque (scripts/install-deps)")
            return 2

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    started = time.monotonic()
    xvfb, display = start_xvfb()
    check = None
    finished = False
    try:
        check = Check(args, display)
        check.wine.start()
        print(f"préfixe wine prêt ({time.monotonic() - started:.0f} s)", flush=True)
        for step in (check.install, check.start_window, check.search_from_the_number_box, check.tel_link,
                     check.at_200_percent):
            step()
            print(f"{step.__name__} : fait ({time.monotonic() - started:.0f} s)", flush=True)
        finished = True
    except CheckError as e:
        print(f"VÉRIFICATION IMPOSSIBLE : {e}")
    finally:
        if check:
            check.stop()
        xvfb.terminate()
        try:
            xvfb.wait(10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    r = check.r if check else Report()
    print(f"{r.checks} vérifications en {time.monotonic() - started:.0f} s")
    if not finished or r.failures or args.keep:
        print(f"dossier gardé : {args.work}")
    else:
        shutil.rmtree(args.work, ignore_errors=True)
    if r.failures:
        print(f"{len(r.failures)} échec(s) :")
        for f in r.failures:
            print(f"  - {f}")
        return 1
    if not finished:
        return 2
    print("fenêtre installée, à l'écran, recherche et lien tel: conformes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
