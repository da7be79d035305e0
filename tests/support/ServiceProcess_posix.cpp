/*
 * Runs the built programs as child processes through QProcess. Start() launches olmero-service,
 * reads its standard output up to the first full line, takes that as the address and returns a
 * ChildService that owns the process. From then on readLog() and end() add standard error to the
 * caller's buffer. RunReferenceCli() stands apart: it runs trivane-cli once to its end with the
 * given input.
 */
#include "ServiceInstance.h"
#include "TestPaths.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

namespace {

class ChildService : public ServiceInstance
{
public:
    explicit ChildService(std::unique_ptr<QProcess> process) : m_process(std::move(process)) {}
    ~ChildService() override
    {
        QByteArray ignored;
        // Does nothing to a process that has already ended, so an explicit end() beforehand is
        // fine.
        end(false, &ignored);
    }

    bool readLog(QByteArray *log, int waitMs) override
    {
        QByteArray more = m_process->readAllStandardError();
        // Waits only when nothing was buffered, so output already received is returned without
        // delay.
        if (more.isEmpty() && waitMs > 0 && m_process->state() == QProcess::Running) {
            m_process->waitForReadyRead(waitMs);
            more = m_process->readAllStandardError();
        }
        log->append(more);
        return !more.isEmpty();
    }

    void end(bool atOnce, QByteArray *log) override
    {
        // Asks politely first unless atOnce, then kills what is still there; each step waits up to
        // 3 seconds.
        if (m_process->state() != QProcess::NotRunning) {
            if (!atOnce) {
                m_process->terminate();
                m_process->waitForFinished(3000);
            }
            if (m_process->state() != QProcess::NotRunning) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
        // Read after the process has ended, so that its parting lines reach the log too.
        log->append(m_process->readAllStandardError());
    }

    bool isRunning() const override { return m_process->state() == QProcess::Running; }
    qint64 processId() const override { return isRunning() ? m_process->processId() : 0; }
    QProcess *process() const { return m_process.get(); }

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace

std::unique_ptr<ServiceInstance> ServiceInstance::Start(const QStringList &args, int timeoutMs, QString *baseUrl,
                                                        QString *error, QByteArray *log)
{
    const QString program = TrivaneBinary(QStringLiteral("olmero-service"));
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("olmero-service introuvable : %1").arg(program);
        return nullptr;
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, args);
    // One deadline covers both the launch and the wait for the address line.
    QDeadlineTimer deadline(timeoutMs);
    if (!process->waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
        *error = QStringLiteral("olmero-service ne démarre pas : %1").arg(process->errorString());
        return nullptr;
    }
    auto service = std::make_unique<ChildService>(std::move(process));
    QProcess *p = service->process();
    QByteArray out;
    while (!out.contains('\n')) {
        out += p->readAllStandardOutput();
        if (out.contains('\n'))
            break;
        if (deadline.hasExpired() || p->state() == QProcess::NotRunning) {
            // Adds what the service wrote on standard error to log, which the caller can show with
            // the failure.
            service->end(true, log);
            *error = QStringLiteral("olmero-service n'a pas donné son adresse (%1)")
                         .arg(deadline.hasExpired() ? QStringLiteral("délai dépassé") : QStringLiteral("arrêté"));
            return nullptr;
        }
        // Waits in slices of 1 to 200 ms, so an early exit is noticed soon: with 5000 ms left it
        // waits 200, with 40 left it waits 40.
        p->waitForReadyRead(int(qBound<qint64>(qint64(1), deadline.remainingTime(), qint64(200))));
    }
    *baseUrl = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    // From now on the interesting output is the request log.
    p->setReadChannel(QProcess::StandardError);
    return service;
}

ReferenceCliRun RunReferenceCli(const QStringList &args, const QByteArray &stdinBytes, int timeoutMs)
{
    ReferenceCliRun run;
    QProcess cli;
    cli.start(TrivaneBinary(QStringLiteral("trivane-cli")), args);
    if (!cli.waitForStarted(timeoutMs)) {
        run.error = cli.errorString();
        return run;
    }
    cli.write(stdinBytes);
    // Marks the end of the input; a program that reads to the end would otherwise keep waiting.
    cli.closeWriteChannel();
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished(5000);
        run.error = QStringLiteral("trivane-cli n'a pas fini en %1 ms").arg(timeoutMs);
        return run;
    }
    // After a crash the exit code means nothing, so -1 stands for it.
    run.code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    return run;
}
