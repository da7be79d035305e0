#pragma once
// Opens a web address or a local file or folder with the user's default
// application. Nothing is reported when nothing can open it.
#include <QString>
#include <QUrl>
#include <functional>

void OuvrirLien(const QString &target);

// What OuvrirLien hands to the desktop: an address with a scheme as it is,
// anything else as a local path (made absolute).
QUrl OuvrirLienUrl(const QString &target);

// Test seam: the handler receives each target instead of the desktop opening
// it; a null handler restores the real opener. Returns the handler it replaces.
using OuvrirLienHandler = std::function<void(const QString &)>;
OuvrirLienHandler SetOuvrirLienHandler(OuvrirLienHandler handler);
