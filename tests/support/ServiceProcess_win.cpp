// The client of tests/support/service_launcher.py: under wine the service
// is the Linux olmero-service, which a Windows program there can start but
// never follow (wine sees it end at once, with no exit code). The launcher,
// started by ctest's fixture, runs it for the test on 127.0.0.1.
//
// Plain blocking sockets, not Qt's: a request must never turn the event loop
// (a stop can be asked from inside a batch run's own callbacks).
#include "ServiceInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// The port file the fixture's launcher wrote, named in the suite's environment.
constexpr char kPortFileVariable[] = "TRIVANE_SERVICE_LAUNCHER";
// A request the launcher answers at once; a start or a log wait adds its own bound.
constexpr int kRequestMs = 15000;

// Finds the launcher's port by reading the file named in the environment. Ask() calls this for
// each request, so a changed file is picked up by the next one.
bool LauncherPort(quint16 *port, QString *error)
{
    const QString file = qEnvironmentVariable(kPortFileVariable);
    if (file.isEmpty()) {
        *error = QStringLiteral("%1 n'est pas défini : sous wine le service est lancé par "
                                "tests/support/service_launcher.py (la fixture service_launcher de ctest)")
                     .arg(QLatin1String(kPortFileVariable));
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("lanceur du service absent (%1 : %2)").arg(file, f.errorString());
        return false;
    }
    bool ok = false;
    // The number may be followed by a line break, hence the trim. Text that is not a number, 0,
    // and values above 65535 are refused before the cast to 16 bits could cut them short.
    const uint value = f.readAll().trimmed().toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        *error = QStringLiteral("port du lanceur illisible dans %1").arg(file);
        return false;
    }
    *port = quint16(value);
    return true;
}

// Waits until the socket can be written or read, or the deadline passes. A deadline already past
// gives a wait of 0, which just polls.
bool WaitSocket(SOCKET s, bool forWrite, const QDeadlineTimer &deadline)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    const qint64 left = qMax<qint64>(deadline.remainingTime(), 0);
    // select() takes seconds and microseconds: 2500 ms left becomes 2 s and 500000 µs.
    timeval tv{long(left / 1000), long((left % 1000) * 1000)};
    // Winsock ignores the first argument. The result is the number of ready sockets, so 1 is
    // success, 0 a timeout and a negative value an error.
    return select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv) == 1;
}

// One request, one answer (its "ok" false, with *error, when the launcher
// refused, cannot be reached or did not answer within timeoutMs).
QJsonObject Ask(const QJsonObject &request, int timeoutMs, QString *error)
{
    // Winsock has to be started before any socket call. The static runs this once per process and
    // keeps the outcome for later requests.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    quint16 port = 0;
    if (!started) {
        *error = QStringLiteral("WSAStartup a échoué");
        return {};
    }
    if (!LauncherPort(&port, error))
        return {};
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        *error = QStringLiteral("socket : %1").arg(WSAGetLastError());
        return {};
    }
    // Connecting, sending and receiving share this one deadline, so a slow connection leaves less
    // time for the answer.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    // Closes the socket and returns an empty object, which Ok() reads as a failure; the error
    // paths after this point go through here.
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("lanceur du service (port %1) : %2").arg(port).arg(why);
        closesocket(s);
        return QJsonObject();
    };
    // Without this, connect(), send() and recv() could block past the deadline. Now they return
    // WSAEWOULDBLOCK and the waiting is left to WaitSocket().
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitSocket(s, true, deadline))
            return fail(QStringLiteral("connexion impossible"));
        // A writable socket alone does not prove the connection was made; SO_ERROR holds the
        // outcome of the attempt.
        int soError = 0;
        int len = sizeof soError;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &len);
        if (soError != 0)
            return fail(QStringLiteral("connexion refusée (%1)").arg(soError));
    }
    // Compact JSON holds no raw line break, since those inside strings are escaped, so the final
    // one marks the end of the request.
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    // send() may take only part of the line; the loop goes on from the first byte not yet sent.
    for (qsizetype sent = 0; sent < line.size();) {
        const int n = send(s, line.constData() + sent, int(line.size() - sent), 0);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitSocket(s, true, deadline))
            return fail(QStringLiteral("envoi impossible"));
    }
    // The answer is complete at its line break, or when the launcher closes the connection. A cut
    // answer does not parse and is reported below as unreadable.
    while (!answer.endsWith('\n')) {
        char buffer[65536];
        const int n = recv(s, buffer, int(sizeof buffer), 0);
        if (n > 0) {
            answer.append(buffer, n);
            continue;
        }
        if (n == 0)
            break;
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitSocket(s, false, deadline))
            return fail(deadline.hasExpired() ? QStringLiteral("pas de réponse en %1 ms").arg(timeoutMs)
                                              : QStringLiteral("réception impossible"));
    }
    closesocket(s);
    const QJsonObject reply = QJsonDocument::fromJson(answer).object();
    if (!reply.value(QLatin1String("ok")).toBool())
        *error = reply.isEmpty() ? QStringLiteral("réponse illisible du lanceur : %1").arg(QString::fromUtf8(answer))
                                 : reply.value(QLatin1String("error")).toString();
    return reply;
}

