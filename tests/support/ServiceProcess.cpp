#include "ServiceProcess.h"

#include "TestPaths.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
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
    stop();
    m_error.clear();
    m_baseUrl.clear();
    const QString program = TrivaneBinary(QStringLiteral("olmero-service"));
    if (!QFileInfo(program).isExecutable()) {
        m_error = QStringLiteral("olmero-service introuvable : %1").arg(program);
        return false;
    }
    QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
    if (!m_extraArgs.contains(QStringLiteral("--db"))) {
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
        m_dbPath = m_extraArgs.value(m_extraArgs.indexOf(QStringLiteral("--db")) + 1);
    }
    args << m_extraArgs;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, args);
    QDeadlineTimer deadline(timeoutMs);
    if (!m_process->waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
        m_error = QStringLiteral("olmero-service ne démarre pas : %1").arg(m_process->errorString());
        return false;
    }
    QByteArray out;
    while (!out.contains('\n')) {
        out += m_process->readAllStandardOutput();
        if (out.contains('\n'))
            break;
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning) {
            m_log += m_process->readAllStandardError();
            m_error = QStringLiteral("olmero-service n'a pas donné son adresse (%1)\n%2")
                          .arg(deadline.hasExpired() ? QStringLiteral("délai dépassé") : QStringLiteral("arrêté"),
                               QString::fromUtf8(m_log));
            stop();
            return false;
        }
        m_process->waitForReadyRead(int(qBound<qint64>(qint64(1), deadline.remainingTime(), qint64(200))));
    }
    m_baseUrl = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    if (!m_baseUrl.startsWith(QLatin1String("http://127.0.0.1:")) || !m_baseUrl.endsWith(QLatin1Char('/'))) {
        m_error = QStringLiteral("adresse inattendue : %1").arg(m_baseUrl);
        stop();
        return false;
    }
    // From now on the interesting output is the request log.
    m_process->setReadChannel(QProcess::StandardError);
    return true;
}

void ServiceProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_log += m_process->readAllStandardError();
    m_process.reset();
}

bool ServiceProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 ServiceProcess::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

void ServiceProcess::drain()
{
    if (m_process)
        m_log += m_process->readAllStandardError();
}

QString ServiceProcess::requestLog(int quietMs, int maxMs)
{
    QElapsedTimer timer;
    timer.start();
    drain();
    while (m_process && m_process->state() == QProcess::Running && timer.elapsed() < maxMs) {
        const int wait = int(qMin<qint64>(quietMs, maxMs - timer.elapsed()));
        if (wait <= 0 || !m_process->waitForReadyRead(wait))
            break;
        drain();
    }
    drain();
    return QString::fromUtf8(m_log);
}

bool ServiceProcess::waitForLog(const QString &needle, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        drain();
        if (QString::fromUtf8(m_log).contains(needle))
            return true;
        if (timer.elapsed() >= timeoutMs || !m_process || m_process->state() != QProcess::Running)
            return false;
        m_process->waitForReadyRead(int(qBound<qint64>(qint64(1), timeoutMs - timer.elapsed(), qint64(100))));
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
    if (result.status == 0)
        result.error = reply->errorString();
    delete reply;
    return result;
}
