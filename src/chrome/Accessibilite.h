#pragma once
// What the program's own widgets are to assistive technologies (a screen
// reader reading the window through the desktop's accessibility bus), and
// what the program tells them unasked. Qt knows the skinned widgets only as
// plain widgets, which a reader meets as empty fillers: their interfaces are
// kept here, in one place.
class QString;
class QWidget;

// Installs, once, the interfaces of the program's widgets: a message box is
// an alert (a question, a dialog) with its title as name and its body as
// description; a balloon is an alert controlled by the control it points at;
// a clickable label is a link; a named picture box is a panel; the main
// window is a window.
void InstallAccessibleInterfaces();

// Has a screen reader speak text, for what changes away from the focus (a
// result, a status title, an input error): the window's announcer, a
// notification that takes text as its name and shows again. window: any
// widget of the window concerned.
void Annonce(QWidget *window, const QString &text);

// The announcer of a window (objectName "Annonce"), created on first use:
// an invisible one-pixel widget in a corner the window's shape cuts away.
QWidget *Annonceur(QWidget *window);

// The web engine builds the accessibility tree of its pages only when the
// program's accessibility is always on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
// and its own is allowed (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY): asks for
// both, unless the user set them; a user's "0" turns that one off. To be
// called before the application object is built.
void DemandeAccessibiliteWeb();
