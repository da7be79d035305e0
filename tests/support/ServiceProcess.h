#pragma once
// Runs build/bin/olmero-service for a test: a free loopback port, its own
// database in a temporary folder, the request log (stderr) kept for
// assertions. The process is stopped when the object goes away. Under wine
// the service is the Linux one, started by tests/support/service_launcher.py
// (ServiceInstance.h says why); the interface is the same.
//
//     #include "support/ServiceProcess.h"
//     ServiceProcess service({"--plain"});
//     QVERIFY2(service.start(), qPrintable(service.errorString()));
//     const ServiceReply r = service.get("verifuser.asp?Login=DEMO");
//     QVERIFY(service.waitForLog("/verifuser.asp?Login=DEMO"));
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class ServiceInstance;

struct ServiceReply
{
    int status = 0;          // HTTP status; 0 when nothing came back
    QByteArray body;
    QByteArray contentType;
    QByteArray location;     // Location header (redirects are not followed unless asked)
    QUrl url;                // the address finally answered
    QString error;           // transport error, empty when a reply came back
};

class ServiceProcess
{
public:
    // extraArgs are added after --port 0 and --db; a --db among them replaces ours.
    explicit ServiceProcess(const QStringList &extraArgs = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // Starts the service and waits (at most timeoutMs) for its address line.
    // The bound covers seeding a fresh database, which a sanitizer build on a
    // loaded machine makes many times slower.
    bool start(int timeoutMs = 60000);
    // Stops it (SIGTERM, then kill); the database stays for a later start().
    void stop();
    // Ends it at once (SIGKILL), as a crash would: no chance to tidy up.
    void kill();
    bool isRunning() const;
#ifndef Q_OS_WIN
    // The running service's process id (its memory can be read in /proc); 0 when stopped.
    // None under wine: the service is a Linux process the launcher holds.
    qint64 processId() const;
#endif
    QString errorString() const { return m_error; }

    QString baseUrl() const { return m_baseUrl; }  // "http://127.0.0.1:PORT/"
    QString siteUrl() const { return m_baseUrl.isEmpty() ? QString() : m_baseUrl + QStringLiteral("site/"); }
    QString dbPath() const { return m_dbPath; }

    // Everything the service wrote on stderr so far, after waiting until it
    // has been quiet for quietMs (never longer than maxMs in all).
    QString requestLog(int quietMs = 200, int maxMs = 3000);
    // Waits until the log holds needle; false after timeoutMs.
    bool waitForLog(const QString &needle, int timeoutMs = 5000);

    // GET of baseUrl() + relative (an already encoded path and query).
    ServiceReply get(const QString &relative, bool followRedirects = false, int timeoutMs = 10000) const;
    // GET of any address, bounded by timeoutMs.
    static ServiceReply Fetch(const QUrl &url, bool followRedirects = false, int timeoutMs = 10000);

private:
    void end(bool atOnce);

    QStringList m_extraArgs;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dbPath;
    std::unique_ptr<ServiceInstance> m_instance;
    QString m_baseUrl;
    QString m_error;
    QByteArray m_log;
};
