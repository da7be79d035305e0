// The HTTP client against the scripted server: bodies, failures, the bound on
// every request, cancel, the nested wait, and what goes out on the wire.
#include "support/FakeHttpServer.h"

#include "http/InetControl.h"
#include "http/ProxyLogin.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using Fault = FakeResponse::Fault;
// Makes FakeResponse usable as a table column: addColumn and QFETCH identify a column's type
// through Qt's meta-type system. replyFramings, unfollowedRedirectFails and bodyOverTheBoundFails
// keep whole scripted replies in their rows.
Q_DECLARE_METATYPE(FakeResponse)

// Generous: only there so that a broken build fails instead of hanging.
constexpr int kLongTimeoutMs = 20000;

// Qt Test finds the private slots through the meta-object and runs them as tests; a slot named
// with _data fills the table of the slot it is named after. The table made by initTestCase_data is
// global, so each row of a test runs once per way out, with init and cleanup around it. The usual
// course of a case is to script replies on m_server, Fetch from a local InetControl, then check
// both the FetchResult and what the server recorded.
class TstInetControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void bodyComesBackByteExact();
    void errorStatusFails_data();
    void errorStatusFails();
    void refusedConnectionFailsAtOnce();
    void silentServerTimesOut();
    void brokenReplyFails_data();
    void brokenReplyFails();
    void bodyCutShortFailsWhateverItsLength_data();
    void bodyCutShortFailsWhateverItsLength();
    void cancelFromTimerEndsTheWait();
    void shutdownEndsTheWaitAndRefusesLaterRequests();
    void stillExecutingOnlyWhileWaiting();
    void timersTickWhileWaiting();
    void secondFetchWhileWaitingIsRefused();
    void otherClientsAnswerWhileOneWaits();
    void connectionIsKeptAlive();
    void replyFramings_data();
    void replyFramings();
    void idleConnectionClosedByTheServerIsReopened();
    void requestLostOnAKeptAliveConnectionIsSentOnceMore();
    void configuredProxyCarriesOtherHosts();
    void failureCause_data();
    void failureCause();
    void requestTargetEscaping_data();
    void requestTargetEscaping();
    void addressToUrl_data();
    void addressToUrl();
    void noCookieIsKeptOrSent();
    void sameOriginRedirectIsFollowed();
    void redirectElsewhereFails();
    void unfollowedRedirectFails_data();
    void unfollowedRedirectFails();
    void bodyOverTheBoundFails_data();
    void bodyOverTheBoundFails();
    void bodyBoundDefaultsToSixteenMegabytes();
    void ambiguousFramingClosesTheConnection_data();
    void ambiguousFramingClosesTheConnection();
    void retryAfterComesBack_data();
    void retryAfterComesBack();
    void retryAfterValues_data();
    void retryAfterValues();
    void invalidAddressFails_data();
    void invalidAddressFails();
    void destroyedWhileWaiting();
    void timeoutDefaultsToConfig();

private:
    // Made by init and deleted by cleanup for each row, so scripted replies, request counts and
    // connection counts start afresh and exact counts can be compared.
    FakeHttpServer *m_server = nullptr;
};

// Every case runs over both ways out: the kept-alive socket of our own and
// Qt's HTTP stack (https and proxies).
void TstInetControl::initTestCase_data()
{
    // A global column: it is read with QFETCH_GLOBAL, through Direct(), and multiplies every local
    // table by two. A test with three rows of its own therefore runs six times.
    QTest::addColumn<bool>("direct");
    QTest::newRow("own socket") << true;
    QTest::newRow("Qt stack") << false;
}

// QFETCH_GLOBAL declares a local variable named after the column, hence this small wrapper that
// lets a test pass the value straight to setDirectHttp.
static bool Direct()
{
    QFETCH_GLOBAL(bool, direct);
    return direct;
}

void TstInetControl::init()
{
    // The parent is only a second owner: cleanup deletes the server after each row, and a QObject
    // deleted by hand takes itself off its parent's list, so it is not deleted twice.
    m_server = new FakeHttpServer(this);
    QVERIFY(m_server->listen());
}

void TstInetControl::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

void TstInetControl::bodyComesBackByteExact()
{
    // All 256 byte values, among them NUL, CR and LF, so a client that treated the body as a C
    // string or as lines of text would return something shorter or altered.
    QByteArray body;
    for (int i = 0; i < 256; ++i)
        body.append(char(i));
    body += "TROUVE;A;B\r\n\x80\xe9";
    m_server->setResponse(QStringLiteral("ResultatBox.asp"), FakeResponse::text(body));

    InetControl http;

    http.setDirectHttp(Direct());
    // The reply was registered without a query, yet it must answer this address with ?num=1: the
    // scripted server picks its reply by the path alone.
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("ResultatBox.asp?num=1"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.httpStatus, 200);
    QCOMPARE(r.body, body);
    QVERIFY(r.error.isEmpty());

    // The text form reads the same bytes as Windows-1252.
    const QString text = http.OpenURL(m_server->baseUrl() + QStringLiteral("ResultatBox.asp"));
    // The last two bytes tell the encodings apart. In Windows-1252, 0x80 is the euro sign and 0xE9
    // is e acute; Latin-1 would make 0x80 a control character, and in UTF-8 the pair is malformed.
    QCOMPARE(text, FromCp1252(body));
    QVERIFY(text.endsWith(QStringLiteral("\u20ac\u00e9")));
}

void TstInetControl::errorStatusFails_data()
{
    QTest::addColumn<int>("status");
    // What FetchMayPassLater must say of the status. The passing troubles are 408, 429, 500, 502,
    // 503 and 504; a 501 is a server error too but counts as lasting, so a test on "5xx" alone
    // would not do.
    QTest::addColumn<bool>("mayPassLater");
    QTest::newRow("404") << 404 << false;
    QTest::newRow("500") << 500 << true;
    QTest::newRow("400") << 400 << false;
    QTest::newRow("503") << 503 << true;
    QTest::newRow("408") << 408 << true;
    QTest::newRow("429") << 429 << true;
    QTest::newRow("502") << 502 << true;
    QTest::newRow("504") << 504 << true;
    QTest::newRow("501") << 501 << false;
    QTest::newRow("403") << 403 << false;
}

void TstInetControl::errorStatusFails()
{
    QFETCH(int, status);
    QFETCH(bool, mayPassLater);
    // An error page has a body: it must not reach the caller as a reply.
    m_server->setResponse(QStringLiteral("page"), FakeResponse::withStatus(status, "<html>Erreur</html>"));

    InetControl http;

    http.setDirectHttp(Direct());
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("page"));
    QVERIFY(!r.ok);
    QCOMPARE(r.httpStatus, status);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(r.error, QStringLiteral("HTTP %1").arg(status));
    QCOMPARE(r.failure, FetchFailure::HttpStatus);
    QCOMPARE(FetchMayPassLater(r), mayPassLater);
    // No Retry-After header was sent, which is told by -1. Zero cannot stand for that, as it is a
    // real answer meaning that no wait is asked for (see retryAfterComesBack).
    QCOMPARE(r.retryAfterMs, qint64(-1));
    // OpenURL returns nothing but text, so a failure shows as an empty string; the error page must
    // not come through here either.
    QCOMPARE(http.OpenURL(m_server->baseUrl() + QStringLiteral("page")), QString());
}

