#pragma once
// The programs' one HTTP client: a GET that is synchronous for its caller
// while the event loop keeps running (timers tick, windows paint), bounded by
// a time-out. Addresses are never logged: some carry a password.
#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

struct FetchResult {
    QByteArray body;   // the body received; empty on failure
    bool ok = false;   // false: no reply, time-out, cancel, or HTTP status >= 400
    int httpStatus = 0;
    QString error;     // short reason when !ok (no address in it)
};

class InetControl : public QObject {
    Q_OBJECT
public:
    explicit InetControl(QObject *parent = nullptr);
    ~InetControl() override;

    // address may hold raw spaces (sent as %20) and already-encoded %XX values.
    // One request at a time: a call made while another waits (from a timer,
    // say) fails at once with "busy" and leaves the waiting one alone.
    FetchResult Fetch(const QString &address);
    // Body as Windows-1252 text, "" on failure.
    QString OpenURL(const QString &address);

    bool StillExecuting() const;
    void Cancel();

    void setTimeoutMs(int ms); // defaults to Config().httpTimeoutMs
    int timeoutMs() const;

private:
    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr; // the request in flight, if any
    int m_timeoutMs;
    bool m_cancelled = false;
};

// Turns an address as the programs build it into a QUrl without re-encoding
// existing %XX escapes.
class QUrl;
QUrl AddressToUrl(const QString &address);
