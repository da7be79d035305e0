#pragma once
// Profile (INI) files, as they stand on disk at each call.
// Sections and keys compare without regard to case; other lines are kept as
// they were; Windows-1252 on disk, CR LF line ends; a write goes through a
// temporary file and an atomic rename. Values come back whole.
#include <QString>
#include <QStringList>

#include <functional>

QString LireINI(const QString &section, const QString &key, const QString &file);
// Several keys of one section from a single read of the file, in the order
// asked ("" for a key that is not there).
QStringList LireINI(const QString &section, const QStringList &keys, const QString &file);
// "1" written, "0" not written.
QString EcrireINI(const QString &section, const QString &key, const QString &value, const QString &file);

// Where Trivane.ini lives: the override (option or TRIVANE_SETTINGS) when
// given; else a Trivane.ini this user can write already in the program's
// folder (an earlier run left it there); else the program's folder when this
// user can write it and it is no folder of installed programs; else
// UserSettingsPath().
QString ResolveSettingsPath(const QString &override = QString());
// The same choice with the program's folder given (tests, tools).
QString ResolveSettingsPathFor(const QString &override, const QString &programDir);
// The same choice with every fact about the machine given: the folders of
// installed programs and the test whether this user may write a path.
QString ResolveSettingsPathFor(const QString &override, const QString &programDir, const QStringList &installedRoots,
                               const std::function<bool(const QString &)> &canWrite);
// The settings file in the user's own configuration folder
// (~/.config/Olmero/Trivane.ini; %APPDATA%\Olmero\Trivane.ini on Windows),
// the same for every program of Trivane.
QString UserSettingsPath();
// Folders under which programs are installed for the whole machine, or by
// this user under ~/.local (/usr, /opt...; Program Files and
// %LOCALAPPDATA%\Programs on Windows).
QStringList InstalledProgramRoots();