void TstInetControl::refusedConnectionFailsAtOnce()
{
    // Listening on port 0 lets the system pick a free port, and closing the socket leaves nobody
    // behind it, so a connection there is refused. The port has to be read before close(), since
    // serverPort() gives 0 once the socket no longer listens.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    InetControl http;

    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    const FetchResult r = http.Fetch(QStringLiteral("http://127.0.0.1:%1/ResultatBox.asp").arg(port));
    QVERIFY(!r.ok);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(r.error, QStringLiteral("ConnectionRefusedError"));
    QCOMPARE(r.failure, FetchFailure::Unreachable);
    QVERIFY(FetchMayPassLater(r));
    // Half of the long time-out, 10 s, leaves room for a slow machine while still telling a
    // refusal from a wait that ran to its end.
    QVERIFY2(clock.elapsed() < kLongTimeoutMs / 2, "a refusal must not wait for the time-out");
    // The error text names the kind of failure only; the port, and with it the address, must not
    // leak into it.
    QVERIFY(!r.error.contains(QString::number(port)));
}

void TstInetControl::silentServerTimesOut()
{
    m_server->setResponse(QStringLiteral("silent"), FakeResponse::failing(Fault::NeverAnswer));
    m_server->setResponse(QStringLiteral("ok"), FakeResponse::text("after"));

    InetControl http;

    http.setDirectHttp(Direct());
    // Short, because this test really waits for it. The check on the clock below allows 10 s: it
    // only proves that the request is bounded, not that the bound is precise.
    http.setTimeoutMs(300);
    QElapsedTimer clock;
    clock.start();
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("silent"));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("time-out"));
    QCOMPARE(r.failure, FetchFailure::TimedOut);
    QVERIFY(FetchMayPassLater(r));
    QVERIFY(r.body.isEmpty());
    QVERIFY2(clock.elapsed() < 10000, "the time-out did not bound the request");
    QVERIFY(!http.StillExecuting());

    // The client is usable again at once.
    const FetchResult next = http.Fetch(m_server->baseUrl() + QStringLiteral("ok"));
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.body, QByteArray("after"));
}

void TstInetControl::brokenReplyFails_data()
{
    // The fault travels as an int, which needs no meta-type declaration for the enum; the test
    // casts it back to Fault.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("closed without answer") << int(Fault::CloseWithoutAnswer) << QByteArray();
    QTest::newRow("closed mid-body") << int(Fault::CloseMidBody) << QByteArray("TROUVE;DUPONT;1 RUE");
    QTest::newRow("garbage") << int(Fault::Garbage) << QByteArray();
    // The word is one that other tests serve as a good body, so a client that took any bytes
    // received for a reply would pass it on as a valid result.
    QTest::newRow("garbage that looks like a body") << int(Fault::Garbage) << QByteArray("NONE");
    // The stack would read it as chunked and hand back the still-coded bytes.
    QTest::newRow("a coding the client cannot undo, on a later line")
        << int(Fault::Raw)
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n"
                      "4\r\nNONE\r\n0\r\n\r\n");
}

void TstInetControl::brokenReplyFails()
{
    QFETCH(int, fault);
    QFETCH(QByteArray, body);
    FakeResponse response = FakeResponse::failing(Fault(fault));
    // Replaces the body after failing() has built the reply, so that one table can serve faults
    // that send text and faults that send none.
    response.body = body;
    m_server->setResponse(QStringLiteral("broken"), response);

    InetControl http;

    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("broken"));
    QVERIFY(!r.ok);
    QVERIFY2(r.body.isEmpty(), r.body.constData());
    QVERIFY(!r.error.isEmpty());
    // The long time-out is 20 s, so this error would mean that the client had not noticed the
    // broken reply and had simply run out of time.
    QVERIFY2(r.error != QStringLiteral("time-out"), "a broken reply must fail without waiting for the time-out");
    // The connection was made: the transfer broke, and may pass on a second try.
    QCOMPARE(r.failure, FetchFailure::Cut);
    QVERIFY(FetchMayPassLater(r));
    // Sent once: a service that charged the request and then broke must not
    // be charged again. (Qt's own stack resends on its own; nothing to do
    // about it there.)
    if (Direct())
        QCOMPARE(m_server->requestCount(), 1);
    else
        QVERIFY(m_server->requestCount() >= 1);
}

void TstInetControl::bodyCutShortFailsWhateverItsLength_data()
{
    QTest::addColumn<int>("length");
    // The server sends the 13 bytes of "TROUVE;DUPONT" and closes, so each announced length falls
    // short: 13 of 20 here. The largest row announces 16 MiB, the default bound itself and not one
    // byte over it, so the failure there must still be Cut and not a body too large.
    QTest::newRow("a few bytes announced") << 20;
    QTest::newRow("a megabyte announced") << 1024 * 1024;
    QTest::newRow("the bound announced") << 16 * 1024 * 1024;
}

// However long the announced body, one the server cuts short is no reply.
// Qt's stack has been seen to say otherwise about half the time with large
// lengths: hence several tries.
void TstInetControl::bodyCutShortFailsWhateverItsLength()
{
    QFETCH(int, length);
    m_server->setResponse(QStringLiteral("cut"),
                          FakeResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length)
                                            + "\r\n\r\nTROUVE;DUPONT"));
    for (int attempt = 0; attempt < 12; ++attempt) {
        // A new client for each try, so that no connection or state of a failed attempt can
        // influence the next one.
        InetControl http;
        http.setDirectHttp(Direct());
        http.setTimeoutMs(kLongTimeoutMs);
        const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("cut"));
        QVERIFY2(!r.ok, qPrintable(QStringLiteral("attempt %1 took %2 bytes").arg(attempt).arg(r.body.size())));
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.failure, FetchFailure::Cut);
    }
}

void TstInetControl::cancelFromTimerEndsTheWait()
{
    m_server->setResponse(QStringLiteral("silent"), FakeResponse::failing(Fault::NeverAnswer));
    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);

    http.Cancel(); // nothing in flight: no effect
    QVERIFY(!http.StillExecuting());

    bool wasExecuting = false;
    // Fires from inside Fetch, which keeps the event loop running while it waits. Capturing the
    // locals by reference holds because the silent server cannot end the Fetch below before this
    // timer does, short of the 20 s time-out.
    QTimer::singleShot(100, this, [&] {
        wasExecuting = http.StillExecuting();
        http.Cancel();
    });
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("silent"));
    // Proves that the cancel came while the request was in flight. Without it, a Fetch that failed
    // early for another reason could look like a successful cancel.
    QVERIFY(wasExecuting);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("cancelled"));
    QVERIFY(r.body.isEmpty());
    QVERIFY(!http.StillExecuting());

    // A cancel does not stick to the next request.
    m_server->setResponse(QStringLiteral("ok"), FakeResponse::text("suite"));
    const FetchResult next = http.Fetch(m_server->baseUrl() + QStringLiteral("ok"));
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.body, QByteArray("suite"));
}

