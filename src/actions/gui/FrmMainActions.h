#pragma once
// The result actions of frmMain (copy, print, e-mail): the window's side.
// The handlers themselves are members of FrmMain; this header holds the
// clipboard seam.
#include <QString>

#include <functional>

// What puts the copied text on the clipboard. The default empties the
// system clipboard and sets the text; a test puts in a writer that refuses
// (does nothing, or writes something else) to play another application
// holding the clipboard. Whatever the writer did, the copy reads the
// clipboard back and reports success only when it holds the text. A null
// writer restores the default. Returns the writer it replaces.
using ClipboardWriter = std::function<void(const QString &text)>;
ClipboardWriter SetClipboardWriter(ClipboardWriter writer);
