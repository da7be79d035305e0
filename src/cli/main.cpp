// trivane-cli: the lookups, the account commands and the batch run of
// Trivane from a terminal or a script.
#include "Cli.h"

#include "platform/Console.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    // No GLib main loop in a terminal program: Qt's own event dispatcher
    // costs less per turn, and a batch turns it once per number.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trivane-cli"));
    QCoreApplication::setApplicationVersion(CliVersion());

    // Unbuffered: a progress line or a prompt shows at once, and the password
    // is read no further than its line.
    Console::PrepareStandardStreams();
    QFile out, err, in;
    out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(2, QIODevice::WriteOnly | QIODevice::Unbuffered);
    in.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered);
    return RunCli(QCoreApplication::arguments(), out, err, in);
}