void TstInetControl::shutdownEndsTheWaitAndRefusesLaterRequests()
{
    m_server->setResponse(QStringLiteral("silent"), FakeResponse::failing(Fault::NeverAnswer));
    m_server->setResponse(QStringLiteral("ok"), FakeResponse::text("suite"));
    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    QVERIFY(!http.IsShutDown());

    // Shutdown is called from within the wait, as Cancel is in the test before; the request in
    // flight ends with the same "cancelled" error, and IsShutDown is what tells the two apart
    // afterwards.
    QTimer::singleShot(100, this, [&] { http.Shutdown(); });
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("silent"));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("cancelled"));
    QVERIFY(!http.StillExecuting());
    QVERIFY(http.IsShutDown());
    // The server learns of the closed connection only when its own events are processed, so the
    // count is polled instead of read once.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, kLongTimeoutMs); // given up, not left open

    // Unlike a cancel, it sticks: nothing more goes out.
    const int before = m_server->requestCount();
    const FetchResult next = http.Fetch(m_server->baseUrl() + QStringLiteral("ok"));
    QVERIFY(!next.ok);
    QCOMPARE(next.error, QStringLiteral("cancelled"));
    QCOMPARE(http.OpenURL(m_server->baseUrl() + QStringLiteral("ok")), QString());
    // Lets the event loop run, so that a request sent by mistake would have time to arrive and be
    // counted before the comparison.
    QTest::qWait(100);
    QCOMPARE(m_server->requestCount(), before);
}

// Samples StillExecuting from a timer during the wait and reads it directly before and after, so
// the flag is seen in all three states: false, true, false.
void TstInetControl::stillExecutingOnlyWhileWaiting()
{
    m_server->setResponse(QStringLiteral("slow"), FakeResponse::delayed("fin", 300));
    InetControl http;
    http.setDirectHttp(Direct());
    QVERIFY(!http.StillExecuting());

    QList<bool> seen;
    QTimer probe;
    probe.setInterval(20);
    // The reply takes 300 ms and the probe ticks each 20 ms, about 15 samples. They are collected
    // here and judged after the Fetch, once the probe has stopped.
    connect(&probe, &QTimer::timeout, this, [&] { seen.append(http.StillExecuting()); });
    probe.start();
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("slow"));
    probe.stop();

    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray("fin"));
    // Guards the next check: an empty list contains no false either, so a wait that blocked the
    // timers would otherwise pass.
    QVERIFY(!seen.isEmpty());
    QVERIFY(!seen.contains(false));
    QVERIFY(!http.StillExecuting());
}

void TstInetControl::timersTickWhileWaiting()
{
    // With a 400 ms reply and a 20 ms timer about 20 ticks are possible; the test asks for three,
    // enough to show that the loop runs without depending on the speed of the machine.
    m_server->setResponse(QStringLiteral("slow"), FakeResponse::delayed("ok", 400));
    InetControl http;
    http.setDirectHttp(Direct());

    int ticks = 0;
    QTimer blink; // the search button blinks while a lookup waits
    blink.setInterval(20);
    connect(&blink, &QTimer::timeout, this, [&] { ++ticks; });
    blink.start();
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("slow"));
    const int ticksDuringFetch = ticks; // before this test returns to any loop
    blink.stop();

    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY2(ticksDuringFetch >= 3, qPrintable(QStringLiteral("only %1 ticks").arg(ticksDuringFetch)));
}

void TstInetControl::secondFetchWhileWaitingIsRefused()
{
    m_server->setResponse(QStringLiteral("slow"), FakeResponse::delayed("lookup", 300));
    m_server->setResponse(QStringLiteral("verifuser.asp"), FakeResponse::text("12;3"));
    InetControl http;
    http.setDirectHttp(Direct());

    // The inner Fetch starts 50 ms into a wait of 300 ms, on the same client. It must return at
    // once with "busy" and leave the outer request alone; queueing it could not work, as the outer
    // Fetch lies below it on the call stack and cannot finish first.
    FetchResult inner;
    bool innerRan = false;
    QTimer::singleShot(50, this, [&] {
        inner = http.Fetch(m_server->baseUrl() + QStringLiteral("verifuser.asp"));
        innerRan = true;
    });
    const FetchResult outer = http.Fetch(m_server->baseUrl() + QStringLiteral("slow"));

    QVERIFY(innerRan);
    QVERIFY(!inner.ok);
    QCOMPARE(inner.error, QStringLiteral("busy"));
    QVERIFY2(outer.ok, qPrintable(outer.error));
    QCOMPARE(outer.body, QByteArray("lookup"));
    // One request in all: the inner address never reached the server, so "busy" is decided before
    // anything is sent.
    QCOMPARE(m_server->requestCount(), 1);
}

void TstInetControl::otherClientsAnswerWhileOneWaits()
{
    m_server->setResponse(QStringLiteral("slow"), FakeResponse::delayed("lent", 500));
    m_server->setResponse(QStringLiteral("fast"), FakeResponse::text("rapide"));
    InetControl first;
    first.setDirectHttp(Direct());
    InetControl second;
    second.setDirectHttp(Direct());

    FetchResult quick;
    // The second Fetch runs from a timer inside the first one's wait, so it lies above it on the
    // call stack and has to return before the first can. With replies at once and after 500 ms,
    // that is the order here.
    QTimer::singleShot(50, this, [&] { quick = second.Fetch(m_server->baseUrl() + QStringLiteral("fast")); });
    const FetchResult slow = first.Fetch(m_server->baseUrl() + QStringLiteral("slow"));

    QVERIFY2(quick.ok, qPrintable(quick.error));
    QCOMPARE(quick.body, QByteArray("rapide"));
    QVERIFY2(slow.ok, qPrintable(slow.error));
    QCOMPARE(slow.body, QByteArray("lent"));
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).path, QStringLiteral("/slow"));
    QCOMPARE(requests.at(1).path, QStringLiteral("/fast"));
    // Each client has a connection of its own. On a shared one, the fast reply would have to queue
    // behind the slow one.
    QVERIFY(requests.at(0).connectionId != requests.at(1).connectionId);
}

void TstInetControl::connectionIsKeptAlive()
{
    m_server->setResponse(QStringLiteral("a"), FakeResponse::text("1"));
    m_server->setResponse(QStringLiteral("b"), FakeResponse::text("22"));
    InetControl http;
    http.setDirectHttp(Direct());
    // Three rounds of two requests make the six counted below, all on one connection. The bodies
    // differ in length, one byte and two, so a byte left unread from one reply would spoil the
    // next.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(http.Fetch(m_server->baseUrl() + QStringLiteral("a")).ok);
        QCOMPARE(http.Fetch(m_server->baseUrl() + QStringLiteral("b")).body, QByteArray("22"));
    }
    QCOMPARE(m_server->requestCount(), 6);
    QCOMPARE(m_server->connectionCount(), 1);
}

