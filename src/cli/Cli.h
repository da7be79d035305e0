#pragma once
// trivane-cli as a library: the whole program behind one call, its output on
// the devices it is given, so that it runs in a test's process as well as in
// its own.
#include <QString>
#include <QStringList>

class QIODevice;

// Runs trivane-cli on `arguments` (its program name first, as main gets it)
// and gives its exit status. What the program prints goes to `out` (standard
// output) and `err` (standard error); the password of "login" is read from
// `in`. A QFile on a terminal is treated as one: the password is typed
// without echo, the batch redraws its progress bar.
// Needs a QCoreApplication. The process is left as it was found (settings,
// translators, signal handlers), so it may be called again; one call at a
// time, from the thread of the application.
int RunCli(const QStringList &arguments, QIODevice &out, QIODevice &err, QIODevice &in);

// "1.02.0003"
QString CliVersion();
