/*
 * Drives one olmero-service run through a ServiceInstance: start() builds the arguments and takes
 * over the instance and its address, and log reading and stopping then go through that instance.
 * Log bytes gather in m_log, which start() does not clear, so the text of an earlier run is still
 * there after a restart. Requests need just an address: Fetch() turns a local event loop until the
 * reply is finished or the time is up.
 */
#include "ServiceProcess.h"

#include "ServiceInstance.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

ServiceProcess::ServiceProcess(const QStringList &extraArgs)
    : m_extraArgs(extraArgs)
{
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

bool ServiceProcess::start(int timeoutMs)
{
    // A second start() replaces a running service, whose last log bytes go to m_log before the new
    // one is launched.
    stop();
    m_error.clear();
    m_baseUrl.clear();
    QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
    if (!m_extraArgs.contains(QStringLiteral("--db"))) {
        // The folder is made once and kept with the object, so stop() followed by start() opens
        // the same database file.
        if (!m_dir) {
            m_dir = std::make_unique<QTemporaryDir>();
            if (!m_dir->isValid()) {
                m_error = QStringLiteral("dossier temporaire impossible : %1").arg(m_dir->errorString());
                return false;
            }
            m_dbPath = m_dir->filePath(QStringLiteral("olmero.db"));
        }
        args << QStringLiteral("--db") << m_dbPath;
    } else {
        // With {"--db", "a.db"} the index is 0 and the path is item 1; value() gives an empty
        // string when --db comes last.
        m_dbPath = m_extraArgs.value(m_extraArgs.indexOf(QStringLiteral("--db")) + 1);
    }
    args << m_extraArgs;

    QByteArray log;
    m_instance = ServiceInstance::Start(args, timeoutMs, &m_baseUrl, &m_error, &log);
    m_log += log;
    if (!m_instance) {
        if (!log.isEmpty())
            m_error += QLatin1Char('\n') + QString::fromUtf8(log);
        m_baseUrl.clear();
        return false;
    }
    // get() pastes the relative part straight onto this address, so the final slash has to be
    // there.
    if (!m_baseUrl.startsWith(QLatin1String("http://127.0.0.1:")) || !m_baseUrl.endsWith(QLatin1Char('/'))) {
        m_error = QStringLiteral("adresse inattendue : %1").arg(m_baseUrl);
        stop();
        return false;
    }
    return true;
}

void ServiceProcess::end(bool atOnce)
{
    if (!m_instance)
        return;
    // The instance hands over its last output here, so this has to come before reset() destroys
    // it.
    m_instance->end(atOnce, &m_log);
    m_instance.reset();
}

void ServiceProcess::stop()
{
    end(false);
}

void ServiceProcess::kill()
{
    end(true);
}

bool ServiceProcess::isRunning() const
{
    return m_instance && m_instance->isRunning();
}

#ifndef Q_OS_WIN
qint64 ServiceProcess::processId() const
{
    return m_instance ? m_instance->processId() : 0;
}
#endif

QString ServiceProcess::requestLog(int quietMs, int maxMs)
{
    QElapsedTimer timer;
    timer.start();
    if (m_instance) {
        m_instance->readLog(&m_log, 0);
        // Quiet: nothing new for quietMs.
        while (timer.elapsed() < maxMs && m_instance->isRunning()) {
            // The wait is the shorter of the quiet time and what is left in all: with 200 and
            // 3000, at 2900 ms it is 100.
            const int wait = int(qMin<qint64>(quietMs, maxMs - timer.elapsed()));
            if (wait <= 0 || !m_instance->readLog(&m_log, wait))
                break;
        }
    }
    return QString::fromUtf8(m_log);
}

bool ServiceProcess::waitForLog(const QString &needle, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    if (m_instance)
        m_instance->readLog(&m_log, 0);
    // The log is searched before the clock is checked, so text already received counts even with a
    // timeout of 0. The whole log is searched again after a read, which finds a needle that
    // arrived in two pieces.
    for (;;) {
        if (QString::fromUtf8(m_log).contains(needle))
            return true;
        if (timer.elapsed() >= timeoutMs || !m_instance || !m_instance->isRunning())
            return false;
        m_instance->readLog(&m_log, int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
    }
}

ServiceReply ServiceProcess::get(const QString &relative, bool followRedirects, int timeoutMs) const
{
    return Fetch(QUrl(m_baseUrl + relative), followRedirects, timeoutMs);
}

ServiceReply ServiceProcess::Fetch(const QUrl &url, bool followRedirects, int timeoutMs)
{
    ServiceReply result;
    QNetworkAccessManager manager;
    // The service is on loopback, so a proxy set on the machine must not come between.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                         : QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("délai dépassé (%1 ms)").arg(timeoutMs);
        delete reply;
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    result.location = reply->rawHeader("Location");
    result.url = reply->url();
    // A 404 has a status and leaves error empty; without any status the transport's own message is
    // kept.
    if (result.status == 0)
        result.error = reply->errorString();
    delete reply;
    return result;
}