void TstInetControl::replyFramings_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<QByteArray>("body");

    // Chunk sizes are hexadecimal: 7 for "TROUVE;" and C, that is 12, for "DUPONT;1 RUE", then 0
    // to end the body. The decoded result has 19 bytes. The second argument of raw keeps the
    // connection open after the reply, so the client must find the end by itself.
    QTest::newRow("chunked") << FakeResponse::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                  "7\r\nTROUVE;\r\nC\r\nDUPONT;1 RUE\r\n0\r\n\r\n",
                                                  true)
                             << QByteArray("TROUVE;DUPONT;1 RUE");
    // Neither a length nor chunks: the close is the only mark of the end. It must count as success
    // here, whereas a close before an announced length is reached counts as Cut.
    QTest::newRow("until the close") << FakeResponse::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nNONE")
                                     << QByteArray("NONE");
    QTest::newRow("length, then close")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 4\r\n\r\nNONE")
        << QByteArray("NONE");
    // HTTP/1.0 closes after the reply unless keep-alive is agreed, so the client must not count on
    // this connection for the next request.
    QTest::newRow("HTTP/1.0") << FakeResponse::raw("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nNONE")
                              << QByteArray("NONE");
    // A 100 reply has headers only and announces that the real one follows. The client has to skip
    // it and read on in the same bytes; taking it for the answer would give an empty body.
    QTest::newRow("interim reply first")
        << FakeResponse::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nNONE", true)
        << QByteArray("NONE");
}

// However a reply is delimited, its body comes back whole, and the next
// request finds a working connection (the same one or a new one).
void TstInetControl::replyFramings()
{
    QFETCH(FakeResponse, response);
    QFETCH(QByteArray, body);
    m_server->setResponse(QStringLiteral("framed"), response);
    m_server->setResponse(QStringLiteral("next"), FakeResponse::text("suite"));

    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    // The second round asks for the framed reply again after a plain one, so the change between
    // framings is tried in both directions.
    for (int round = 0; round < 2; ++round) {
        const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("framed"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, body);
        const FetchResult next = http.Fetch(m_server->baseUrl() + QStringLiteral("next"));
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.body, QByteArray("suite"));
    }
    // Two rounds of two requests, each sent exactly once even where the server closes after every
    // framed reply. Qt's stack may resend on its own, so its count is not checked.
    if (Direct())
        QCOMPARE(m_server->requestCount(), 4);
}

void TstInetControl::idleConnectionClosedByTheServerIsReopened()
{
    m_server->setResponse(QStringLiteral("a"), FakeResponse::text("1"));
    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    // Opens the connection that the server then closes behind the client's back; the two closings
    // below differ only in whether the client has had a chance to notice.
    QVERIFY(http.Fetch(m_server->baseUrl() + QStringLiteral("a")).ok);

    // Closed while the client does not look (no event processed in between):
    // the request goes out on a dead connection and must be sent again.
    m_server->closeIdleConnections();
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("a"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray("1"));

    // Closed and seen closed before the next request.
    m_server->closeIdleConnections();
    // Runs the event loop, so the client receives the disconnection before it sends. It can then
    // open a new connection straight away instead of losing a request first.
    QTest::qWait(50);
    const FetchResult later = http.Fetch(m_server->baseUrl() + QStringLiteral("a"));
    QVERIFY2(later.ok, qPrintable(later.error));
    // One connection for the first request and a new one after each of the two closings. More
    // would mean needless reconnecting, fewer that a closing did not take effect.
    QCOMPARE(m_server->connectionCount(), 3);
}

void TstInetControl::requestLostOnAKeptAliveConnectionIsSentOnceMore()
{
    if (!Direct())
        QSKIP("Qt's stack decides its own retries");
    m_server->setResponse(QStringLiteral("a"), FakeResponse::text("1"));
    m_server->setResponse(QStringLiteral("lost"), FakeResponse::failing(Fault::CloseWithoutAnswer));
    InetControl http;
    http.setDirectHttp(true);
    http.setTimeoutMs(kLongTimeoutMs);
    // Leaves a kept-alive connection behind, which is the condition for the resend. In
    // brokenReplyFails the first request goes out on a new connection, and there a lost request is
    // sent once only.
    QVERIFY(http.Fetch(m_server->baseUrl() + QStringLiteral("a")).ok);

    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("lost"));
    QVERIFY(!r.ok);
    QVERIFY(r.body.isEmpty());
    // Once on the kept-alive connection (it may have died while idle), once
    // on a new one, and no more.
    int lost = 0;
    // The comparison adds 0 or 1, so this counts the requests for /lost and leaves out the earlier
    // one for /a.
    for (const RecordedRequest &request : m_server->requests())
        lost += request.path == QStringLiteral("/lost");
    QCOMPARE(lost, 2);
    // The connection opened for /a, which also carried the first try, and the new one for the
    // second try.
    QCOMPARE(m_server->connectionCount(), 2);
}

