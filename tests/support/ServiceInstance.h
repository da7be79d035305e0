#pragma once
// One olmero-service as this system runs it, behind ServiceProcess: a child
// process on Linux (ServiceProcess_posix.cpp); under wine a Linux process
// that tests/support/service_launcher.py holds for the test, since a Windows
// program there cannot follow a Linux one (ServiceProcess_win.cpp).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class ServiceInstance
{
public:
    // Starts olmero-service with args and waits (at most timeoutMs) for the
    // address it prints once it listens. Null on failure, with the reason in
    // *error and what the service wrote on stderr in *log.
    static std::unique_ptr<ServiceInstance> Start(const QStringList &args, int timeoutMs, QString *baseUrl,
                                                  QString *error, QByteArray *log);

    virtual ~ServiceInstance() = default;
    // Appends what the service wrote on stderr since the last call; when
    // there is nothing yet, waits at most waitMs for it. False when nothing came.
    virtual bool readLog(QByteArray *log, int waitMs) = 0;
    // Ends the service (SIGTERM, then SIGKILL; SIGKILL at once when atOnce)
    // and appends the rest of its log.
    virtual void end(bool atOnce, QByteArray *log) = 0;
    virtual bool isRunning() const = 0;
    // The Linux process id; 0 where the test cannot reach the process itself.
    virtual qint64 processId() const = 0;
};

// The Linux trivane-cli run to its end with args (and stdin), bounded by
// timeoutMs: the reference the window's and the Windows programs' files are
// compared with. A child process on Linux; under wine the launcher runs it
// (its Windows paths given as the Linux paths wine maps them to).
struct ReferenceCliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QString error; // why it could not run; empty when it ran
};
ReferenceCliRun RunReferenceCli(const QStringList &args, const QByteArray &stdinBytes = QByteArray(),
                                int timeoutMs = 120000);
