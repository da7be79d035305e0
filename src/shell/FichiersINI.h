#pragma once
// Profile (INI) files, as they stand on disk at each call.
// Sections and keys compare without regard to case; other lines are kept as
// they were; Windows-1252 on disk, CR LF line ends; a write goes through a
// temporary file and an atomic rename. Values come back whole.
#include <QString>
#include <QStringList>

QString LireINI(const QString &section, const QString &key, const QString &file);
// Several keys of one section from a single read of the file, in the order
// asked ("" for a key that is not there).
QStringList LireINI(const QString &section, const QStringList &keys, const QString &file);
// "1" written, "0" not written.
QString EcrireINI(const QString &section, const QString &key, const QString &value, const QString &file);

// Where Trivane.ini lives: the override (option or TRIVANE_SETTINGS) when
// given, else the program's own folder when it is writable, else the
// per-user configuration folder.
QString ResolveSettingsPath(const QString &override = QString());
// The same choice with the program's folder given (tests, tools).
QString ResolveSettingsPathFor(const QString &override, const QString &programDir);