// A proxy set for the program carries requests to other hosts (through Qt's
// stack, which speaks to proxies); this machine's service is still reached
// directly. Only loopback is touched: the proxy is a scripted server here.
void TstInetControl::configuredProxyCarriesOtherHosts()
{
    FakeHttpServer proxy;
    QVERIFY(proxy.listen());
    proxy.setFallback([](const RecordedRequest &) { return FakeResponse::text("par le proxy"); });
    // The application proxy is global to the program, so it has to be undone before the next test.
    // The guard on the next line does this even when a failed check returns early from this
    // function.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); });

    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    // Names under .invalid are reserved and never resolve, so a good reply can only have come
    // through the proxy. This holds with the own socket asked for as well: the proxy setting takes
    // precedence over setDirectHttp(true) for other hosts.
    const FetchResult r = http.Fetch(QStringLiteral("http://annuaire.invalid/ResultatBox.asp?num=01 23 45 67 89"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray("par le proxy"));
    QCOMPARE(proxy.requestCount(), 1);
    // A proxy is given the whole address in the request line instead of the path alone, with the
    // same escaping as a direct request: each space becomes %20.
    QCOMPARE(proxy.lastRequest().target,
             QByteArray("http://annuaire.invalid/ResultatBox.asp?num=01%2023%2045%2067%2089"));

    m_server->setResponse(QStringLiteral("local"), FakeResponse::text("en direct"));
    const FetchResult local = http.Fetch(m_server->baseUrl() + QStringLiteral("local"));
    QVERIFY2(local.ok, qPrintable(local.error));
    QCOMPARE(local.body, QByteArray("en direct"));
    // Still one: the request to the local server did not pass through the proxy.
    QCOMPARE(proxy.requestCount(), 1);
}

void TstInetControl::failureCause_data()
{
    // Selects the scenario that failureCause builds. The names carry meaning there: a kind
    // beginning with "proxy" goes through the proxy, and one ending in "-typed" has a login stored
    // with SetProxyLogin.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("host"); // "PROXY": the proxy's "127.0.0.1:port"
    QTest::addColumn<QString>("detail");

    // clang-format off
    QTest::newRow("connection refused") << "refused" << int(FailureCause::ConnectionRefused) << "127.0.0.1" << "";
    // The only row with a detail: it must be "1" for the 300 ms time-out that the test sets.
    QTest::newRow("time-out") << "silent" << int(FailureCause::TimedOut) << "127.0.0.1" << "1";
    QTest::newRow("error status") << "status" << int(FailureCause::Other) << "127.0.0.1" << "";
    QTest::newRow("proxy asks, no login given") << "proxy-asks" << int(FailureCause::ProxyLoginNeeded) << "PROXY" << "";
    QTest::newRow("proxy refuses the login of its address") << "proxy-refuses" << int(FailureCause::ProxyLoginRefused) << "PROXY" << "";
    QTest::newRow("proxy refuses the login typed in the window") << "proxy-refuses-typed" << int(FailureCause::ProxyLoginRefused) << "PROXY" << "";
    QTest::newRow("proxy takes the login typed in the window") << "proxy-takes-typed" << int(FailureCause::None) << "" << "";
    QTest::newRow("proxy down") << "proxy-down" << int(FailureCause::ProxyUnreachable) << "PROXY" << "";
    // The host reported is the one that was asked for, not the proxy: the proxy was reached and
    // answered, and it is the name that could not be found.
    QTest::newRow("proxy cannot resolve the name") << "proxy-dns" << int(FailureCause::HostNotFound) << "annuaire.invalid" << "";
    // clang-format on
}

// What happened, as the messages name it, and at once: a refusal (of the
// connection or of a proxy login) never waits for the time-out, and a
// refused login is never sent again within the request.
void TstInetControl::failureCause()
{
    QFETCH(QString, kind);
    QFETCH(int, cause);
    QFETCH(QString, host);
    QFETCH(QString, detail);

    FakeHttpServer proxy;
    QVERIFY(proxy.listen());
    // The exact header value of a Basic login, user and password joined by a colon and coded in
    // Base64. The scripted proxy compares the whole value, so a wrong password gets the same 407
    // as no login at all.
    const QByteArray typed = "Basic " + QByteArray("agent:typed").toBase64();
    proxy.setFallback([kind, typed](const RecordedRequest &request) {
        if (kind == QLatin1String("proxy-dns")) {
            FakeResponse r = FakeResponse::withStatus(503, "<html>DNS</html>");
            // This header is what sets a failed name lookup apart from any other 503. Without it
            // the reply would be a plain error status.
            r.headers = {{"X-Squid-Error", "ERR_DNS_FAIL 0"}};
            return r;
        }
        if (kind == QLatin1String("proxy-takes-typed") && request.header("Proxy-Authorization") == typed)
            return FakeResponse::text("par le proxy");
        // The answer to every other proxy kind, and to a typed login that does not match. The
        // Basic challenge invites the client to send a login, which is where a client could loop
        // by offering the refused one again.
        FakeResponse r = FakeResponse::withStatus(407, "<html>login</html>");
        r.headers = {{"Proxy-Authenticate", "Basic realm=\"entreprise\""}};
        return r;
    });
    // A copy, since the proxy-down row puts a closed port in its place; the expected host is later
    // built from this variable and so follows the change.
    quint16 proxyPort = proxy.port();
    QString user;
    // Only this row puts a login into the proxy setting itself, always with the password "wrong".
    // The typed rows leave the setting without a user and store theirs separately, so the two
    // sources of a login are tested apart.
    if (kind == QLatin1String("proxy-refuses"))
        user = QStringLiteral("agent");
    if (kind == QLatin1String("proxy-down")) {
        // The port is read while the socket still listens, and the socket closes at the end of
        // this block. By the time of the Fetch nothing answers there, and the connection to the
        // proxy is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        proxyPort = closed.serverPort();
    }
    const bool viaProxy = kind.startsWith(QLatin1String("proxy"));
    if (viaProxy)
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         proxyPort, user,
                                                         user.isEmpty() ? QString() : QStringLiteral("wrong")));
    if (kind.endsWith(QLatin1String("-typed")))
        SetProxyLogin(QStringLiteral("127.0.0.1"), proxyPort, QStringLiteral("agent"),
                      kind == QLatin1String("proxy-takes-typed") ? QStringLiteral("typed") : QStringLiteral("bad"));
    // Both the application proxy and the stored logins outlive this function. Left in place, a
    // login typed for one row could be found by a later one, and other tests would go through a
    // proxy that is gone.
    const auto restore = qScopeGuard([] {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        ForgetProxyLogins();
    });

    QString address = m_server->baseUrl() + QStringLiteral("page");
    if (kind == QLatin1String("refused")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("http://127.0.0.1:%1/page").arg(closed.serverPort());
    } else if (kind == QLatin1String("silent")) {
        m_server->setResponse(QStringLiteral("page"), FakeResponse::failing(Fault::NeverAnswer));
    } else if (kind == QLatin1String("status")) {
        m_server->setResponse(QStringLiteral("page"), FakeResponse::withStatus(500));
    } else if (viaProxy) {
        address = QStringLiteral("http://annuaire.invalid/page"); // the proxy alone would resolve it
    }

    InetControl http;
    http.setDirectHttp(Direct());
    // Only the silent row has to wait for its time-out; in the others the long one makes an
    // unwanted wait visible to the check on the clock.
    http.setTimeoutMs(kind == QLatin1String("silent") ? 300 : kLongTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    const FetchResult r = http.Fetch(address);
    QCOMPARE(int(r.why.cause), cause);
    QCOMPARE(r.ok, cause == int(FailureCause::None));
    // The proxy's port is known only at run time, so the table holds the word PROXY and it is
    // replaced here. Rows with a plain host or an empty one pass through unchanged.
    QCOMPARE(r.why.host, QString(host).replace(QLatin1String("PROXY"), QStringLiteral("127.0.0.1:%1").arg(proxyPort)));
    QCOMPARE(r.why.detail, detail);
    if (kind != QLatin1String("silent"))
        QVERIFY2(clock.elapsed() < kLongTimeoutMs / 2, "a known failure must not wait for the time-out");
    if (cause == int(FailureCause::ProxyLoginNeeded) || cause == int(FailureCause::ProxyLoginRefused)) {
        // No second try would pass: a batch must not send it again.
        QVERIFY(!FetchMayPassLater(r));
        // A login takes two requests at most: one that draws the challenge and one that carries
        // the login. A third would mean that a refused login had been sent again, which can lock
        // an account.
        QVERIFY2(proxy.requestCount() <= 2, qPrintable(QString::number(proxy.requestCount())));
    }
}

