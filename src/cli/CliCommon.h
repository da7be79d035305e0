#pragma once
// What the commands of trivane-cli share: exit statuses, output, the account
// status request.
#include "account/EtatCompte.h"
#include "http/InetControl.h"

#include <QString>
#include <QStringList>

#include <functional>

class QCommandLineParser;
class QIODevice;
class InetControl;

enum CliExit {
    ExitOk = 0,      // done, or found
    ExitNone = 1,    // the number is not listed
    ExitUsage = 2,   // bad usage or invalid number
    ExitAccount = 3, // account unknown, not identified or awaiting confirmation
    ExitUnits = 4,   // units exhausted
    ExitService = 5, // service unreachable or transfer failed
    ExitFile = 6,    // a file could not be read or written
    ExitErrors = 7,  // a batch went to its end, but some numbers stayed in error
};

// The devices of one run: standard output, standard error and standard
// input, or whatever a caller of RunCli put in their place. Set for the
// length of the run, the previous ones put back after it.
class CliStreams {
public:
    CliStreams(QIODevice &out, QIODevice &err, QIODevice &in);
    ~CliStreams();
    CliStreams(const CliStreams &) = delete;
    CliStreams &operator=(const CliStreams &) = delete;

private:
    QIODevice *m_out;
    QIODevice *m_err;
    QIODevice *m_in;
};

// UTF-8 text on the run's output and error devices, flushed at once.
void Out(const QString &text);
void Err(const QString &text);
// The run's input and error devices themselves.
QIODevice &InputDevice();
QIODevice &ErrorDevice();
// The file descriptor behind a device (a QFile or another file device that
// is open), or -1.
int DescriptorOf(QIODevice &device);
// The same when that descriptor is a terminal, or -1.
int TerminalOf(QIODevice &device);
// One of the program's messages: its title, then its body (CR LF read as line breaks), on standard error.
void Message(const QString &title, const QString &body);

struct CliCommand {
    QString name;
    QString syntax;      // what follows the name on the command line
    QString description; // one line, for the list of commands
    QString help;        // more lines for the command's --help
    int minArgs = 0;
    int maxArgs = 0;
    std::function<void(QCommandLineParser &)> setup; // its options and arguments
    std::function<int(QCommandLineParser &, const QStringList &args)> run;
};

CliCommand LookupCommand();
CliCommand StatusCommand();
CliCommand LoginCommand();
CliCommand IpModeCommand();
CliCommand BatchCommand();
CliCommand EncodeCommand();
CliCommand DecodeCommand();

// The account status request as the window sends it ("verifuser.asp"):
// nothing is sent when no identification mode is stored.
struct StatusFetch {
    bool sent = false;       // false: no mode stored, no request
    bool transferOk = false; // the request got a reply
    QString error;           // short reason when the transfer failed
    FailureInfo why;         // and what happened, for the message
    StatusReplyKind kind = StatusReplyKind::Compte;
    QStringList etatCompte; // EtatCompte from the reply
    QString mode;
    QString login;
};
StatusFetch FetchStatus(InetControl &http);

// Prints the units (or explains why there are none) and gives the exit status.
int ReportStatus(const StatusFetch &status, bool json);
