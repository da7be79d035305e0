#!/usr/bin/python3
"""Reads the running Trivane window as a screen reader does: through the
desktop's accessibility bus (AT-SPI), with pyatspi.

Started by tst_gui_atspi on a private D-Bus session and X server, with the
window at its first launch against the test's service. It checks, in order:
the first-launch message is an alert (or dialog) that carries its text; once
the account is entered, the home page of the web view is in the tree; a
number searched, an event that a reader speaks carries the holder's name;
typing in the number box never hands the reader the whole number again.

Prints one line per step; exits 0 when every check holds, 1 on the first
that fails (with what was found), 77 when the accessibility registry cannot
be reached at all."""

import sys
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:  # the caller checks first; said all the same
    print("SAUT: pyatspi indisponible (%s)" % error)
    sys.exit(77)

# Bounds of the waits: a loaded machine starts a web engine slowly.
WAIT_APP = 90
WAIT = 60

events = []


def on_event(event):
    try:
        name = event.source.name or ""
        role = event.source.getRoleName()
    except Exception:  # the object went meanwhile
        name, role = "", ""
    data = event.any_data if isinstance(event.any_data, str) else ""
    events.append((event.type, name, role, event.detail1, data))


def pump(seconds):
    """Lets pyatspi deliver its events for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_for(what, find, timeout=WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # the tree changes under the search
            found = None
        if found:
            return found
        pump(0.2)
    fail("%s: pas trouvé en %d s" % (what, timeout))


def fail(message):
    print("ECHEC: " + message)
    sys.exit(1)


def descendants(root, max_depth=40):
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        if node is None:
            continue
        yield node
        if depth >= max_depth:
            continue
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            continue
        stack.extend((child, depth + 1) for child in reversed(children))


def find(root, predicate):
    for node in descendants(root):
        try:
            if predicate(node):
                return node
        except Exception:
            continue
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate"):
            action.doAction(i)
            return
    action.doAction(0)


def set_text(node, value):
    node.queryEditableText().setTextContents(value)


def main():
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount
    except Exception as error:
        print("SAUT: registre d'accessibilité injoignable (%s)" % error)
        sys.exit(77)
    pyatspi.Registry.registerEventListener(
        on_event, "object:state-changed:showing", "object:property-change:accessible-name",
        "object:text-changed", "focus:")

    app = wait_for("l'application Trivane sur le bus",
                   lambda: find_app(desktop), WAIT_APP)
    print("OK application: %s" % app.name)

    # 1. The first-launch message: an alert or a dialog, with its text.
    title = "Premier lancement de l'application"
    box = wait_for("la boîte « %s »" % title, lambda: find(
        app, lambda n: n.getRoleName() in ("alert", "dialog") and n.name == title and showing(n)))
    body = (box.description or "") + " " + " ".join(
        (n.name or "") + " " + text_of(n) for n in descendants(box, 3))
    if "Vous venez de lancer pour la première fois Trivane." not in body:
        fail("le texte du message n'est pas lisible : %r" % body)
    print("OK message: %s (%s) lisible" % (box.name, box.getRoleName()))
    close = find(box, lambda n: n.getRoleName() == "push button" and n.name == "Fermer")
    if close is None:
        fail("le bouton Fermer du message est introuvable")
    press(close)

    # 2. The account entered in the options, which close on the home view.
    login = wait_for("la zone « Votre login »", lambda: find(
        app, lambda n: n.getRoleName() in ("text", "entry") and n.name == "Votre login" and showing(n)))
    password = find(app, lambda n: n.getRoleName() in ("password text", "text", "entry")
                    and n.name == "Votre mot de passe")
    if password is None:
        fail("la zone « Votre mot de passe » est introuvable")
    set_text(login, "DEMO")
    set_text(password, "demo")
    validate = find(app, lambda n: n.getRoleName() == "push button" and n.name == "Valider" and showing(n))
    if validate is None:
        fail("le bouton Valider est introuvable")
    press(validate)
    wait_for("la fermeture des options", lambda: not find(
        app, lambda n: n.getRoleName() == "push button" and n.name == "Valider" and showing(n)))

    # 3. The home page of the right pane: its content is in the tree.
    heading = "Bienvenue sur Olmero Pro"
    page = wait_for("le contenu de la page d'accueil", lambda: find(
        app, lambda n: n.getRoleName() in ("heading", "paragraph", "section", "text", "static")
        and heading in ((n.name or "") + text_of(n))))
    print("OK page web: « %s » (%s)" % (heading, page.getRoleName()))

    # 4. A search: what it finds is said.
    number = find(app, lambda n: n.getRoleName() in ("text", "entry") and n.name == "Numéro de téléphone")
    if number is None:
        fail("la zone « Numéro de téléphone » est introuvable")
    set_text(number, "0123456789")
    search = find(app, lambda n: n.getRoleName() == "push button" and n.name == "Rechercher")
    if search is None:
        fail("le bouton Rechercher est introuvable")
    del events[:]
    press(search)
    holder = "Pâtisserie Lefèvre"
    # A notification that shows, named with what it says (the panel's own
    # labels showing would carry the name too, but a reader keeps quiet
    # about those).
    def said():
        return [e[1] for e in events if e[0].startswith("object:state-changed:showing") and e[3] == 1
                and e[2] == "notification" and holder in e[1]]
    wait_for("une notification portant « %s »" % holder, said)
    print("OK résultat annoncé: %s" % said()[0].replace("\n", " / "))

    # 5. Keys typed in the number box: each says what it adds, never the
    # whole number again.
    set_text(number, "")
    number.queryComponent().grabFocus()
    pump(0.5)
    del events[:]
    for digit in "0123456789":
        pyatspi.Registry.generateKeyboardEvent(ord(digit), None, pyatspi.KEY_SYM)
        pump(0.1)
    typed = wait_for("les chiffres tapés au clavier", lambda: text_of(number) or None, 15)
    inserted = [(e[3], e[4]) for e in events
                if e[0].startswith("object:text-changed:insert") and e[1] == number.name]
    print("OK frappe: %r, insertions %r" % (typed, inserted))
    if typed != "01 23 45 67 89":
        fail("la zone montre %r" % typed)
    if len(inserted) < 10:
        fail("les chiffres tapés n'ont pas tous été annoncés")
    # The whole number said again is an insertion of it from its start;
    # a regrouping says the groups it moves, never the number whole.
    for offset, text in inserted:
        if offset == 0 and len(text) > 1:
            fail("une frappe a fait dire tout le numéro : %r" % text)
    print("FIN")


def find_app(desktop):
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == "trivane":
            return app
    return None


if __name__ == "__main__":
    main()