void TstInetControl::requestTargetEscaping_data()
{
    QTest::addColumn<QString>("address"); // after the base address
    QTest::addColumn<QByteArray>("target");

    // The rule behind the rows: what is already escaped keeps its meaning, what is not allowed in
    // a request line gets escaped, and nothing is escaped twice.
    QTest::newRow("grouped number spaces")
        << QStringLiteral("ResultatBox.asp?num=01 23 45 67 89&indicatif=0123")
        << QByteArray("/ResultatBox.asp?num=01%2023%2045%2067%2089&indicatif=0123");
    QTest::newRow("encoded values kept")
        << QStringLiteral("p.asp?login=A%26B+C%E9&mdp=50%25%2B1%3D%23")
        << QByteArray("/p.asp?login=A%26B+C%E9&mdp=50%25%2B1%3D%23");
    QTest::newRow("plus kept") << QStringLiteral("p.asp?x=a+b") << QByteArray("/p.asp?x=a+b");
    QTest::newRow("raw non-ASCII as UTF-8")
        << QStringLiteral("p.asp?x=\u00e9t\u00e9\u20ac") << QByteArray("/p.asp?x=%C3%A9t%C3%A9%E2%82%AC");
    // Both forms of the same letter in one value. The escape %E9 is a single byte chosen by the
    // caller and stays as it is, while the raw letter becomes the two UTF-8 bytes C3 A9. Decoding
    // and recoding the whole value would lose that difference.
    QTest::newRow("escape next to raw text")
        << QStringLiteral("p.asp?x=%E9 \u00e9") << QByteArray("/p.asp?x=%E9%20%C3%A9");
    QTest::newRow("lone percent") << QStringLiteral("p.asp?x=50%") << QByteArray("/p.asp?x=50%25");
    // A percent sign not followed by two hex digits is literal text and becomes %25. Of the valid
    // escapes, %41 turns into A, but %26 must stay: decoded, it would be an ampersand and split
    // the value in two.
    QTest::newRow("percent without hex, others kept")
        << QStringLiteral("p.asp?x=%zz&y=%41%26") << QByteArray("/p.asp?x=%25zz&y=A%26");
    QTest::newRow("characters not allowed in a request line")
        << QStringLiteral("p.asp?x=a\"b<c>{d}|e\\f^g`h")
        << QByteArray("/p.asp?x=a%22b%3Cc%3E%7Bd%7D%7Ce%5Cf%5Eg%60h");
    QTest::newRow("tab and line feed") << QStringLiteral("p.asp?x=a\tb\nc") << QByteArray("/p.asp?x=a%09b%0Ac");
    QTest::newRow("fragment not sent") << QStringLiteral("p.asp?x=1#ancre") << QByteArray("/p.asp?x=1");
    QTest::newRow("escapes of unreserved characters decoded, others in capitals")
        << QStringLiteral("p.asp?x=%41%7e%2D%2e%5F&y=%e9%2b%25") << QByteArray("/p.asp?x=A~-._&y=%E9%2B%25");
    QTest::newRow("question mark and slash inside the query")
        << QStringLiteral("p.asp?a=1?b=/c") << QByteArray("/p.asp?a=1?b=/c");
    // The bare question mark must survive, so an empty query has to be kept apart from no query at
    // all.
    QTest::newRow("empty query kept") << QStringLiteral("p.asp?") << QByteArray("/p.asp?");
    QTest::newRow("space in path") << QStringLiteral("dossier pro/p.asp") << QByteArray("/dossier%20pro/p.asp");
}

void TstInetControl::requestTargetEscaping()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, target);
    // The targets differ from row to row and some are odd, so any request is answered; the check
    // is on what was received, not on which reply was found.
    m_server->setFallback([](const RecordedRequest &) { return FakeResponse::text("ok"); });

    InetControl http;

    http.setDirectHttp(Direct());
    const FetchResult r = http.Fetch(m_server->baseUrl() + address);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(m_server->requestCount(), 1);
    // Compared as raw bytes from the request line, before any decoding, which is the only place
    // where the escaping can be seen as sent.
    QCOMPARE(m_server->lastRequest().target, target);
    QCOMPARE(m_server->lastRequest().method, QByteArray("GET"));
}

// Checks the conversion alone, with no request made, so https and IPv6 addresses can be covered
// without a server for them.
void TstInetControl::addressToUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("https") << QStringLiteral("https://127.0.0.1:8443/ResultatBox.asp?num=12 34&mdp=%E9")
                           << QByteArray("https://127.0.0.1:8443/ResultatBox.asp?num=12%2034&mdp=%E9");
    QTest::newRow("localhost name") << QStringLiteral("http://localhost/verifuser.asp?Login=A%26B")
                                    << QByteArray("http://localhost/verifuser.asp?Login=A%26B");
    // The brackets around the IPv6 host and the explicit port must stay, although 80 is the
    // default for http; only the space in the path is escaped.
    QTest::newRow("IPv6 loopback") << QStringLiteral("http://[::1]:80/x y")
                                   << QByteArray("http://[::1]:80/x%20y");
}

void TstInetControl::addressToUrl()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, encoded);
    const QUrl url = AddressToUrl(address);
    QVERIFY(url.isValid());
    QCOMPARE(url.toEncoded(), encoded);
}

void TstInetControl::noCookieIsKeptOrSent()
{
    FakeResponse withCookie = FakeResponse::text("1");
    // The path / makes the cookie valid for every address on this server, so a client that kept
    // cookies would have to send it with the second request.
    withCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("ASPSESSIONID=abc; Path=/")});
    m_server->setResponse(QStringLiteral("first"), withCookie);
    m_server->setResponse(QStringLiteral("second"), FakeResponse::text("2"));

    InetControl http;

    http.setDirectHttp(Direct());
    QVERIFY(http.Fetch(m_server->baseUrl() + QStringLiteral("first")).ok);
    QVERIFY(http.Fetch(m_server->baseUrl() + QStringLiteral("second")).ok);
    QCOMPARE(m_server->requestCount(), 2);
    for (const RecordedRequest &request : m_server->requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(!request.hasHeader("Cookie"));
        QVERIFY(!request.hasHeader("Authorization"));
        // A GET without a body announces no length; the same loop also checks that no login header
        // goes out by itself.
        QVERIFY(!request.hasHeader("Content-Length"));
    }
}

void TstInetControl::sameOriginRedirectIsFollowed()
{
    // The target is given as a path with a query and no host, so the client has to complete it
    // from the address it asked for, and the query must arrive whole.
    m_server->setResponse(QStringLiteral("old.asp"), FakeResponse::redirect("/new.asp?x=1"));
    m_server->setResponse(QStringLiteral("new.asp"), FakeResponse::text("moved"));

    InetControl http;

    http.setDirectHttp(Direct());
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("old.asp"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray("moved"));
    // Qt now and then sends the first request twice before it follows: only
    // the last request is certain.
    QVERIFY(m_server->requestCount() >= 2);
    QCOMPARE(m_server->requests().constFirst().target, QByteArray("/old.asp"));
    QCOMPARE(m_server->lastRequest().target, QByteArray("/new.asp?x=1"));
}

void TstInetControl::redirectElsewhereFails()
{
    // A second server on the same machine differs from the first in its port, and that is enough
    // to make it another origin.
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setFallback([](const RecordedRequest &) { return FakeResponse::text("elsewhere"); });
    m_server->setResponse(QStringLiteral("old.asp"),
                          FakeResponse::redirect(elsewhere.baseUrl().toLatin1() + "stolen.asp"));

    InetControl http;

    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    // The query holds a login. Following the redirect, even with its parameters dropped, would
    // hand control of the reply to another server.
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("old.asp?login=A&mdp=B"));
    QVERIFY(!r.ok);
    QVERIFY(r.body.isEmpty());
    // The failure has to come before the request, not after: a client that followed the redirect
    // and then threw the reply away would leave a count of 1.
    QCOMPARE(elsewhere.requestCount(), 0);
}

void TstInetControl::unfollowedRedirectFails_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::newRow("302 without Location") << FakeResponse::withStatus(302);
    QTest::newRow("301 with an empty Location") << FakeResponse::redirect("", 301);
    QTest::newRow("304") << FakeResponse::withStatus(304);
    // This row and the 399 have a usable Location and still must not be followed. The first three
    // rows give no target to go to, so together they cover both reasons for not following.
    QTest::newRow("300 with a Location") << FakeResponse::redirect("/other.asp", 300);
    QTest::newRow("unknown 3xx") << FakeResponse::redirect("/other.asp", 399);
}