bool Ok(const QJsonObject &reply)
{
    return reply.value(QLatin1String("ok")).toBool();
}

// Log and program output travel as base64, because raw bytes need not be valid text for JSON. A
// missing key gives an empty array.
QByteArray LogBytes(const QJsonObject &reply, const char *key = "data")
{
    return QByteArray::fromBase64(reply.value(QLatin1String(key)).toString().toLatin1());
}

// Stands for a service held by the launcher: it has no process of its own, just the id to name in
// requests and the log position reached. Once m_ended is set, nothing more is asked about that id.
class LaunchedService : public ServiceInstance
{
public:
    explicit LaunchedService(const QString &id) : m_id(id) {}
    ~LaunchedService() override
    {
        QByteArray ignored;
        end(false, &ignored);
    }

    bool readLog(QByteArray *log, int waitMs) override
    {
        if (m_ended)
            return false;
        QString error;
        // The launcher may hold the answer for waitMs, so that is added to the request's own
        // bound: a wait of 200 allows 15200 ms.
        const QJsonObject reply = Ask(request("log", waitMs), kRequestMs + qMax(waitMs, 0), &error);
        if (!Ok(reply))
            return false;
        return take(reply, log);
    }

    void end(bool atOnce, QByteArray *log) override
    {
        if (m_ended)
            return;
        // Set before asking, so that after a failed stop the destructor does not ask again and
        // wait a second time.
        m_ended = true;
        QString error;
        const QJsonObject reply = Ask(request(atOnce ? "kill" : "stop", 0), kRequestMs + 10000, &error);
        if (!Ok(reply)) {
            // There is no error parameter here, so the failure is left in the log where a test's
            // output can show it.
            log->append(QStringLiteral("[ServiceProcess : arrêt par le lanceur impossible : %1]\n").arg(error).toUtf8());
            return;
        }
        take(reply, log);
    }

    bool isRunning() const override
    {
        if (m_ended)
            return false;
        QString error;
        // A request that got no answer gives an empty object, which reads as not running; loops
        // that wait on the log then stop.
        return Ask(request("running", 0), kRequestMs, &error).value(QLatin1String("running")).toBool();
    }

    qint64 processId() const override { return 0; }

private:
    // Sends the current m_logEnd along as "from", so take() has to have handled one reply before
    // the next request is built.
    QJsonObject request(const char *command, int waitMs) const
    {
        return QJsonObject{{QStringLiteral("cmd"), QLatin1String(command)},
                           {QStringLiteral("id"), m_id},
                           {QStringLiteral("from"), m_logEnd},
                           {QStringLiteral("wait_ms"), waitMs}};
    }

    bool take(const QJsonObject &reply, QByteArray *log)
    {
        const QByteArray more = LogBytes(reply);
        log->append(more);
        // The launcher's own "end" is preferred. Without it the position moves by the bytes
        // received: from 100, with 20 more, to 120.
        m_logEnd = reply.value(QLatin1String("end")).toInteger(m_logEnd + more.size());
        return !more.isEmpty();
    }

    QString m_id;
    qint64 m_logEnd = 0;
    bool m_ended = false;
};

} // namespace

std::unique_ptr<ServiceInstance> ServiceInstance::Start(const QStringList &args, int timeoutMs, QString *baseUrl,
                                                        QString *error, QByteArray *log)
{
    // The launcher gets timeoutMs for the start itself, and the request waits 15000 ms longer, so
    // its own report of a timeout can still arrive: 60000 gives 75000.
    const QJsonObject reply =
        Ask(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("start")},
                        {QStringLiteral("args"), QJsonArray::fromStringList(args)},
                        {QStringLiteral("timeout_ms"), timeoutMs}},
            timeoutMs + kRequestMs, error);
    if (!Ok(reply)) {
        // A failed start carries its output under "log", not the "data" key of the other replies.
        log->append(LogBytes(reply, "log"));
        return nullptr;
    }
    *baseUrl = reply.value(QLatin1String("url")).toString();
    return std::make_unique<LaunchedService>(reply.value(QLatin1String("id")).toString());
}

ReferenceCliRun RunReferenceCli(const QStringList &args, const QByteArray &stdinBytes, int timeoutMs)
{
    ReferenceCliRun run;
    // The program runs on the launcher's side, so its input goes over as base64 and its output
    // comes back the same way. When this fails, Ask() has already filled run.error.
    const QJsonObject reply =
        Ask(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("cli")},
                        {QStringLiteral("args"), QJsonArray::fromStringList(args)},
                        {QStringLiteral("stdin"), QString::fromLatin1(stdinBytes.toBase64())},
                        {QStringLiteral("timeout_ms"), timeoutMs}},
            timeoutMs + kRequestMs, &run.error);
    if (!Ok(reply))
        return run;
    // A reply without a numeric code gives -1.
    run.code = reply.value(QLatin1String("code")).toInt(-1);
    run.out = LogBytes(reply, "stdout");
    run.err = LogBytes(reply, "stderr");
    return run;
}