// A 3xx that is not followed is no answer: its body (often a short page
// saying where to go) must not pass for a lookup reply.
void TstInetControl::unfollowedRedirectFails()
{
    QFETCH(FakeResponse, response);
    // Text in the shape of a good lookup reply, so that letting it through would be a real mistake
    // for the caller and not just an odd string.
    response.body = "TROUVE;DUPONT;1 RUE";
    m_server->setResponse(QStringLiteral("moved.asp"), response);
    m_server->setResponse(QStringLiteral("other.asp"), FakeResponse::text("other"));

    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("moved.asp?login=A&mdp=B"));
    QVERIFY(!r.ok);
    QVERIFY(r.body.isEmpty());
    // The status is still reported although the failure is Refused rather than HttpStatus: the
    // server did answer, and the client would not take the answer. Asking again would bring the
    // same one, so no later try is advised.
    QCOMPARE(r.httpStatus, response.status);
    QCOMPARE(r.error, QStringLiteral("unfollowed redirect"));
    QCOMPARE(r.failure, FetchFailure::Refused);
    QVERIFY(!FetchMayPassLater(r));
    // Shows that /other.asp was not asked for, even in the rows whose Location names it.
    QCOMPARE(m_server->lastRequest().path, QStringLiteral("/moved.asp"));
}

void TstInetControl::bodyOverTheBoundFails_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<int>("bodySize"); // the body that comes back; -1: refused

    // The bound is lowered to 100000 bytes for these rows. The replies that
    // go over it never end: only a refusal at the bound ends the wait.
    const int bound = 100000;
    const QByteArray half(bound / 2, 'a');
    // Chunk sizes are written in hexadecimal: half the bound is 50000, which gives "c350".
    const QByteArray halfSize = QByteArray::number(bound / 2, 16);

    QTest::newRow("length at the bound")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bound) + "\r\n\r\n"
                                 + QByteArray(bound, 'a'),
                             true)
        << bound;
    // Announces 100001 bytes but sends six and stays open, so the refusal must come from the
    // header alone, before the body is read.
    QTest::newRow("length over the bound, announced")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bound + 1) + "\r\n\r\nTROUVE",
                             true)
        << -1;
    // A length beyond the range of 32 bits; cut down to an int it could turn into a small or
    // negative number and slip under the bound.
    QTest::newRow("huge length announced")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nTROUVE", true) << -1;
    QTest::newRow("chunks summing to the bound")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + halfSize + "\r\n" + half
                                 + "\r\n" + halfSize + "\r\n" + half + "\r\n0\r\n\r\n",
                             true)
        << bound;
    // Two chunks of 50000 just reach the bound and the one-byte chunk after them makes 100001.
    // Each chunk is small enough by itself, so the sum has to be checked as the chunks come in.
    QTest::newRow("chunks summing over the bound")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + halfSize + "\r\n" + half
                                 + "\r\n" + halfSize + "\r\n" + half + "\r\n1\r\na\r\n",
                             true)
        << -1;
    QTest::newRow("one chunk over the bound")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(bound + 1, 16)
                                 + "\r\n" + QByteArray(bound + 1, 'a'),
                             true)
        << -1;
    QTest::newRow("until the close, at the bound")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\n\r\n" + QByteArray(bound, 'a')) << bound;
    // Nothing announces the size here, so the client has to count the bytes it receives. The
    // connection stays open: waiting for the close would end in a time-out.
    QTest::newRow("until the close, over the bound and never closing")
        << FakeResponse::raw("HTTP/1.1 200 OK\r\n\r\n" + QByteArray(bound + 1, 'a'), true) << -1;
    // The bound goes before the status: the expected error is "body too large" and no later try is
    // advised, while a 500 with a small page would be an HttpStatus failure that may pass later.
    QTest::newRow("error page over the bound")
        << FakeResponse::raw("HTTP/1.1 500 Oups\r\n\r\n" + QByteArray(bound + 1, 'a'), true) << -1;
}

void TstInetControl::bodyOverTheBoundFails()
{
    QFETCH(FakeResponse, response);
    QFETCH(int, bodySize);
    m_server->setResponse(QStringLiteral("big"), response);
    m_server->setResponse(QStringLiteral("next"), FakeResponse::text("suite"));

    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    http.setMaxBodyBytes(100000);
    // Read back to make sure that the lowered bound took effect; the default of 16 MiB would let
    // the over-the-bound rows run on.
    QCOMPARE(http.maxBodyBytes(), qint64(100000));
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("big"));
    if (bodySize >= 0) {
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, QByteArray(bodySize, 'a'));
    } else {
        QVERIFY(!r.ok);
        QVERIFY(r.body.isEmpty());
        // Not a time-out: the transfer ends at the bound.
        QCOMPARE(r.error, QStringLiteral("body too large"));
        QCOMPARE(r.failure, FetchFailure::Refused);
        QVERIFY(!FetchMayPassLater(r));
    }

    // The client carries on.
    const FetchResult next = http.Fetch(m_server->baseUrl() + QStringLiteral("next"));
    // The refused reply may have left unread bytes behind it. If the client went on using that
    // connection, they would be read as the start of this reply.
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.body, QByteArray("suite"));
}

// The bound as shipped, at its very edge, told by the announced length (so
// that no test sends 16 MiB): one byte more is refused at once, the bound
// itself is read (and here cut short).
void TstInetControl::bodyBoundDefaultsToSixteenMegabytes()
{
    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    QCOMPARE(http.maxBodyBytes(), qint64(16 * 1024 * 1024));
    http.setMaxBodyBytes(0); // no body may go unbounded
    QCOMPARE(http.maxBodyBytes(), qint64(16 * 1024 * 1024));

    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: ";
    // One byte more than the default, 16777217, with the connection held open: only the announced
    // length can end this request before the time-out.
    m_server->setResponse(QStringLiteral("over"),
                          FakeResponse::raw(head + QByteArray::number(16 * 1024 * 1024 + 1) + "\r\n\r\nTROUVE", true));
    // Exactly 16777216 bytes announced, which is allowed, so the client starts to read. The server
    // then closes after six bytes, and the failure is Cut instead of "body too large".
    m_server->setResponse(QStringLiteral("full"),
                          FakeResponse::raw(head + QByteArray::number(16 * 1024 * 1024) + "\r\n\r\nTROUVE"));

    const FetchResult over = http.Fetch(m_server->baseUrl() + QStringLiteral("over"));
    QVERIFY(!over.ok);
    QCOMPARE(over.error, QStringLiteral("body too large"));
    const FetchResult full = http.Fetch(m_server->baseUrl() + QStringLiteral("full"));
    QVERIFY(!full.ok);
    QCOMPARE(full.failure, FetchFailure::Cut);
}

void TstInetControl::ambiguousFramingClosesTheConnection_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("reused"); // the next request may go on the same connection

    // The control row: the same body with unambiguous framing must leave the connection in use.
    // Without it, a client that always closed would pass the whole table.
    QTest::newRow("chunked alone") << QByteArray("Transfer-Encoding: chunked\r\n") << true;
    // The 19 is the size of the decoded body, while the coded form takes 34 bytes on the wire. A
    // reader going by the length would stop in the middle of the second chunk and take the rest
    // for the next reply.
    QTest::newRow("chunked and a length") << QByteArray("Transfer-Encoding: chunked\r\nContent-Length: 19\r\n") << false;
    // Going by the length, the body would be the two bytes "7" and CR. The full body expected by
    // the test shows that the chunked coding wins, whichever header comes first.
    QTest::newRow("a length and chunked") << QByteArray("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n") << false;
    QTest::newRow("chunked on two lines")
        << QByteArray("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") << false;
}

// A reply whose end a proxy on the way could see elsewhere (the coding beside
// a length, or named twice) is read, but its connection carries nothing more:
// what follows on it could be a reply smuggled in.
void TstInetControl::ambiguousFramingClosesTheConnection()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, reused);
    m_server->setResponse(
        QStringLiteral("framed"),
        FakeResponse::raw("HTTP/1.1 200 OK\r\n" + head + "\r\n7\r\nTROUVE;\r\nC\r\nDUPONT;1 RUE\r\n0\r\n\r\n", true));
    m_server->setResponse(QStringLiteral("next"), FakeResponse::text("suite"));

    InetControl http;
    http.setDirectHttp(Direct());
    http.setTimeoutMs(kLongTimeoutMs);
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("framed"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray("TROUVE;DUPONT;1 RUE"));
    const FetchResult next = http.Fetch(m_server->baseUrl() + QStringLiteral("next"));
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.body, QByteArray("suite"));

    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.constLast().path, QStringLiteral("/next"));
    // Equality of the two ids is compared with the flag, so the test fails both when an ambiguous
    // reply's connection is reused and when a clear one's is dropped. The first request is the
    // framed one, the last the plain one checked just above.
    QCOMPARE(requests.constLast().connectionId == requests.constFirst().connectionId, reused);
}

void TstInetControl::invalidAddressFails_data()
{
    // Only http and https addresses may go out. A file address has to be stopped here as well,
    // since Qt's own stack could open local files.
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("no scheme") << QStringLiteral("ResultatBox.asp?num=12 34");
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/ResultatBox.asp");
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
}

void TstInetControl::invalidAddressFails()
{
    QFETCH(QString, address);
    InetControl http;
    http.setDirectHttp(Direct());
    const FetchResult r = http.Fetch(address);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("invalid address"));
    // The address is turned down before any wait starts, so the client is not left marked as busy
    // and the server sees nothing.
    QVERIFY(!http.StillExecuting());
    QCOMPARE(m_server->requestCount(), 0);
}

void TstInetControl::destroyedWhileWaiting()
{
    m_server->setResponse(QStringLiteral("silent"), FakeResponse::failing(Fault::NeverAnswer));
    auto *http = new InetControl;
    http->setDirectHttp(Direct());
    http->setTimeoutMs(kLongTimeoutMs);
    QPointer<InetControl> guard(http);
    // The timer deletes the client while its own Fetch is still on the call stack. Fetch must
    // therefore notice this and return without touching a member; the pointer is captured by value
    // and may not be used again after it.
    QTimer::singleShot(100, this, [http] { delete http; });
    const FetchResult r = http->Fetch(m_server->baseUrl() + QStringLiteral("silent"));
    // The QPointer turns null when the object is destroyed, which proves that the deletion took
    // place during the wait. The result was returned by value and outlives the client.
    QVERIFY(guard.isNull());
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("cancelled"));
}

void TstInetControl::timeoutDefaultsToConfig()
{
    InetControl http;
    http.setDirectHttp(Direct());
    // Compared with a default Config instead of a number, so a change of the default there does
    // not break this test.
    QCOMPARE(http.timeoutMs(), Config().httpTimeoutMs);
    http.setTimeoutMs(250);
    QCOMPARE(http.timeoutMs(), 250);
    // Set after 250, so the check below shows that zero brings the default back and does not
    // merely leave the last value in place.
    http.setTimeoutMs(0); // no request may go unbounded
    QCOMPARE(http.timeoutMs(), Config().httpTimeoutMs);
}

// Runs the tests with a QCoreApplication, which gives the event loop that the timers and sockets
// need without any window system. The slots defined below it take part all the same, as they are
// declared in the class.
QTEST_GUILESS_MAIN(TstInetControl)
void TstInetControl::retryAfterComesBack_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("expected");
    // Seconds in the header, milliseconds in the result: 7 becomes 7000. A value that cannot be
    // read is treated like a missing header and gives -1.
    QTest::newRow("503, seconds") << 503 << QByteArray("7") << qint64(7000);
    QTest::newRow("429, zero") << 429 << QByteArray("0") << qint64(0);
    QTest::newRow("503, unreadable") << 503 << QByteArray("soon") << qint64(-1);
    QTest::newRow("500, none") << 500 << QByteArray() << qint64(-1);
}

void TstInetControl::retryAfterComesBack()
{
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(qint64, expected);
    FakeResponse response = FakeResponse::withStatus(status, "busy");
    // An empty table entry stands for no header at all, not for a header with an empty value; the
    // latter is covered by retryAfterValues.
    if (!header.isEmpty())
        response.headers.append({"Retry-After", header});
    m_server->setResponse(QStringLiteral("page"), response);

    InetControl http;
    http.setDirectHttp(Direct());
    const FetchResult r = http.Fetch(m_server->baseUrl() + QStringLiteral("page"));
    QVERIFY(!r.ok);
    QCOMPARE(r.failure, FetchFailure::HttpStatus);
    QCOMPARE(r.retryAfterMs, expected);
}

void TstInetControl::retryAfterValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("seconds") << QByteArray("30") << qint64(30000);
    QTest::newRow("spaces around") << QByteArray(" 2 ") << qint64(2000);
    // Twenty digits do not fit in 64 bits, so the value is held at 999999999 seconds instead of
    // wrapping round to a short or negative wait. The cast comes before the multiplication because
    // the product does not fit in a 32-bit int.
    QTest::newRow("huge saturates") << QByteArray("99999999999999999999") << qint64(999999999) * 1000;
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    // Dates against the fixed "now" of the test: 2026-12-15 10:00:00 UTC.
    QTest::newRow("date 12 s later") << QByteArray("Tue, 15 Dec 2026 10:00:12 GMT") << qint64(12000);
    // An hour before the fixed time, which means that the wait is over: 0, not a negative number
    // that could be mistaken for the -1 of an unreadable value.
    QTest::newRow("date in the past") << QByteArray("Tue, 15 Dec 2026 09:00:00 GMT") << qint64(0);
    // In the right form but with an impossible day, so the date must be checked and not only its
    // layout.
    QTest::newRow("not a date") << QByteArray("Tue, 45 Dec 2026 10:00:12 GMT") << qint64(-1);
}

void TstInetControl::retryAfterValues()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    // The current time is passed in, so the rows with dates do not depend on the clock of the
    // machine. It is in UTC, as HTTP dates are in GMT: 10:00:12 is then 12 s ahead, 12000 ms,
    // whatever the local time zone.
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0, 0), QTimeZone::utc());
    QCOMPARE(RetryAfterMs(value, now), expected);
}

#include "tst_inetcontrol.moc"
