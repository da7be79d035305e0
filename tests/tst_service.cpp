// olmero-service through real HTTP: identification, records, units, the
// address conventions of its pages, escaping, the request log and load.
#include "support/ServiceProcess.h"
#include "support/Waits.h"

#include "RequestLimits.h"

#include "account/Cryptage.h"
#include "shell/Cp1252.h"

#include <QCryptographicHash>
#include <QDate>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

// Each line of a record block or of the status page ends with this, so splitting a reply on it
// leaves one empty element at the end. Tests that count lines allow for it: three records split
// into four elements.
const QString kCrLf = QStringLiteral("\r\n");

// Query values as a browser sends them (UTF-8) and as the client's EncodeURL does (Windows-1252).
QString Enc(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }
// The conversion comes before the percent-encoding, so an accented letter is one escaped byte: "é"
// is sent as %E9 here and as %C3%A9 by Enc().
QString EncCp1252(const QString &value) { return QString::fromLatin1(ToCp1252(value).toPercentEncoding()); }

// Keeps the digits in their order and drops everything else: "01 23 45 67 89" gives "0123456789"
// and "36 15" gives "3615".
QString DigitsOf(const QString &num)
{
    QString d;
    for (const QChar c : num)
        if (c.isDigit())
            d += c;
    return d;
}

// The lookup address the client builds; login empty and null means IP mode (no login at all).
QString LookupPath(const QString &num, const QString &login, const QString &mdp, const QString &extra = {})
{
    // The "indicatif" is the first four digits of the number, "0123" for 01 23 45 67 89 and the
    // whole number for 36 15. The extra parameters go before the login, which matters to tests
    // that look for the end of the address in the log.
    QString path = QStringLiteral("ResultatBox.asp?num=") + Enc(num) + QStringLiteral("&indicatif=")
        + DigitsOf(num).left(4) + extra;
    // The test is on null, not on empty. An empty but non-null login still sends "&login=&mdp=",
    // which the service answers as an unknown account, while a null QString() sends neither
    // parameter and selects IP mode.
    if (!login.isNull())
        path += QStringLiteral("&login=") + EncCp1252(login) + QStringLiteral("&mdp=") + EncCp1252(mdp);
    return path;
}

// Unscrambles a lookup reply as the client does; fails the test if it is not scrambled.
bool Unscramble(const QByteArray &body, QString *text)
{
    // The scrambling covers Windows-1252 bytes, so it is undone first and the characters are
    // decoded after. On failure the caller's text is left as it was.
    QByteArray plain;
    if (!DecrypteXorBytes(body, &plain))
        return false;
    *text = FromCp1252(plain);
    return true;
}

// The ampersand is put back last. Done first, it would turn "&amp;lt;" into "&lt;" and the next
// step into "<", one level of escaping too many.
QString Unescape(QString s)
{
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Gives the double-quoted link targets of a page in page order, with their entities undone, so
// that "a&amp;b" in the HTML compares equal to the address a browser would ask for. Relative
// addresses stay relative.
QStringList Links(const QByteArray &html)
{
    static const QRegularExpression re(QStringLiteral("href=\"([^\"]*)\""));
    QStringList out;
    auto it = re.globalMatch(QString::fromUtf8(html));
    while (it.hasNext())
        out << Unescape(it.next().captured(1));
    return out;
}

// Cuts out the value that follows "DATAS=", up to the next "&" or the end of the address. No
// percent-decoding is done, as the scrambled token is made of digits. An address without the
// parameter gives an empty string.
QString DatasToken(const QString &address)
{
    const qsizetype at = address.indexOf(QLatin1String("DATAS="));
    if (at < 0)
        return {};
    const QString rest = address.mid(at + 6);
    return rest.left(rest.indexOf(QLatin1Char('&')) < 0 ? rest.size() : rest.indexOf(QLatin1Char('&')));
}

// Many requests at once, spread over several managers so that they really
// open many connections (one manager keeps at most six per server).
QList<ServiceReply> ConcurrentGets(const QString &base, const QStringList &paths, int managers, int timeoutMs)
{
    // Each manager owns the replies it creates. They are deleted one by one in the last loop,
    // before this vector goes out of scope and destroys the managers.
    std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
    for (int i = 0; i < managers; ++i) {
        nams.push_back(std::make_unique<QNetworkAccessManager>());
        // Without this a proxy set on the machine could take the requests, and the test would no
        // longer talk to the local service directly.
        nams.back()->setProxy(QNetworkProxy::NoProxy);
    }
    QList<QNetworkReply *> replies;
    QEventLoop loop;
    int finished = 0;
    for (int i = 0; i < paths.size(); ++i) {
        // Requests are dealt out in turn: 24 paths over 12 managers make two each, and 200 over 40
        // make five each, under the limit of six connections, so no request has to wait for
        // another one of its manager.
        QNetworkReply *reply = nams[size_t(i % managers)]->get(QNetworkRequest(QUrl(base + paths.at(i))));
        // The lambda holds references to locals of this function. With the loop as context object
        // the connection ends with the loop, and the abort() calls below, which also emit
        // finished, still run while those locals exist.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (++finished == paths.size())
                loop.quit();
        });
        replies << reply;
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The count can reach the total only while events are processed, so this test matters for an
    // empty list: with no path, exec() would do nothing but wait for the timer.
    if (finished < paths.size())
        loop.exec();
    // The results follow the order of the paths, not the order of arrival, so a caller can tell by
    // its index which request a reply belongs to. A request still running at the time limit is
    // aborted and gets an error text in place of a status.
    QList<ServiceReply> out;
    for (QNetworkReply *reply : replies) {
        ServiceReply r;
        if (reply->isFinished()) {
            r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            r.body = reply->readAll();
        } else {
            reply->abort();
            r.error = QStringLiteral("délai dépassé");
        }
        out << r;
        delete reply;
    }
    return out;
}

// The service's database opened beside it: to read what it stored, to put
// back a form an older version wrote, or to make its writes fail.
class Database
{
public:
    // The flags allow reading and writing but not creating, so a wrong path gives an error instead
    // of a new empty database. The service may hold the same file open, hence the wait of up to 5
    // seconds on a lock before SQLite reports it busy.
    explicit Database(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            m_error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "sqlite3_open_v2");
        else
            sqlite3_busy_timeout(m_db, 5000);
    }
    // SQLite asks for the handle to be closed even when opening it failed, and closing a null
    // handle does nothing, so no test is needed here.
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString error() const { return m_error; }

    // Runs one statement with its parameters (QByteArray a blob, QString a
    // text, int an integer); the first row's columns, empty when none.
    QVariantList row(const char *sql, const QVariantList &params = {})
    {
        // Prepares, binds, steps once and finalizes. Since there is one step, a query that matches
        // several rows gives the first, and a statement that returns no row has run to its end. An
        // empty list can mean no row or a failure: error() tells which.
        QVariantList out;
        sqlite3_stmt *st = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "pas de base");
            return out;
        }
        // Parameters are numbered from 1 in SQLite and from 0 in the list. The type of each
        // variant picks the binding, so salts and hashes must be passed as QByteArray: as a
        // QString they would be stored as text and no longer match as blobs.
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &p = params.at(i);
            if (p.typeId() == QMetaType::QByteArray) {
                const QByteArray b = p.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy. It is needed because the local
                // byte array is gone before the statement is stepped.
                sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            } else if (p.typeId() == QMetaType::Int) {
                sqlite3_bind_int(st, i + 1, p.toInt());
            } else {
                const QByteArray t = p.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Integers come back as 64-bit numbers and the other column types as raw bytes, so
                // a text column has to be decoded by the caller. A NULL column gives an empty byte
                // array.
                if (sqlite3_column_type(st, c) == SQLITE_INTEGER)
                    out << sqlite3_column_int64(st, c);
                else
                    out << QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
            }
        }
        // The error is set or cleared by each statement that was run, so it speaks of the last
        // one. The message is read before the statement is finalized, since a further call on the
        // connection may replace it.
        m_error = rc == SQLITE_ROW || rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return out;
    }
    // Success is judged by the error text that row() has just updated, so a statement that changes
    // no row at all also counts as done.
    bool exec(const char *sql, const QVariantList &params = {})
    {
        row(sql, params);
        return m_error.isEmpty();
    }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

// How the service stored an account's password.
struct PasswordRow
{
    QByteArray salt;
    QByteArray hash;
    // Three cases are told apart by this number: -1 when no such account was read, 0 for the older
    // single hash, and the count of rounds for the present form.
    qint64 iterations = -1;
};

// The three columns must all be there, otherwise the default row is returned, with its -1. That
// covers an unknown login as well as a failed query, so callers look at db.error() or at the
// number of rounds.
PasswordRow StoredPassword(Database &db, const QString &login)
{
    const QVariantList r = db.row("SELECT salt, hash, iterations FROM accounts WHERE login=?", {login});
    return r.size() == 3 ? PasswordRow{r.at(0).toByteArray(), r.at(1).toByteArray(), r.at(2).toLongLong()}
                         : PasswordRow{};
}

// The form the service wrote before: one SHA-256 over salt and password.
QByteArray OlderPasswordHash(const QByteArray &salt, const QString &password)
{
    // The salt comes first, then the password in UTF-8. The result is 32 bytes long, the same as
    // the newer hash, so the length cannot tell the two forms apart and the tests compare the
    // values.
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// Every reply that came back on one raw connection until the service closed
// it (bounded): the service's own view of a request, headers and body as sent.
QByteArray RawExchange(const QString &baseUrl, const QByteArray &bytes, int timeoutMs = 10000,
                       bool *closedByService = nullptr)
{
    // A plain socket sends the bytes exactly as written. QNetworkAccessManager builds its own
    // request head, so it could not send the malformed heads, the bodies on GET or the requests
    // sent back to back that the tests need.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(baseUrl).port()));
    if (!socket.waitForConnected(timeoutMs))
        return "<pas de connexion>";
    socket.write(bytes);
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    // The loop ends when the service closes the connection or when the time is up. A connection
    // that is kept open therefore costs the whole time limit, which is why requests meant to
    // succeed end with "Connection: close". Each wait is short so that the clock is looked at
    // often.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    // Bytes that arrived together with the end of the connection may still be in the buffer after
    // the loop, so they are read once more.
    received += socket.readAll();
    if (closedByService)
        *closedByService = socket.state() != QAbstractSocket::ConnectedState;
    return received;
}

// The resident memory of a process, in kB; -1 when it cannot be read.
qint64 ResidentKb(qint64 pid)
{
    // Reads the figure from the proc file system, so it works on Linux and gives -1 where that
    // file does not exist. In a line such as "VmRSS:   5120 kB" the six characters of the label
    // are dropped, then the first word of the rest is the number.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A request head that never ends, sent one byte at a time.
class SlowClient : public QObject
{
public:
    // Nothing is sent from the constructor itself: the start of the head goes out from the
    // connected signal, so the event loop has to run. The last header line is left open, without
    // its line end, and each byte sent later makes its value longer.
    SlowClient(quint16 port, QObject *parent = nullptr) : QObject(parent)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        connect(&m_socket, &QTcpSocket::connected, this,
                [this] { m_socket.write("GET /version.htm HTTP/1.1\r\nX-Lent: "); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_received += m_socket.readAll(); });
    }
    void trickle()
    {
        // Once the service has cut the connection there is nothing to write to. The timers of the
        // tests go on calling this for clients already closed.
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            m_socket.write("a");
    }
    bool open() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Not the opposite of open(): a socket that is still connecting is neither. The flood test
    // counts both sides separately for that reason, so a client that has not got in yet is taken
    // neither for a refused one nor for a waiting one.
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    QByteArray received() const { return m_received; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace

// A macro and not a function, because QVERIFY2 returns from the function it stands in: on a failed
// start the test itself must stop, with the service's own error as the message.
#define START(service) QVERIFY2((service).start(), qPrintable((service).errorString()))

// Tests that leave balances alone, or measure a difference, run against one shared service. Those
// that need exact starting balances, special options or a stop and restart start their own. A test
// added on the shared service must not spend units of an account whose starting balance another
// test expects there, such as BUREAU.
class TestService : public QObject
{
    Q_OBJECT

private:
    // A lookup, unscrambled; status words come back as they are.
    QString lookup(ServiceProcess &service, const QString &num, const QString &login, const QString &mdp,
                   const QString &extra = {})
    {
        // A failure comes back as a text that no reply can equal, with the status and the first 80
        // bytes of the body, so the caller's comparison fails and shows what arrived.
        const ServiceReply reply = service.get(LookupPath(num, login, mdp, extra));
        QString text;
        if (reply.status != 200 || !Unscramble(reply.body, &text))
            return QStringLiteral("<pas de réponse brouillée : %1 %2>").arg(reply.status).arg(QString::fromLatin1(reply.body.left(80)));
        return text;
    }
    // The unit lines of the status page, without the empty line that closes
    // them (verifUserLines checks the page as sent).
    QString units(ServiceProcess &service, const QString &login)
    {
        // A null login leaves the parameter out, and the service then goes by the address the
        // request comes from. An empty login is sent as "Login=" and is answered as an unknown
        // account.
        const QString path = login.isNull() ? QStringLiteral("verifuser.asp")
                                            : QStringLiteral("verifuser.asp?Login=") + EncCp1252(login);
        QString text = FromCp1252(service.get(path).body);
        // Two line ends in a row mark a page of unit lines: "COMMANDE;4" with both becomes
        // "COMMANDE;4" with one. A status word ends with a single one and is left alone.
        if (text.endsWith(kCrLf + kCrLf))
            text.chop(kCrLf.size());
        return text;
    }
    qint64 unitsOfKind(ServiceProcess &service, const QString &login, const QString &kind)
    {
        // A unit line is the kind, the count and, for a subscription, its end date. The count of
        // the first line of that kind is returned, or -1 when the account has none, which differs
        // from a balance of 0.
        for (const QString &line : units(service, login).split(kCrLf))
            if (line.section(QLatin1Char(';'), 0, 0) == kind)
                return line.section(QLatin1Char(';'), 1, 1).toLongLong();
        return -1;
    }

    ServiceProcess m_shared;
    // Services whose accounts are left untouched by the other tests, shared by the rows of one test.
    ServiceProcess m_pristineUnits;
    // Started by the first row that needs it. Each row looks up another number, so the details
    // bought by one row do not change what the next one sees.
    ServiceProcess m_pristineRecords;
    // Its writes are made to fail one after the other.
    ServiceProcess m_failingWrites;

private slots:
    // When this fails Qt Test runs none of the test functions, so they can count on the shared
    // service being up.
    void initTestCase() { START(m_shared); }
    void cleanupTestCase()
    {
        m_pristineUnits.stop();
        m_pristineRecords.stop();
        m_failingWrites.stop();
        m_shared.stop();
    }

    // ---- identification and status words -----------------------------------------

    void statusWords_data()
    {
        // Each row ends in a refusal or in "NONE", so the shared balances do not move and the rows
        // can run in any order.
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("mdp");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        const QString found = QStringLiteral("01 23 45 67 89");
        QTest::newRow("unknown login") << found << "PERSONNE" << "x" << "" << "COMPTE";
        QTest::newRow("wrong password") << found << "DEMO" << "pas-le-bon" << "" << "COMPTE";
        // The empty literal gives an empty QString that is not null, so LookupPath() still sends
        // the login parameter. It is refused as an unknown account instead of falling back to IP
        // mode.
        QTest::newRow("empty login in login mode") << found << "" << "" << "" << "COMPTE";
        QTest::newRow("awaiting confirmation") << found << "ATTENTE" << "attente" << "" << "COMPTE";
        // An account identified by its address cannot be reached by its name, even with the empty
        // password.
        QTest::newRow("IP account used with a login") << found << "BUREAU" << "" << "" << "COMPTE";
        QTest::newRow("unlisted mobile") << "06 12 34 56 78" << "DEMO" << "demo" << "" << "NONE";
        QTest::newRow("unlisted 08") << "08 99 00 00 00" << "DEMO" << "demo" << "" << "NONE";
        // The same number has neighbours and gives five records when "&proche=1" is added, as
        // nearestNumbers() shows. Without that parameter it is just not listed.
        QTest::newRow("unlisted fixed, no nearest asked") << "01 23 45 67 80" << "DEMO" << "demo" << "" << "NONE";
        QTest::newRow("no units left") << found << "VIDE" << "vide" << "" << "CREDIT";
        QTest::newRow("no units left for nearest") << "01 23 45 67 80" << "VIDE" << "vide" << "&proche=1" << "CREDIT";
        QTest::newRow("no units for details") << found << "VIDE" << "vide" << "&plus=1" << "CREDIT";
        QTest::newRow("unlisted is free even without units") << "06 12 34 56 78" << "VIDE" << "vide" << "" << "NONE";
        // "NONE" instead of "COMPTE" shows that the login was recognised, whatever its case.
        QTest::newRow("lower-case login") << "08 99 00 00 00" << "demo" << "demo" << "" << "NONE";
    }
    void statusWords()
    {
        QFETCH(QString, num);
        QFETCH(QString, login);
        QFETCH(QString, mdp);
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        // A status word is the whole reply: no line break around it.
        QCOMPARE(lookup(m_shared, num, login, mdp, extra), expected);
    }

    void ipModeFromDeclaredAddress()
    {
        // BUREAU is declared at 127.0.0.1: a request without login is its own.
        const QString before = units(m_shared, QString());
        // Fourteen characters take in the carriage return, so the balance is exactly 1000 and not
        // a longer number starting the same way. It holds as long as no earlier test has spent
        // BUREAU's units on the shared service.
        QCOMPARE(before.left(14), QStringLiteral("COMMANDE;1000\r"));
        const QString reply = lookup(m_shared, QStringLiteral("01 23 45 67 89"), QString(), QString());
        QVERIFY2(reply.startsWith(QStringLiteral("TROUVE;Pâtisserie Lefèvre;")), qPrintable(reply));
        // A lookup in IP mode costs one unit like the others: 1000 becomes 999.
        QCOMPARE(unitsOfKind(m_shared, QString(), QStringLiteral("COMMANDE")), 999);
    }

    void ipModeFromAnotherAddress()
    {
        ServiceProcess service({QStringLiteral("--ip-address"), QStringLiteral("127.0.0.2")});
        START(service);
        // The two pages word the same refusal differently: the lookup answers "IP", the status
        // page "COMPTE".
        QCOMPARE(lookup(service, QStringLiteral("01 23 45 67 89"), QString(), QString()), QStringLiteral("IP"));
        QCOMPARE(units(service, QString()), QStringLiteral("COMPTE\r\n"));
        // Login mode is not concerned by the declared address.
        QVERIFY(lookup(service, QStringLiteral("01 23 45 67 89"), QStringLiteral("DEMO"), QStringLiteral("demo"))
                    .startsWith(QLatin1String("TROUVE;")));
    }

    void verifUserLines_data()
    {
        QTest::addColumn<QString>("login");
        // The end date is compared with the day of the run: after 30 June 2027 the service shows
        // ABO with 0 units left, and the row expects that instead of 200.
        QTest::addColumn<QString>("expected");
        // Unit lines close with an empty line; the status words do not.
        const bool aboEnded = QDate::currentDate() > QDate(2027, 6, 30);
        QTest::newRow("DEMO") << "DEMO" << "COMMANDE;5000\r\nABONNEMENT;30;31/12/2027\r\n\r\n";
        QTest::newRow("login case ignored") << "demo" << "COMMANDE;5000\r\nABONNEMENT;30;31/12/2027\r\n\r\n";
        QTest::newRow("VIDE") << "VIDE" << "COMMANDE;0\r\n\r\n";
        QTest::newRow("ESSAI") << "ESSAI" << "ESSAI;10\r\n\r\n";
        QTest::newRow("ABO") << "ABO" << (aboEnded ? "ABONNEMENT;0;30/06/2027\r\n\r\n" : "ABONNEMENT;200;30/06/2027\r\n\r\n");
        QTest::newRow("PETIT") << "PETIT" << "COMMANDE;5\r\n\r\n";
        // The lines come in the order of the kinds shown here, not in the order of spending:
        // trialUnitsRefusedForDetails() shows that the GRATUIT units go first.
        QTest::newRow("OFFERT") << "OFFERT" << "ESSAI;10\r\nGRATUIT;25\r\n\r\n";
        // The status page tells an account awaiting confirmation from an unknown one, where a
        // lookup answers "COMPTE" for both.
        QTest::newRow("ATTENTE") << "ATTENTE" << "CONFIRMATION\r\n";
        QTest::newRow("unknown") << "PERSONNE" << "COMPTE\r\n";
        QTest::newRow("empty login") << "" << "COMPTE\r\n";
        QTest::newRow("IP account by login") << "BUREAU" << "COMPTE\r\n";
    }
    void verifUserLines()
    {
        // Started by the first row and kept for the others. Reading the status page spends
        // nothing, so the starting balances hold for all the rows. The shared service would not
        // do, as other tests spend there.
        ServiceProcess &fresh = m_pristineUnits;
        if (!fresh.isRunning())
            START(fresh);
        QFETCH(QString, login);
        QFETCH(QString, expected);
        const ServiceReply reply = fresh.get(QStringLiteral("verifuser.asp?Login=") + EncCp1252(login));
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.contentType.contains("windows-1252"));
        QCOMPARE(FromCp1252(reply.body), expected);
    }

    // ---- records ------------------------------------------------------------------

    void foundRecordBothForms_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("restricted");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QStringList>("former");
        QTest::addColumn<int>("price");
        // Both forms have 19 fields. Eight identify the subscriber, the price of the details is
        // field 17 and the opposition field 18. Between them the restricted form has nine flags,
        // the full form eight values and the number of former holders, 2 here. The ninth flag says
        // whether there are any.
        QTest::newRow("firm, two former holders") << "01 23 45 67 89"
            << "TROUVE;Pâtisserie Lefèvre;12 rue de la Roquette;75011;Paris;01 23 45 67 89;01 23 45 67 88;"
               "Boulangerie, pâtisserie;1;1;1;1;1;1;1;1;1;3;0"
            << "TROUVE;Pâtisserie Lefèvre;12 rue de la Roquette;75011;Paris;01 23 45 67 89;01 23 45 67 88;"
               "Boulangerie, pâtisserie;contact@patisserie-lefevre.fr;45208963200017;158C;Orange;15/03/2021;SARL;"
               "Ligne analogique;143;2;3;0"
            << QStringList{"ANCIEN;DURAND Michel;12 rue de la Roquette;75011;Paris",
                           "ANCIEN;Librairie Vasseur;12 rue de la Roquette<br />Boutique 2;75011;Paris"}
            << 3;
        // All the flags are 0, yet the details still have a price of one unit. Once bought, the
        // record has an empty field 12 where the restricted form has a 0, and that is how the
        // client tells it from a restricted one.
        QTest::newRow("nothing held: full form with empty date") << "01 23 45 67 83"
            << "TROUVE;GIRARD Thomas;5 rue Oberkampf;75011;Paris;01 23 45 67 83;;;0;0;0;0;0;0;0;0;0;1;0"
            << "TROUVE;GIRARD Thomas;5 rue Oberkampf;75011;Paris;01 23 45 67 83;;;;;;;;;;;0;1;0"
            << QStringList{} << 1;
        QTest::newRow("ampersand and two-line address") << "04 91 23 45 67"
            << "TROUVE;Ricard & Fils;Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds;13011;Marseille;"
               "04 91 23 45 67;04 91 23 45 60;Transports routiers de marchandises;1;1;1;1;1;1;1;1;1;2;0"
            << "TROUVE;Ricard & Fils;Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds;13011;Marseille;"
               "04 91 23 45 67;04 91 23 45 60;Transports routiers de marchandises;contact@ricard-et-fils.fr;"
               "40123987600028;602M;Bouygues Telecom;19/06/2018;SARL;Ligne numérique RNIS;318;1;2;0"
            << QStringList{"ANCIEN;Transports Giraud;ZA des Paluds;13400;Aubagne"} << 2;
        QTest::newRow("four digits") << "36 15"
            << "TROUVE;Télé-Annuaire Services;10 rue du Minitel;92100;Boulogne-Billancourt;36 15;;"
               "Services télématiques;1;1;1;1;1;1;1;1;0;1;0"
            << "TROUVE;Télé-Annuaire Services;10 rue du Minitel;92100;Boulogne-Billancourt;36 15;;"
               "Services télématiques;contact@tele-annuaire.fr;33014567800012;642C;Orange;12/12/2012;SA;"
               "Service à valeur ajoutée;1999;0;1;0"
            << QStringList{} << 1;
        QTest::newRow("six digits") << "118 218"
            << "TROUVE;Allô Renseignements;25 avenue de l'Europe;69003;Lyon;118 218;;Renseignements téléphoniques;"
               "1;1;1;1;1;1;1;1;0;1;0"
            << "TROUVE;Allô Renseignements;25 avenue de l'Europe;69003;Lyon;118 218;;Renseignements téléphoniques;"
               "service@allo-renseignements.fr;49876543200019;642C;SFR;30/04/2016;SAS;Service à valeur ajoutée;2400;0;1;0"
            << QStringList{} << 1;
    }
    void foundRecordBothForms()
    {
        // One service for all the rows. The DEMO balance goes down from row to row, so each row
        // reads its own starting point instead of counting from 5000.
        ServiceProcess &service = m_pristineRecords;
        if (!service.isRunning())
            START(service);
        QFETCH(QString, num);
        QFETCH(QString, restricted);
        QFETCH(QString, full);
        QFETCH(QStringList, former);
        QFETCH(int, price);
        const QString demo = QStringLiteral("DEMO"), mdp = QStringLiteral("demo"), kind = QStringLiteral("COMMANDE");

        const qint64 start = unitsOfKind(service, demo, kind);
        QCOMPARE(lookup(service, num, demo, mdp), restricted + kCrLf);
        QCOMPARE(restricted.split(QLatin1Char(';')).size(), 19);
        // With the price of 3 and a start of 5000, the balance goes 4999 after the lookup, 4996
        // after the details, then 4995 after the second lookup, the details being free by then.
        QCOMPARE(unitsOfKind(service, demo, kind), start - 1);

        // Buying the details: the full record, then one ANCIEN line per former holder.
        QString detail = full + kCrLf;
        // The former holders come only in the reply to "&plus=1". The plain lookup made after the
        // purchase gives the full record without these lines.
        for (const QString &line : former)
            detail += line + kCrLf;
        QCOMPARE(lookup(service, num, demo, mdp, QStringLiteral("&plus=1")), detail);
        QCOMPARE(full.split(QLatin1Char(';')).size(), 19);
        // Buying the details takes their price alone. The request is a lookup too, but no lookup
        // unit is added to it.
        QCOMPARE(unitsOfKind(service, demo, kind), start - 1 - price);

        // Bought once: later lookups show the full form, details are not paid again.
        QCOMPARE(lookup(service, num, demo, mdp), full + kCrLf);
        QCOMPARE(lookup(service, num, demo, mdp, QStringLiteral("&plus=1")), detail);
        // Two units for the two plain lookups and the price once: the second request for the
        // details left the balance as it was.
        QCOMPARE(unitsOfKind(service, demo, kind), start - 2 - price);
    }

    void threeRecordsOfOneNumber()
    {
        // The units of ABO all come from its subscription, which counts 0 after its end date, so
        // the balances of 199 and 196 expected below could no longer be reached.
        if (QDate::currentDate() > QDate(2027, 6, 30))
            QSKIP("the ABO demo subscription has ended");
        ServiceProcess service;
        START(service);
        const QString num = QStringLiteral("01 40 00 00 03");
        const QStringList lines = lookup(service, num, QStringLiteral("ABO"), QStringLiteral("abo")).split(kCrLf);
        // Three records, each closed by its line end, and the empty element after the last one.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.last(), QString());
        const QStringList names{QStringLiteral("Clinique Saint-Éloi - Accueil"), QStringLiteral("Clinique Saint-Éloi - Radiologie"),
                                QStringLiteral("Clinique Saint-Éloi - Maternité")};
        for (int i = 0; i < 3; ++i) {
            const QStringList f = lines.at(i).split(QLatin1Char(';'));
            QCOMPARE(f.size(), 19);
            QCOMPARE(f.at(0), QStringLiteral("TROUVE"));
            QCOMPARE(f.at(1), names.at(i));
        }
        // One lookup, one unit, whatever the number of records; paid from the subscription.
        QCOMPARE(unitsOfKind(service, QStringLiteral("ABO"), QStringLiteral("ABONNEMENT")), 199);
        // plus=k is the k-th record of the reply.
        const QStringList detail =
            lookup(service, num, QStringLiteral("ABO"), QStringLiteral("abo"), QStringLiteral("&plus=2")).split(kCrLf);
        // The full record, its one former holder and the empty element after the last line end.
        QCOMPARE(detail.size(), 3);
        QVERIFY2(detail.at(0).startsWith(QStringLiteral("TROUVE;Clinique Saint-Éloi - Radiologie;")), qPrintable(detail.at(0)));
        QCOMPARE(detail.at(1), QStringLiteral("ANCIEN;Centre d'imagerie du Bel-Air;40 rue Saint-Éloi;75012;Paris"));
        // The details of this record cost 3 units, from the subscription as well: 200 - 1 - 3 =
        // 196.
        QCOMPARE(unitsOfKind(service, QStringLiteral("ABO"), QStringLiteral("ABONNEMENT")), 199 - 3);
    }

    void nearestNumbers_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<QStringList>("expected"); // numbers, nearest first; empty: only their length is checked
        // The distances from ...80 are 2, 3, 4, 6 and 9, for the numbers ending in 78, 83, 76, 86
        // and 89. Numbers above and below the one asked for are mixed, as the distance alone
        // decides.
        QTest::newRow("ten digits") << "01 23 45 67 80"
            << QStringList{"01 23 45 67 78", "01 23 45 67 83", "01 23 45 67 76", "01 23 45 67 86", "01 23 45 67 89"};
        QTest::newRow("four digits") << "36 16" << QStringList{};
        QTest::newRow("six digits") << "118 219" << QStringList{};
    }
    void nearestNumbers()
    {
        QFETCH(QString, num);
        QFETCH(QStringList, expected);
        const QString login = QStringLiteral("DEMO"), mdp = QStringLiteral("demo");
        const qint64 before = unitsOfKind(m_shared, login, QStringLiteral("COMMANDE"));
        const QString reply = lookup(m_shared, num, login, mdp, QStringLiteral("&proche=1"));
        QVERIFY2(reply.endsWith(kCrLf), qPrintable(reply));
        // The split gives one element more than there are line ends, the empty tail. Keeping as
        // many elements as line ends removes it, so that five records count as five.
        const QStringList lines = reply.split(kCrLf).mid(0, reply.count(kCrLf));
        QCOMPARE(lines.size(), 5);
        const QString digits = DigitsOf(num);
        QStringList numbers;
        // Starting below zero lets the first record pass whatever its distance. After it each
        // distance must be at least the one before, so two numbers equally far away may come in
        // either order.
        qint64 lastDistance = -1;
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char(';'));
            QCOMPARE(f.size(), 19);
            QCOMPARE(f.at(0), QStringLiteral("PROCHE"));
            const QString d = DigitsOf(f.at(5));
            // The neighbours have as many digits as the number asked for: a four-digit number is
            // never answered with a ten-digit one. It also makes the difference of the two values
            // below a fair measure, leading zeros included.
            QCOMPARE(d.size(), digits.size());
            QVERIFY(d != digits);
            const qint64 distance = qAbs(d.toLongLong() - digits.toLongLong());
            QVERIFY2(distance >= lastDistance, qPrintable(reply)); // nearest first
            lastDistance = distance;
            numbers << f.at(5);
        }
        if (!expected.isEmpty())
            QCOMPARE(numbers, expected);
        // Five records cost the same single unit as one found number. The balance is compared with
        // the one read just before, because other tests spend DEMO's units on this service.
        QCOMPARE(unitsOfKind(m_shared, login, QStringLiteral("COMMANDE")), before - 1);
    }

    void seedIsDeterministic()
    {
        // The other service fills a database of its own, in memory, so equal replies mean that the
        // two were filled with the same numbers. The three lookups spend OFFERT's units on the
        // shared service, and the tests that expect OFFERT's starting balance use another one.
        ServiceProcess other({QStringLiteral("--db"), QStringLiteral(":memory:")});
        START(other);
        for (const QString &num : {QStringLiteral("36 16"), QStringLiteral("06 12 34 56 78"), QStringLiteral("02 40 00 00 00")}) {
            const QString a = lookup(m_shared, num, QStringLiteral("OFFERT"), QStringLiteral("offert"), QStringLiteral("&proche=1"));
            const QString b = lookup(other, num, QStringLiteral("OFFERT"), QStringLiteral("offert"), QStringLiteral("&proche=1"));
            QVERIFY(a.startsWith(QLatin1String("PROCHE;")));
            QCOMPARE(a, b);
        }
    }

    // ---- units --------------------------------------------------------------------

    void unitsUntilExhaustion()
    {
        ServiceProcess service;
        START(service);
        const QString login = QStringLiteral("PETIT"), mdp = QStringLiteral("petit");
        const QString found = QStringLiteral("01 23 45 67 89"), unlisted = QStringLiteral("06 12 34 56 78");
        // PETIT starts with 5 units, so the loop makes five paid lookups and reads 4, 3, 2, 1 and
        // 0 after them. The unlisted number is asked each time, the last time with a balance of 0.
        for (int left = 4; left >= 0; --left) {
            QVERIFY(lookup(service, found, login, mdp).startsWith(QLatin1String("TROUVE;")));
            QCOMPARE(units(service, login), QStringLiteral("COMMANDE;%1\r\n").arg(left));
            // An unlisted number costs nothing.
            QCOMPARE(lookup(service, unlisted, login, mdp), QStringLiteral("NONE"));
            QCOMPARE(units(service, login), QStringLiteral("COMMANDE;%1\r\n").arg(left));
        }
        QCOMPARE(lookup(service, found, login, mdp), QStringLiteral("CREDIT"));
        QCOMPARE(lookup(service, QStringLiteral("01 23 45 67 80"), login, mdp, QStringLiteral("&proche=1")), QStringLiteral("CREDIT"));
        // The balance is looked at only when there is something to sell: with 0 units an unlisted
        // number still gets "NONE", and the balance does not go below 0.
        QCOMPARE(lookup(service, unlisted, login, mdp), QStringLiteral("NONE"));
        QCOMPARE(units(service, login), QStringLiteral("COMMANDE;0\r\n"));
    }

    void concurrentLookupsNeverOverspend()
    {
        ServiceProcess service;
        START(service);
        QStringList paths;
        for (int i = 0; i < 24; ++i)
            paths << LookupPath(QStringLiteral("01 23 45 67 89"), QStringLiteral("PETIT"), QStringLiteral("petit"));
        // Five units for 24 simultaneous lookups leave 24 - 5 = 19 refusals. The test of the
        // balance and its decrease must be a single step in the service: if two requests could
        // read the same last unit, more than five would be served.
        int found = 0, credit = 0;
        for (const ServiceReply &r : ConcurrentGets(service.baseUrl(), paths, 12, 30000)) {
            QString text;
            // An aborted request has an empty body and stops the test here with its time-out text,
            // so it cannot pass for a refusal in the counts.
            QVERIFY2(Unscramble(r.body, &text), qPrintable(r.error));
            found += text.startsWith(QLatin1String("TROUVE;")) ? 1 : 0;
            credit += text == QLatin1String("CREDIT") ? 1 : 0;
        }
        QCOMPARE(found, 5);
        QCOMPARE(credit, 19);
        QCOMPARE(units(service, QStringLiteral("PETIT")), QStringLiteral("COMMANDE;0\r\n"));
    }

    void trialUnitsRefusedForDetails()
    {
        ServiceProcess service;
        START(service);
        const QString num = QStringLiteral("01 23 45 67 89");
        // ESSAI units pay a lookup, never details.
        QVERIFY(lookup(service, num, QStringLiteral("ESSAI"), QStringLiteral("essai")).startsWith(QLatin1String("TROUVE;")));
        QCOMPARE(units(service, QStringLiteral("ESSAI")), QStringLiteral("ESSAI;9\r\n"));
        QCOMPARE(lookup(service, num, QStringLiteral("ESSAI"), QStringLiteral("essai"), QStringLiteral("&plus=1")),
                 QStringLiteral("CREDIT"));
        QCOMPARE(units(service, QStringLiteral("ESSAI")), QStringLiteral("ESSAI;9\r\n"));
        // Offered units come before trial units and do pay details.
        QVERIFY(lookup(service, num, QStringLiteral("OFFERT"), QStringLiteral("offert")).startsWith(QLatin1String("TROUVE;")));
        // The restricted form would have a flag after the activity. The start of an e-mail address
        // in that place shows that the details were delivered.
        QVERIFY(lookup(service, num, QStringLiteral("OFFERT"), QStringLiteral("offert"), QStringLiteral("&plus=1"))
                    .startsWith(QStringLiteral("TROUVE;Pâtisserie Lefèvre;12 rue de la Roquette;75011;Paris;01 23 45 67 89;"
                                               "01 23 45 67 88;Boulangerie, pâtisserie;contact@")));
        // From 25 offered units, one paid the lookup and three the details: 25 - 1 - 3 = 21. The
        // 10 trial units are untouched.
        QCOMPARE(units(service, QStringLiteral("OFFERT")), QStringLiteral("ESSAI;10\r\nGRATUIT;21\r\n"));
    }

    // ---- confirmation -------------------------------------------------------------

    void confirmationFlow_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("mdp");
        QTest::addColumn<QString>("unitsAfter");
        QTest::newRow("ATTENTE") << "ATTENTE" << "attente" << "ESSAI;10\r\n";
        // Each of these characters has a meaning in an address, so the login must be encoded in
        // the requests and again in the link that the page builds. This account gets its ordered
        // units on confirmation, where ATTENTE gets trial units.
        QTest::newRow("login with & + % #") << "A&B+C%#D" << "p&ss+w%rd #1" << "COMMANDE;100\r\n";
    }
    void confirmationFlow()
    {
        QFETCH(QString, login);
        QFETCH(QString, mdp);
        QFETCH(QString, unitsAfter);
        ServiceProcess service;
        START(service);
        QCOMPARE(units(service, login), QStringLiteral("CONFIRMATION\r\n"));
        // Before the confirmation even the right password is answered like an unknown account.
        QCOMPARE(lookup(service, QStringLiteral("01 23 45 67 89"), login, mdp), QStringLiteral("COMPTE"));

        const ServiceReply page = service.get(QStringLiteral("confirmation.asp?login=") + EncCp1252(login));
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.contains("text/html"));
        QString button;
        // Picks the link of the confirmation button from the page itself, so the test follows what
        // the service wrote and not an address of its own. Without such a link the string stays
        // empty and the next check fails.
        for (const QString &link : Links(page.body))
            if (link.startsWith(QLatin1String("confirmation.asp?")))
                button = link;
        QVERIFY2(button.contains(QLatin1String("valider=1")), page.body.constData());
        QCOMPARE(units(service, login), QStringLiteral("CONFIRMATION\r\n")); // showing the page confirms nothing

        // The link is relative, so it is resolved against the address of the page, as a browser
        // does. Following it is what validates the account: the page before it left the status as
        // it was.
        const ServiceReply confirmed = ServiceProcess::Fetch(QUrl(page.url).resolved(QUrl(button)));
        QCOMPARE(confirmed.status, 200);
        QVERIFY(QString::fromUtf8(confirmed.body).contains(QStringLiteral("validé")));
        QCOMPARE(units(service, login), unitsAfter);
        QVERIFY(lookup(service, QStringLiteral("01 23 45 67 89"), login, mdp).startsWith(QLatin1String("TROUVE;")));
    }

    void unknownLoginOnConfirmationPage()
    {
        const ServiceReply page = m_shared.get(QStringLiteral("confirmation.asp?login=PERSONNE&valider=1"));
        QCOMPARE(page.status, 404);
        // The page writes the apostrophe as an entity, so the expected text has it in that form.
        QVERIFY(QString::fromUtf8(page.body).contains(QLatin1String("n&#39;existe pas")));
    }

    // ---- address conventions of the pages -----------------------------------------

    void errProcheButtonAddsOkOk()
    {
        // The button must repeat the query exactly as received, with its %20, and add "&OK=OK" at
        // the end. Decoding and encoding it again could give another spelling, and the comparison
        // would fail.
        const QString query = QStringLiteral("num=01%2023%2045%2067%2080");
        const ServiceReply page = m_shared.get(QStringLiteral("err_proche.asp?") + query);
        QCOMPARE(page.status, 200);
        QVERIFY(QString::fromUtf8(page.body).contains(QLatin1String("01 23 45 67 80")));
        const QStringList links = Links(page.body);
        QVERIFY2(links.contains(QStringLiteral("err_proche.asp?") + query + QStringLiteral("&OK=OK")), qPrintable(links.join(' ')));
        const ServiceReply next = m_shared.get(QStringLiteral("err_proche.asp?") + query + QStringLiteral("&OK=OK"));
        QCOMPARE(next.status, 200);
        // The page reached by the button already has the parameter, and must not offer a link that
        // adds it a second time.
        QVERIFY(!Links(next.body).contains(QStringLiteral("err_proche.asp?") + query + QStringLiteral("&OK=OK&OK=OK")));
    }

    void outcomePages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("compte") << "err_compte_inexistant.asp?num=01%2023%2045%2067%2089" << "Compte inexistant";
        QTest::newRow("epuise proche") << "err_compte_epuise_proche.asp?num=01%2023%2045%2067%2080&login=VIDE&mdp=vide"
                                       << "Compte épuisé - Abonné localisé !";
        QTest::newRow("epuise") << "err_compte_epuise.asp?num=01%2023%2045%2067%2089&login=VIDE&mdp=vide"
                                << "Compte épuisé - Abonné identifié !";
        QTest::newRow("ip") << "err_compte_ip.asp?num=01%2023%2045%2067%2089" << "Erreur d'identification de compte";
        QTest::newRow("portable") << "err_portable_introuvable.asp?num=06%2012%2034%2056%2078" << "Numéro non répertorié";
        QTest::newRow("fixe") << "err_fixe_introuvable.asp?num=08%2099%2000%2000%2000" << "Numéro non répertorié";
    }
    void outcomePages()
    {
        QFETCH(QString, page);
        QFETCH(QString, title);
        const ServiceReply reply = m_shared.get(page);
        QCOMPARE(reply.status, 200);
        const QString html = QString::fromUtf8(reply.body);
        // Qt's toHtmlEscaped() leaves the apostrophe as it is, while the service writes it as
        // &#39;. The title "Erreur d'identification de compte" needs this second step to be found
        // in the page.
        const QString escaped = title.toHtmlEscaped().replace(QLatin1String("'"), QLatin1String("&#39;"));
        QVERIFY2(html.contains(QStringLiteral("<h1>%1</h1>").arg(escaped)), qPrintable(html));
        QVERIFY(!html.contains(QLatin1String("mdp=vide"))); // the password is not copied into the page
    }

    void commandeButtonAddsShowAllopass()
    {
        // The index counts from 1, so 2 is the second of the three records of this number, whose
        // details cost 3 units. The "+" signs stand for spaces and have to come back as "+" in the
        // link, since the query is repeated as it was sent.
        const QString query = QStringLiteral("type=plus&idx=2&num=01+40+00+00+03&login=VIDE&mdp=vide");
        const ServiceReply page = m_shared.get(QStringLiteral("commande.asp?") + query);
        QCOMPARE(page.status, 200);
        const QString html = QString::fromUtf8(page.body);
        QVERIFY2(html.contains(QStringLiteral("Clinique Saint-Éloi - Radiologie")) && html.contains(QStringLiteral("3 unités")),
                 qPrintable(html));
        QVERIFY(Links(page.body).contains(QStringLiteral("commande.asp?") + query + QStringLiteral("&Show=Allopass")));
        QCOMPARE(m_shared.get(QStringLiteral("commande.asp?") + query + QStringLiteral("&Show=Allopass")).status, 200);
    }

    void allopassCodeLeadsToTokenAndRecord()
    {
        ServiceProcess service;
        START(service);
        // The test follows the whole purchase by code: the form, the code accepted with a
        // redirect, the page holding the record, then a lookup by the account that paid. VIDE has
        // no units, so what it gets at the end can come only from the code.
        const QString query = QStringLiteral("type=plus&idx=2&num=01+40+00+00+03&login=VIDE&mdp=vide&Show=Allopass");
        const ServiceReply form = service.get(QStringLiteral("allopass.asp?") + query);
        QCOMPARE(form.status, 200);
        QVERIFY(QString::fromUtf8(form.body).contains(QLatin1String("name=\"code\"")));

        const ServiceReply paid = service.get(QStringLiteral("allopass.asp?") + query + QStringLiteral("&code=123456"));
        QCOMPARE(paid.status, 302);
        const QString location = QString::fromUtf8(paid.location);
        QVERIFY2(location.startsWith(QLatin1String("allopass_ok.asp?DATAS=")), qPrintable(location));
        QByteArray token;
        QVERIFY(DecrypteXorBytes(DatasToken(location).toLatin1(), &token));
        // The token is the type of order, the digits of the number and the index of the record,
        // joined by underscores. It says what was bought: the third field is the 2 of "idx=2".
        QCOMPARE(token, QByteArray("plus_0140000003_2"));

        // The redirect gives a relative address, which is resolved against the page that sent it.
        // The check after it makes sure that it stays on this service.
        const QUrl okUrl = QUrl(service.baseUrl() + QStringLiteral("allopass.asp")).resolved(QUrl(location));
        QVERIFY(okUrl.toString().startsWith(service.baseUrl() + QStringLiteral("allopass_ok.asp")));
        const ServiceReply ok = ServiceProcess::Fetch(okUrl);
        QCOMPARE(ok.status, 200);
        const QString html = QString::fromUtf8(ok.body);
        // The record is hidden in an HTML comment. The opening mark is eight characters long, so
        // the scrambled text starts at at + 8 and runs to the closing mark, which is searched for
        // from there and not from the start of the page.
        const qsizetype at = html.indexOf(QLatin1String("<!--1036"));
        QVERIFY2(at >= 0, qPrintable(html));
        const qsizetype end = html.indexOf(QLatin1String("//-->"), at);
        QVERIFY(end > at);
        QByteArray plain;
        QVERIFY(DecrypteXorBytes(html.mid(at + 8, end - at - 8).toLatin1(), &plain));
        const QStringList f = FromCp1252(plain).split(QLatin1Char(';'));
        // In a lookup reply the former holder is a line of its own. Here it is field 19 of the
        // record, after the 19 fields 0 to 18, with name, street and town on lines of their own
        // inside it.
        QCOMPARE(f.size(), 20); // the full record and its one former holder, merged
        QCOMPARE(f.at(0), QStringLiteral("TROUVE"));
        QCOMPARE(f.at(1), QStringLiteral("Clinique Saint-Éloi - Radiologie"));
        QCOMPARE(f.at(8), QStringLiteral("contact@clinique-saint-eloi.fr"));
        QCOMPARE(f.at(12), QStringLiteral("03/02/2023"));
        QCOMPARE(f.at(19), QStringLiteral("Centre d'imagerie du Bel-Air\r\n40 rue Saint-Éloi\r\n75012 Paris"));

        // The identified account keeps what it paid by code: no units needed for those details now.
        const QStringList detail = lookup(service, QStringLiteral("01 40 00 00 03"), QStringLiteral("VIDE"),
                                          QStringLiteral("vide"), QStringLiteral("&plus=2")).split(kCrLf);
        QVERIFY2(detail.at(0).startsWith(QStringLiteral("TROUVE;Clinique Saint-Éloi - Radiologie;")), qPrintable(detail.join('|')));
        // The details were delivered to an account with 0 units, and the balance is still 0
        // afterwards.
        QCOMPARE(units(service, QStringLiteral("VIDE")), QStringLiteral("COMMANDE;0\r\n"));
    }

    void allopassRefusedCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // This code has the right shape and is refused by the payment. The other rows fail
        // earlier, on the shape, and get the message about the 6 digits.
        QTest::newRow("refused") << "000000" << "Code refusé";
        QTest::newRow("too short") << "123" << "6 chiffres";
        QTest::newRow("letters") << "abcdef" << "6 chiffres";
        QTest::newRow("empty") << "" << "6 chiffres";
    }
    void allopassRefusedCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        const ServiceReply reply = m_shared.get(QStringLiteral("allopass.asp?type=plus&idx=1&num=01+23+45+67+89&login=VIDE&mdp=vide&code=")
                                                + Enc(code));
        QCOMPARE(reply.status, 200);
        // A refusal is shown on the form itself: no redirect, and no record in the page.
        QVERIFY(reply.location.isEmpty());
        const QString html = QString::fromUtf8(reply.body);
        QVERIFY2(html.contains(message), qPrintable(html));
        QVERIFY(!html.contains(QLatin1String("<!--1036")));
    }

    void allopassOkNeedsAPayment()
    {
        // Anyone can scramble a token; without the payment's reference nothing is given away.
        const QString token = QString::fromLatin1(CrypteXorBytes("plus_0123456789_1", -1));
        // Two cases must end the same way: no reference at all, and one that belongs to no
        // payment. The token is well formed in both, so the refusal comes from the reference.
        for (const QString &query : {QStringLiteral("DATAS=") + token, QStringLiteral("DATAS=") + token + QStringLiteral("&ref=0123abcd")}) {
            const ServiceReply reply = m_shared.get(QStringLiteral("allopass_ok.asp?") + query);
            QCOMPARE(reply.status, 404);
            QVERIFY(!reply.body.contains("<!--1036"));
        }
    }

    void batchFormAddresses()
    {
        const ServiceReply page = m_shared.get(QStringLiteral("traitement_auto.asp"));
        QCOMPARE(page.status, 200);
        QVERIFY(QString::fromUtf8(page.body).contains(QStringLiteral("1 unité par numéro")));
        const QStringList links = Links(page.body);
        QVERIFY(links.contains(QStringLiteral("traitement_auto.asp?OK=OK")));
        QVERIFY(links.contains(QStringLiteral("traitement_auto.asp?OK=OK&first=1")));
        QCOMPARE(m_shared.get(QStringLiteral("traitement_auto.asp?OK=OK&first=1")).status, 200);
    }

    // ---- e-mail and print ---------------------------------------------------------

    void envoyerMail_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("location");
        QTest::newRow("valid") << "jean.dupont@exemple.fr" << "envoyer_mail.asp?OK=OK";
        // Each address refused here breaks one rule: an at sign, a dot in the domain, no space,
        // not empty. The rows end in the redirect to "KO=KO", so an error is a page to go to, like
        // a success.
        QTest::newRow("no at sign") << "pas-une-adresse" << "envoyer_mail.asp?KO=KO";
        QTest::newRow("no domain dot") << "jean@exemple" << "envoyer_mail.asp?KO=KO";
        QTest::newRow("space inside") << "jean dupont@exemple.fr" << "envoyer_mail.asp?KO=KO";
        QTest::newRow("empty") << "" << "envoyer_mail.asp?KO=KO";
    }
    void envoyerMail()
    {
        QFETCH(QString, recipient);
        QFETCH(QString, location);
        const QString record = QStringLiteral(
            "TROUVE;Ricard & Fils;Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds;13011;Marseille;"
            "04 91 23 45 67;04 91 23 45 60;Transports routiers de marchandises;1;1;1;1;1;1;1;1;1;2;0");
        const QString query = QStringLiteral("envoyer_mail.asp?login=DEMO&resultat=") + Enc(record);
        const ServiceReply form = m_shared.get(query);
        QCOMPARE(form.status, 200);
        // The form carries the record on in an attribute, so "<br />", the ampersand and any quote
        // must be escaped there. Otherwise the value would be cut short and the mail would hold
        // part of the record.
        QVERIFY(QString::fromUtf8(form.body).contains(QStringLiteral("value=\"%1\"").arg(record.toHtmlEscaped())));

        // Sending is the same address with the recipient added. The reply is a redirect in both
        // cases, and the page it leads to is then fetched to show that it exists.
        const ServiceReply sent = m_shared.get(query + QStringLiteral("&email=") + Enc(recipient));
        QCOMPARE(sent.status, 302);
        QCOMPARE(QString::fromUtf8(sent.location), location);
        QCOMPARE(m_shared.get(location).status, 200);

        // The outbox page lists what was really stored, which the redirect alone does not prove.
        // The shared service keeps the mails of earlier rows, so each row looks for its own
        // recipient.
        const QString outbox = QString::fromUtf8(m_shared.get(QStringLiteral("boite_envoi.asp")).body);
        if (location.endsWith(QLatin1String("OK=OK"))) {
            QVERIFY(outbox.contains(recipient.toHtmlEscaped()));
            QVERIFY(outbox.contains(QLatin1String("Ricard &amp; Fils")));
            QVERIFY(outbox.contains(QLatin1String("3 bis #2 avenue des Paluds")));
        } else if (!recipient.isEmpty()) {
            // An empty recipient is left out because every text contains the empty string, and the
            // check would fail for no reason.
            QVERIFY(!outbox.contains(recipient.toHtmlEscaped()));
        }
    }

    void envoyerMailWithoutRecord()
    {
        const ServiceReply reply = m_shared.get(QStringLiteral("envoyer_mail.asp?login=DEMO"));
        QCOMPARE(reply.status, 400);
        QVERIFY(QString::fromUtf8(reply.body).contains(QStringLiteral("Aucun résultat à envoyer")));
    }

    void printPage()
    {
        // The same value as ImpressionDatas() builds: digits, position from 1 and S for the
        // restricted form. With S the page shows the name and address but not the e-mail.
        const QString token = QString::fromLatin1(CrypteXorBytes(ToCp1252(QStringLiteral("0123456789_1_S")), -1));
        const ServiceReply reply = m_shared.get(QStringLiteral("print.asp?DATAS=") + token);
        QCOMPARE(reply.status, 200);
        const QString html = QString::fromUtf8(reply.body);
        QVERIFY(html.contains(QStringLiteral("Pâtisserie Lefèvre")));
        QVERIFY(html.contains(QLatin1String("12 rue de la Roquette")));
        QVERIFY(html.contains(QLatin1String("01 23 45 67 89")));
        QVERIFY(html.contains(QLatin1String("window.print()")));
        QVERIFY(!html.contains(QLatin1String("contact@patisserie-lefevre.fr")));
    }

    void printDetailsOnlyForTheBuyer()
    {
        ServiceProcess service;
        START(service);
        // P asks for the full form. The token says nothing of who is asking, so the same one is
        // used before and after the purchase and the reply must differ.
        const QString token = QString::fromLatin1(CrypteXorBytes("0123456789_1_P", -1));
        QString html = QString::fromUtf8(service.get(QStringLiteral("print.asp?DATAS=") + token).body);
        QVERIFY(!html.contains(QLatin1String("contact@patisserie-lefevre.fr")));
        // The page may write the apostrophe as it is or as an entity, and both are accepted.
        QVERIFY(html.contains(QLatin1String("ne s'impriment que")) || html.contains(QLatin1String("ne s&#39;impriment que")));
        // BUREAU (IP mode, this address) buys the details, then prints them.
        QVERIFY(lookup(service, QStringLiteral("01 23 45 67 89"), QString(), QString(), QStringLiteral("&plus=1"))
                    .contains(QLatin1String("contact@patisserie-lefevre.fr")));
        // The print address has no login, so the buyer is recognised by the address the request
        // comes from. That is why the details are bought in IP mode.
        html = QString::fromUtf8(service.get(QStringLiteral("print.asp?DATAS=") + token).body);
        QVERIFY(html.contains(QLatin1String("contact@patisserie-lefevre.fr")));
        QVERIFY(html.contains(QLatin1String("DURAND Michel")));
    }

    void printRejectsBadTokens_data()
    {
        QTest::addColumn<QString>("datas");
        // Turns a readable value into a token that unscrambles correctly, so that the rows using
        // it are refused for their content and not for their coding.
        auto scrambled = [](const char *plain) { return QString::fromLatin1(CrypteXorBytes(plain, -1)); };
        QTest::newRow("missing") << QString();
        QTest::newRow("three digits") << "123";
        QTest::newRow("letters") << "abcdef";
        QTest::newRow("plain value") << "0123456789_1_S";
        QTest::newRow("unknown kind") << scrambled("0123456789_1_X");
        // Positions count from 1, so 0 names no record.
        QTest::newRow("position 0") << scrambled("0123456789_0_S");
        QTest::newRow("five digits") << scrambled("01234_1_S");
        QTest::newRow("two parts") << scrambled("0123456789_1");
        // The number must come as bare digits, the way the client builds the token. With its
        // spaces it is refused, although the number itself is listed.
        QTest::newRow("spaces kept") << scrambled("01 23 45 67 89_1_S");
    }
    void printRejectsBadTokens()
    {
        QFETCH(QString, datas);
        const ServiceReply reply = m_shared.get(QStringLiteral("print.asp?DATAS=") + datas);
        QCOMPARE(reply.status, 400);
        QVERIFY(QString::fromUtf8(reply.body).contains(QLatin1String("Le lien d'impression est invalide"))
                || QString::fromUtf8(reply.body).contains(QLatin1String("Le lien d&#39;impression est invalide")));
    }

    // ---- escaping, maps, query values ---------------------------------------------

    void htmlEscaping_data()
    {
        QTest::addColumn<QString>("path");
        const QString record = QStringLiteral("TROUVE;<script>alert(1)</script>;1 rue;75001;Paris;01 99 99 99 99;;;1;1;1;1;1;1;1;1;1;1;0");
        // This number is listed under a name that contains a script element. Here and in the next
        // two rows the text can come from the database, while the later rows bring it in through
        // the address.
        QTest::newRow("print") << QStringLiteral("print.asp?DATAS=") + QString::fromLatin1(CrypteXorBytes("0199999999_1_S", -1));
        QTest::newRow("order") << QStringLiteral("commande.asp?type=plus&idx=1&num=01+99+99+99+99&login=VIDE&mdp=vide");
        QTest::newRow("code form") << QStringLiteral("allopass.asp?type=plus&idx=1&num=01+99+99+99+99&login=%3Cscript%3Ealert(1)%3C/script%3E");
        QTest::newRow("mail form") << QStringLiteral("envoyer_mail.asp?login=X&resultat=") + Enc(record);
        QTest::newRow("map") << QStringLiteral("gm.asp?ResultNum=1&adresse=") + Enc(QStringLiteral("<script>alert(1)</script>,75001 <script>alert(1)</script>,France"));
        QTest::newRow("street view") << QStringLiteral("sv.asp?adresse=") + Enc(QStringLiteral("1 <script>alert(1)</script>,75001 Paris,France"));
        QTest::newRow("about") << QStringLiteral("apropos.asp?v=%3Cscript%3Ealert(1)%3C/script%3E");
        QTest::newRow("missing page") << QStringLiteral("%3Cscript%3Ealert(1)%3C/script%3E.asp");
        QTest::newRow("sign-up") << QStringLiteral("site/pro/inscription.asp?login=%3Cscript%3Ealert(1)%3C/script%3E&mdp=x&email=y");
    }
    void htmlEscaping()
    {
        QFETCH(QString, path);
        const ServiceReply reply = m_shared.get(path);
        // Error pages are included: the missing page repeats the path asked for and the refused
        // sign-up its login, so they need the same escaping as the others.
        QVERIFY2(reply.status == 200 || reply.status == 400 || reply.status == 404, qPrintable(reply.error));
        const QString html = QString::fromUtf8(reply.body);
        // Both checks are needed. The first would pass on a page that dropped the text, the second
        // on a page that wrote it twice, once unescaped. The first also means that these pages can
        // have no script element of their own.
        QVERIFY2(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive), qPrintable(html));
        QVERIFY2(html.contains(QLatin1String("&lt;script&gt;alert(1)&lt;/script&gt;")), qPrintable(html));
    }

    void lookupReplyKeepsTheRawName()
    {
        // The record block is text for the client, not HTML: the name comes as it is.
        const QString reply = lookup(m_shared, QStringLiteral("01 99 99 99 99"), QStringLiteral("DEMO"), QStringLiteral("demo"));
        QVERIFY2(reply.startsWith(QLatin1String("TROUVE;<script>alert(1)</script>;")), qPrintable(reply));
    }

    void mapAndStreetView()
    {
        // The address has three parts separated by commas: the street, the postcode with the town,
        // and the country. It combines a line break, an ampersand and a "#", which would cut the
        // value short if it were not encoded.
        const QString address = QStringLiteral("Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds,13011 Marseille,France");
        const ServiceReply map = m_shared.get(QStringLiteral("gm.asp?ResultNum=2&adresse=") + Enc(address));
        QCOMPARE(map.status, 200);
        QString html = QString::fromUtf8(map.body);
        QVERIFY(html.contains(QLatin1String("<svg")));
        QVERIFY(html.contains(QLatin1String("Zone Artisanale &amp; Commerciale")));
        QVERIFY(html.contains(QLatin1String("3 bis #2 avenue des Paluds")));
        QVERIFY(html.contains(QLatin1String(">2</text>"))); // the marker shows ResultNum
        QVERIFY(html.contains(QLatin1String(">Marseille</text>")));
        QVERIFY(!html.contains(QStringLiteral("non localisée")));
        // The log shows the value whole, as the page received it.
        QVERIFY(m_shared.waitForLog(QStringLiteral("adresse=") + address));

        const ServiceReply street = m_shared.get(QStringLiteral("sv.asp?adresse=") + Enc(address));
        QCOMPARE(street.status, 200);
        html = QString::fromUtf8(street.body);
        // Street view puts the house number on a plate and the rest on the street sign: "3 bis #2
        // avenue des Paluds" is split into "3 bis" and "#2 avenue des Paluds".
        QVERIFY(html.contains(QLatin1String(">#2 avenue des Paluds</text>")));
        QVERIFY(html.contains(QLatin1String(">3 bis</text>")));

        // A postcode that cannot be placed is not an error of the request: the map page is still
        // sent, with a note that the address was not located.
        const ServiceReply unknown = m_shared.get(QStringLiteral("gm.asp?ResultNum=1&adresse=") + Enc(QStringLiteral("1 rue X,99999 Nulle-Part,France")));
        QCOMPARE(unknown.status, 200);
        QVERIFY(QString::fromUtf8(unknown.body).contains(QStringLiteral("non localisée")));
        for (const QString &page : {QStringLiteral("accueil_gm.asp"), QStringLiteral("accueil_sv.asp")}) {
            const ServiceReply home = m_shared.get(page);
            QCOMPARE(home.status, 200);
            QVERIFY(home.body.contains("<svg"));
        }
    }

    void queryValueCharsets_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::newRow("UTF-8, as the map pages and browsers send it") << "%C3%89glise%20%26%20C%2B%20Conseil%20100%25";
        // The lone byte C9 followed by a "g" is not valid UTF-8, which shows that the value is in
        // the other character set. The space is a "+" here and %20 above, while a real plus sign
        // is %2B in both, and the two rows must end in the same text.
        QTest::newRow("Windows-1252, as EncodeURL sends it") << "%C9glise+%26+C%2B+Conseil+100%25";
    }
    void queryValueCharsets()
    {
        QFETCH(QString, encoded);
        const ServiceReply reply = m_shared.get(QStringLiteral("apropos.asp?v=") + encoded);
        QCOMPARE(reply.status, 200);
        QVERIFY2(QString::fromUtf8(reply.body).contains(QStringLiteral("<b>Église &amp; C+ Conseil 100%</b>")), reply.body.constData());
        QVERIFY(m_shared.waitForLog(QStringLiteral("/apropos.asp?v=Église & C+ Conseil 100%")));
    }

    // ---- the request log and the options ------------------------------------------

    void passwordMaskedInLog()
    {
        // The percent sign followed by two letters is not a valid escape, so it shows whether the
        // password is handled as encoded or as decoded text. The password is wrong on purpose:
        // refused attempts are logged too.
        const QString secret = QStringLiteral("Sup3rS3cret%Zz");
        lookup(m_shared, QStringLiteral("01 23 45 67 89"), QStringLiteral("DEMO"), secret);
        // The parameter is written "Mdp" here and "mdp" in a lookup. Both must be masked, and the
        // name stays in the log as it was sent.
        m_shared.get(QStringLiteral("site/pro/espacepro.asp?login=DEMO&Mdp=") + Enc(secret));
        QVERIFY(m_shared.waitForLog(QStringLiteral("/site/pro/espacepro.asp?login=DEMO&Mdp=***")));
        const QString log = m_shared.requestLog();
        QVERIFY(log.contains(QLatin1String("&login=DEMO&mdp=*** -> 200")));
        QVERIFY(!log.contains(secret));
        // Encoding changes the "%" of the password, so a log holding the encoded form would pass
        // the check above. This part has letters and digits only and reads the same in both forms.
        QVERIFY(!log.contains(QLatin1String("Sup3rS3cret")));
    }

    void paymentSecretsMaskedInLog()
    {
        // The code pays, the reference fetches what was paid: neither may be read back from the log.
        ServiceProcess service({QStringLiteral("--db"), QStringLiteral(":memory:")});
        START(service);
        const QString order = QStringLiteral("allopass.asp?type=plus&idx=1&num=01+23+45+67+89&login=VIDE&mdp=vide&Show=Allopass");
        // A refused code is logged like an accepted one and must be masked as well, hence both
        // requests, with replies 200 and 302.
        QCOMPARE(service.get(order + QStringLiteral("&code=000000")).status, 200);
        const ServiceReply paid = service.get(order + QStringLiteral("&code=123456"));
        QCOMPARE(paid.status, 302);
        const QString location = QString::fromUtf8(paid.location);
        const QString ref = QUrlQuery(QUrl(location).query()).queryItemValue(QStringLiteral("ref"));
        // The length is checked first so that the search in the log means something: a very short
        // reference could turn up there by chance, and an empty one would be found in any text.
        QVERIFY2(ref.size() >= 16, qPrintable(location));
        QCOMPARE(service.get(location).status, 200);
        // The log comes from another process and may arrive after the reply, so the last request
        // is waited for before the whole log is read.
        QVERIFY(service.waitForLog(QStringLiteral("/allopass_ok.asp?")));
        const QString log = service.requestLog();
        QVERIFY2(log.contains(QLatin1String("&Show=Allopass&code=*** -> 200")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("&Show=Allopass&code=*** -> 302")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("&ref=*** -> 200")), qPrintable(log));
        QVERIFY(!log.contains(QLatin1String("code=000000")));
        QVERIFY(!log.contains(QLatin1String("code=123456")));
        QVERIFY(!log.contains(ref));
    }

    void requestPathEscapedInLog_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("logged");
        // Decoded, this path would end the log line and add a second one that looks like a real
        // request. The expected text has the line ends as the two visible signs "\r" and "\n", all
        // on one line.
        QTest::newRow("CR LF forging a line") << "%0D%0A00:00:00.000%20127.0.0.1%20GET%20/faux.asp%20-%3E%20200%20(0%20ms)%0D%0A"
                                              << "\\r\\n00:00:00.000 127.0.0.1 GET /faux.asp -> 200 (0 ms)\\r\\n";
        QTest::newRow("terminal escape") << "%1B%5B2J%1B%5D0;titre%07" << "\\x1b[2J\\x1b]0;titre\\x07";
        // The two bytes C2 9B decode to the single character U+009B, written with two hex digits.
        // Characters above U+00FF, as in the next two rows, take the form with "u" and four
        // digits.
        QTest::newRow("C1 control") << "%C2%9B31m" << "\\x9b31m";
        QTest::newRow("line separator") << "%E2%80%A8" << "\\u2028";
        QTest::newRow("direction override") << "%E2%80%AEpsa.xe" << "\\u202epsa.xe";
    }
    void requestPathEscapedInLog()
    {
        QFETCH(QString, encoded);
        QFETCH(QString, logged);
        // The name of the row goes into the path, with hyphens for spaces, so each row finds its
        // own line in the shared log.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        // With both values given to one arg() call they are put in together, in a single pass, so
        // the percent signs of the encoded text are not taken for place markers.
        const ServiceReply reply = m_shared.get(QStringLiteral("journal-%1-%2.asp?v=%2").arg(tag, encoded));
        QCOMPARE(reply.status, 404);
        // The path, decoded by the server, is escaped as the query values are, on the request's one line.
        QVERIFY2(m_shared.waitForLog(QStringLiteral("GET /journal-%1-%2.asp?v=%2 -> 404").arg(tag, logged)),
                 qPrintable(m_shared.requestLog()));
        // A forged line would start with this time. Looking at the start of each line finds it
        // even if the escaped text is also present elsewhere.
        for (const QString &line : m_shared.requestLog().split(QLatin1Char('\n')))
            QVERIFY2(!line.startsWith(QLatin1String("00:00:00.000")), qPrintable(line));
    }

    void longPassword()
    {
        // LONG's password is 120 characters: nothing cuts it.
        const QString password = QStringLiteral("motdepasse").repeated(12);
        QCOMPARE(password.size(), 120);
        QVERIFY(lookup(m_shared, QStringLiteral("01 23 45 67 89"), QStringLiteral("LONG"), password).startsWith(QLatin1String("TROUVE;")));
        // One character less is refused, so the 120th still counts in the comparison.
        QCOMPARE(lookup(m_shared, QStringLiteral("01 23 45 67 89"), QStringLiteral("LONG"), password.left(119)), QStringLiteral("COMPTE"));
    }

    // ---- passwords ------------------------------------------------------------------

    void demoPasswords_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::newRow("DEMO") << "DEMO" << "demo";
        QTest::newRow("VIDE") << "VIDE" << "vide";
        QTest::newRow("ESSAI") << "ESSAI" << "essai";
        QTest::newRow("ATTENTE") << "ATTENTE" << "attente";
        QTest::newRow("ABO") << "ABO" << "abo";
        QTest::newRow("PETIT") << "PETIT" << "petit";
        QTest::newRow("OFFERT") << "OFFERT" << "offert";
        QTest::newRow("LONG") << "LONG" << QStringLiteral("motdepasse").repeated(12);
        QTest::newRow("A&B+C%#D") << "A&B+C%#D" << "p&ss+w%rd #1";
    }
    void demoPasswords()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        // Each demo account takes the password the README gives it, and only that one.
        const QString space = QStringLiteral("site/pro/espacepro.asp?login=") + Enc(login) + QStringLiteral("&mdp=");
        QCOMPARE(m_shared.get(space + Enc(password)).status, 200);
        QCOMPARE(m_shared.get(space + Enc(password + QLatin1Char('x'))).status, 403);
        // Stored slow: PBKDF2-HMAC-SHA256, 600,000 rounds at least, never the older single SHA-256.
        Database db(m_shared.dbPath());
        const PasswordRow stored = StoredPassword(db, login);
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        QVERIFY2(stored.iterations >= 600000, qPrintable(QString::number(stored.iterations)));
        QCOMPARE(stored.salt.size(), 16);
        // A single SHA-256 is 32 bytes long too, so this size does not rule out the older form.
        // The comparison with the older hash does.
        QCOMPARE(stored.hash.size(), 32);
        QVERIFY(stored.hash != OlderPasswordHash(stored.salt, password));
    }

    void newAccountPasswordIsSlowHash()
    {
        ServiceProcess service;
        START(service);
        // Two accounts with the same password, "sésame", given in UTF-8. They serve to compare the
        // stored salts and hashes further down.
        QCOMPARE(service.get(QStringLiteral("site/pro/inscription.asp?login=Nouveau&mdp=s%C3%A9same&email=a%40b.fr")).status, 200);
        QCOMPARE(service.get(QStringLiteral("site/pro/inscription.asp?login=Autre&mdp=s%C3%A9same&email=a%40b.fr")).status, 200);
        Database db(service.dbPath());
        // The account was created as "Nouveau" and is read back as "NOUVEAU": logins are stored in
        // upper case.
        const PasswordRow stored = StoredPassword(db, QStringLiteral("NOUVEAU"));
        QCOMPARE(stored.salt.size(), 16);
        QVERIFY(stored.iterations >= 600000);
        // PBKDF2-HMAC-SHA256 of the UTF-8 text, with the stored salt and rounds.
        QCOMPARE(stored.hash, QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QStringLiteral("sésame").toUtf8(),
                                                                 stored.salt, int(stored.iterations), 32));
        // Each account its own salt: the same password gives another record.
        const PasswordRow other = StoredPassword(db, QStringLiteral("AUTRE"));
        QVERIFY(other.salt != stored.salt);
        QVERIFY(other.hash != stored.hash);
    }

    void olderPasswordFormRewrittenAtLogin()
    {
        // The first start only creates the database. The service is then stopped so that the table
        // can be changed, and the connection used for this is closed at the end of the block,
        // before the second start.
        ServiceProcess service;
        START(service);
        service.stop();
        {
            // The database as an earlier version left it: no rounds column, one salted SHA-256.
            Database db(service.dbPath());
            QVERIFY2(db.exec("ALTER TABLE accounts DROP COLUMN iterations"), qPrintable(db.error()));
            for (const auto &[login, password] : {std::pair{"DEMO", "demo"}, std::pair{"VIDE", "vide"}}) {
                // A fixed salt shared by the two accounts. The test can then see that a rewritten
                // password gets a new one.
                const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
                QVERIFY2(db.exec("UPDATE accounts SET salt=?, hash=? WHERE login=?",
                                 {salt, OlderPasswordHash(salt, QString::fromLatin1(password)), QString::fromLatin1(login)}),
                         qPrintable(db.error()));
            }
        }
        START(service);
        const QString num = QStringLiteral("01 23 45 67 89");
        Database db(service.dbPath());
        const PasswordRow older = StoredPassword(db, QStringLiteral("DEMO"));
        // The second start has put the column back, with 0 for the accounts that were there: 0
        // rounds marks the older form.
        QCOMPARE(older.iterations, 0);
        // A wrong password is refused and rewrites nothing.
        QCOMPARE(lookup(service, num, QStringLiteral("DEMO"), QStringLiteral("Demo")), QStringLiteral("COMPTE"));
        // A refused attempt must leave the row alone. If it were rewritten then, the wrong
        // password would become the account's password.
        QCOMPARE(StoredPassword(db, QStringLiteral("DEMO")).hash, older.hash);
        // The good one is accepted in the older form, which is then replaced.
        QVERIFY(lookup(service, num, QStringLiteral("DEMO"), QStringLiteral("demo")).startsWith(QLatin1String("TROUVE;")));
        // The plain password is known to the service only during a login, so that is the moment
        // when the newer hash can be computed. The salt is renewed with it.
        const PasswordRow upgraded = StoredPassword(db, QStringLiteral("DEMO"));
        QVERIFY2(upgraded.iterations >= 600000, qPrintable(QString::number(upgraded.iterations)));
        QVERIFY(upgraded.salt != older.salt);
        QCOMPARE(upgraded.hash.size(), 32);
        QVERIFY(upgraded.hash != OlderPasswordHash(upgraded.salt, QStringLiteral("demo")));
        // An account that has not logged in keeps its older form.
        QCOMPARE(StoredPassword(db, QStringLiteral("VIDE")).iterations, 0);
        QCOMPARE(lookup(service, num, QStringLiteral("DEMO"), QStringLiteral("Demo")), QStringLiteral("COMPTE"));

        // What was stored is enough by itself, after a restart.
        service.stop();
        START(service);
        QVERIFY(lookup(service, num, QStringLiteral("DEMO"), QStringLiteral("demo")).startsWith(QLatin1String("TROUVE;")));
        QCOMPARE(lookup(service, num, QStringLiteral("DEMO"), QStringLiteral("demo ")), QStringLiteral("COMPTE"));
        // "CREDIT" and not "COMPTE": the password was accepted in its older form, and the lookup
        // stopped at the empty balance of VIDE.
        QCOMPARE(lookup(service, num, QStringLiteral("VIDE"), QStringLiteral("vide")), QStringLiteral("CREDIT"));
    }

    void plainOption()
    {
        ServiceProcess service({QStringLiteral("--plain")});
        START(service);
        const ServiceReply reply = service.get(LookupPath(QStringLiteral("01 23 45 67 89"), QStringLiteral("DEMO"), QStringLiteral("demo")));
        QCOMPARE(reply.status, 200);
        // The accented letters are single Windows-1252 bytes, written as hex escapes. Such an
        // escape goes on for as long as hex digits follow, so it works here because the next
        // letters are "t" and "v".
        QVERIFY(reply.body.startsWith("TROUVE;P\xE2tisserie Lef\xE8vre;"));
        QCOMPARE(service.get(LookupPath(QStringLiteral("06 12 34 56 78"), QStringLiteral("DEMO"), QStringLiteral("demo"))).body,
                 QByteArray("NONE"));
        // Without --plain the same reply is in the three-digit form, with a fresh key each time.
        const QByteArray a = m_shared.get(LookupPath(QStringLiteral("06 12 34 56 78"), QStringLiteral("DEMO"), QStringLiteral("demo"))).body;
        // Each scrambled byte takes three digits, so the length is a multiple of three and nothing
        // but digits may appear.
        QVERIFY(!a.isEmpty() && a.size() % 3 == 0);
        for (const char c : a)
            QVERIFY(c >= '0' && c <= '9');
    }

    void latencyOption()
    {
        ServiceProcess service({QStringLiteral("--latency-ms"), QStringLiteral("150"), QStringLiteral("--db"), QStringLiteral(":memory:")});
        START(service);
        QCOMPARE(lookup(service, QStringLiteral("06 12 34 56 78"), QStringLiteral("DEMO"), QStringLiteral("demo")), QStringLiteral("NONE"));
        QCOMPARE(service.get(QStringLiteral("version.htm")).body, QByteArray("3.00.0006"));
    }

    void bannerAndVersionPages()
    {
        const ServiceReply banner = m_shared.get(QStringLiteral("textes.htm"));
        QCOMPARE(banner.status, 200);
        QVERIFY(banner.contentType.contains("windows-1252"));
        const QString text = FromCp1252(banner.body);
        QVERIFY(text.endsWith(kCrLf));
        const QStringList lines = text.split(kCrLf);
        // Three banner lines, each closed by its line end, and the empty element after the last
        // one.
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines.at(i).startsWith(QStringLiteral("topligne%1=").arg(i + 1)), qPrintable(lines.at(i)));
        QVERIFY(banner.body.contains("Service de d\xE9monstration")); // one byte per accented letter

        ServiceProcess newer({QStringLiteral("--version-page"), QStringLiteral("3.00.0007"), QStringLiteral("--db"), QStringLiteral(":memory:")});
        START(newer);
        QCOMPARE(newer.get(QStringLiteral("version.htm")).body, QByteArray("3.00.0007"));
        // The option changes the page of the service started with it. The shared one, started
        // without it, still gives its default.
        QCOMPARE(m_shared.get(QStringLiteral("version.htm")).body, QByteArray("3.00.0006"));
    }

    void badParametersGiveFrenchPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("lookup without number") << "ResultatBox.asp?login=DEMO&mdp=demo" << 400 << "Numéro invalide";
        QTest::newRow("lookup with 5 digits") << "ResultatBox.asp?num=12345&login=DEMO&mdp=demo" << 400 << "Numéro invalide";
        QTest::newRow("lookup with letters") << "ResultatBox.asp?num=01%2023%20AB&login=DEMO&mdp=demo" << 400 << "Numéro invalide";
        QTest::newRow("error page without number") << "err_proche.asp" << 400 << "Numéro manquant";
        QTest::newRow("unknown error page") << "err_inconnue.asp?num=01%2023%2045%2067%2089" << 404 << "Page introuvable";
        QTest::newRow("order without anything") << "commande.asp" << 400 << "Type de commande inconnu";
        QTest::newRow("order with a bad idx") << "commande.asp?type=plus&idx=zero&num=01+23+45+67+89" << 400 << "incomplète";
        QTest::newRow("order of an unlisted number") << "commande.asp?type=plus&idx=1&num=06+12+34+56+78" << 404 << "Aucun abonné";
        QTest::newRow("code page without number") << "allopass.asp?type=plus&idx=1" << 400 << "incomplète";
        // A token that cannot be unscrambled and, in the next row, one that can but names an
        // unknown type of order get the same answer.
        QTest::newRow("payment page unreadable") << "allopass_ok.asp?DATAS=zzz" << 400 << "illisible";
        QTest::newRow("payment page of another kind") << "allopass_ok.asp?DATAS=" + QString::fromLatin1(CrypteXorBytes("autre_1_1", -1)) << 400 << "illisible";
        QTest::newRow("print without token") << "print.asp" << 400 << "invalide";
        QTest::newRow("confirmation without login") << "confirmation.asp" << 400 << "Aucun identifiant";
        QTest::newRow("missing page") << "nexistepas.asp" << 404 << "Page introuvable";
        // The map pages are shown inside the client's window, so a missing address gives an
        // ordinary page with a message, status 200, and not an error.
        QTest::newRow("map without address") << "gm.asp?ResultNum=x" << 200 << "Aucune adresse";
        QTest::newRow("street view without address") << "sv.asp" << 200 << "Aucune adresse";
        // The expected text stops just before an apostrophe, so it does not depend on how the page
        // writes that sign.
        QTest::newRow("sign-up with a bad e-mail") << "site/pro/inscription.asp?login=NOUVEAU&mdp=secret&email=x" << 400 << "e-mail n";
        QTest::newRow("account space, wrong password") << "site/pro/espacepro.asp?login=DEMO&mdp=faux" << 403 << "incorrect";
    }
    void badParametersGiveFrenchPages()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, text);
        const ServiceReply reply = m_shared.get(path);
        QCOMPARE(reply.status, status);
        // The pages do not all use the same character set, so the message is looked for in both
        // decodings. Either one is enough.
        QVERIFY2(QString::fromUtf8(reply.body).contains(text) || FromCp1252(reply.body).contains(text), reply.body.constData());
        QVERIFY(m_shared.isRunning());
    }

    void onlyGetIsAnswered()
    {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(m_shared.baseUrl() + QStringLiteral("verifuser.asp?Login=DEMO")));
        // The reply is declared after the manager and so is destroyed before it. The other way
        // round, the manager would delete its reply first and the pointer would delete it again.
        std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray("Login=DEMO")));
        // The spy can be set up after the request is sent, because the finished signal is emitted
        // only once the event loop runs, in wait().
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
        QVERIFY(QString::fromUtf8(reply->readAll()).contains(QStringLiteral("requêtes GET")));
        QVERIFY(m_shared.waitForLog(QStringLiteral("POST /verifuser.asp?Login=DEMO -> 405")));
    }

    // ---- public site --------------------------------------------------------------

    void sitePages()
    {
        for (const QString &page : {QStringLiteral("site/"), QStringLiteral("site/pro/inscription.asp"),
                                    QStringLiteral("site/pro/espacepro.asp"), QStringLiteral("site/pro/commande.asp")}) {
            const ServiceReply reply = m_shared.get(page);
            QCOMPARE(reply.status, 200);
            QVERIFY(reply.contentType.contains("text/html"));
        }
        const QString space = QString::fromUtf8(m_shared.get(QStringLiteral("site/pro/espacepro.asp?login=DEMO&mdp=demo")).body);
        QVERIFY(space.contains(QLatin1String("31/12/2027")));
    }

    void signUpThenConfirm()
    {
        ServiceProcess service({QStringLiteral("--db"), QStringLiteral(":memory:")});
        START(service);
        const ServiceReply created = service.get(QStringLiteral("site/pro/inscription.asp?login=Dupont%20%26%20Cie&mdp=s%C3%A9same&email=contact%40dupont.fr"));
        QCOMPARE(created.status, 200);
        QCOMPARE(units(service, QStringLiteral("DUPONT & CIE")), QStringLiteral("CONFIRMATION\r\n"));
        // The login differs only in case from the one just created, so it is taken: the sign-up is
        // refused with 400, and the first account keeps its password.
        QCOMPARE(service.get(QStringLiteral("site/pro/inscription.asp?login=dupont%20%26%20cie&mdp=autre&email=a%40b.fr")).status, 400);
        QCOMPARE(service.get(QStringLiteral("confirmation.asp?login=DUPONT%20%26%20CIE&valider=1")).status, 200);
        QCOMPARE(units(service, QStringLiteral("DUPONT & CIE")), QStringLiteral("ESSAI;10\r\n"));
        // The password typed in the browser (UTF-8) is the one the client sends (Windows-1252).
        QVERIFY(lookup(service, QStringLiteral("36 15"), QStringLiteral("DUPONT & CIE"), QStringLiteral("sésame")).startsWith(QLatin1String("TROUVE;")));
    }

    // ---- database and load --------------------------------------------------------

    void failedWritesAnswerErrors_data()
    {
        QTest::addColumn<QString>("failing");   // the statement refused: "INSERT ON outbox"
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("checkPath"); // afterwards, a page that shows nothing was kept
        QTest::addColumn<QString>("checkBody");
        // Only the start of the page is compared, so the subscription line of DEMO may follow.
        const QString demoUnits = QStringLiteral("COMMANDE;5000\r\n");
        const QString record = QStringLiteral("TROUVE;Ricard & Fils;1 rue;13011;Marseille;04 91 23 45 67;;;1;1;1;1;1;1;1;1;1;2;0");
        // Without a login, the payment is just recorded as an order. With VIDE's login, added in
        // the last row, the details must also be kept for the account, which is a second write
        // that can fail.
        const QString code = QStringLiteral("allopass.asp?type=plus&idx=1&num=01+23+45+67+89&Show=Allopass&code=123456");
        QTest::newRow("units of a lookup") << "UPDATE ON units" << LookupPath(QStringLiteral("01 23 45 67 89"), QStringLiteral("DEMO"), QStringLiteral("demo"))
                                           << 500 << "verifuser.asp?Login=DEMO" << demoUnits;
        // The purchase cannot be stored, and the 5000 units must still be there: the charge and
        // the purchase are kept together or not at all.
        QTest::newRow("details bought") << "INSERT ON purchases"
                                        << LookupPath(QStringLiteral("04 91 23 45 67"), QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("&plus=1"))
                                        << 500 << "verifuser.asp?Login=DEMO" << demoUnits;
        QTest::newRow("account confirmed") << "UPDATE ON accounts" << "confirmation.asp?login=ATTENTE&valider=1"
                                           << 500 << "verifuser.asp?Login=ATTENTE" << "CONFIRMATION\r\n";
        // Empty strings in the last two columns mean that no page is checked afterwards.
        QTest::newRow("mail sent") << "INSERT ON outbox" << QStringLiteral("envoyer_mail.asp?login=DEMO&email=jean%40exemple.fr&resultat=") + Enc(record)
                                   << 500 << "" << "";
        QTest::newRow("invitation sent") << "INSERT ON outbox" << "partager.asp?email=jean%40exemple.fr" << 500 << "" << "";
        QTest::newRow("problem reported") << "INSERT ON reports" << "signalerprobleme.asp?description=panne" << 500 << "" << "";
        QTest::newRow("units ordered on the site") << "UPDATE ON units" << "site/pro/commande.asp?login=DEMO&mdp=demo&pack=100"
                                                   << 500 << "verifuser.asp?Login=DEMO" << demoUnits;
        // A new account comes with its units or not at all.
        QTest::newRow("sign-up") << "INSERT ON units" << "site/pro/inscription.asp?login=NOUVEAU&mdp=secret&email=a%40b.fr"
                                 << 400 << "verifuser.asp?Login=NOUVEAU" << "COMPTE\r\n";
        QTest::newRow("payment recorded") << "INSERT ON orders" << code << 500 << "" << "";
        QTest::newRow("details paid by code kept") << "INSERT ON purchases" << code + QStringLiteral("&login=VIDE&mdp=vide")
                                                   << 500 << "" << "";
    }
    void failedWritesAnswerErrors()
    {
        QFETCH(QString, failing);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, checkPath);
        QFETCH(QString, checkBody);
        // The rows share one service, each needing the balances intact. A row that left a change
        // behind would therefore show up in the later ones as well.
        ServiceProcess &service = m_failingWrites;
        if (!service.isRunning())
            START(service);
        Database db(service.dbPath());
        // The trigger makes the chosen kind of statement fail inside SQLite, with the message of a
        // full disk, while the other statements go on working. For "UPDATE ON units" no balance
        // can change, but reading one still works.
        const QString trigger = QStringLiteral("CREATE TRIGGER panne BEFORE %1 BEGIN SELECT RAISE(ABORT, 'disque plein'); END")
                                    .arg(failing);
        QVERIFY2(db.exec(trigger.toUtf8().constData()), qPrintable(db.error()));
        const ServiceReply reply = service.get(path);
        // The trigger is dropped before the reply is looked at. A failed check leaves the function
        // at once, and the trigger would then stay for the rows that follow.
        QVERIFY2(db.exec("DROP TRIGGER panne"), qPrintable(db.error()));
        // An error page, never the page of a success (nor a redirect to one).
        QVERIFY2(reply.status == status, qPrintable(QStringLiteral("%1 %2").arg(reply.status).arg(QString::fromUtf8(reply.body))));
        if (status == 500)
            QVERIFY(QString::fromUtf8(reply.body).contains(QStringLiteral("Erreur du service")));
        if (!checkPath.isEmpty())
            QVERIFY2(FromCp1252(service.get(checkPath).body).startsWith(checkBody), qPrintable(checkPath));
        QVERIFY(service.isRunning());
    }

    void failedWriteAtStartStopsTheService()
    {
        // The first start creates the database, so that the trigger has a table to stand on. The
        // service is stopped before the change and must refuse the next start.
        ServiceProcess service;
        START(service);
        service.stop();
        {
            Database db(service.dbPath());
            // The declared address of the IP-mode account is written at every start.
            QVERIFY2(db.exec("CREATE TRIGGER panne BEFORE UPDATE ON accounts BEGIN SELECT RAISE(ABORT, 'disque plein'); END"),
                     qPrintable(db.error()));
        }
        QVERIFY(!service.start());
        // The message of the trigger has to reach the person who starts the service, so the reason
        // given by the database is searched for in the error text.
        QVERIFY2(service.errorString().contains(QStringLiteral("disque plein")), qPrintable(service.errorString()));
    }

    void requestBodiesRefused_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("status");
        // The body holds a request of its own, past the first 4 KB the server
        // reads at once, where a parser that skipped the body would find it.
        const QByteArray inner = "GET /version.htm?passager=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // 5000 bytes of filling put the inner request beyond the first 4096. The same content
        // serves for the chunked form, where its length is written in hexadecimal before it and a
        // chunk of size 0 ends the body.
        const QByteArray sized = QByteArray(5000, 'x') + inner;
        const QByteArray chunked = QByteArray::number(sized.size(), 16) + "\r\n" + sized + "\r\n0\r\n\r\n";
        const QByteArray host = "Host: 127.0.0.1\r\n";
        QTest::newRow("GET, sized body") << "GET /textes.htm HTTP/1.1\r\n" + host + "Content-Length: "
                                                + QByteArray::number(sized.size()) + "\r\n"
                                         << sized << QByteArray("400");
        QTest::newRow("GET, chunked body") << "GET /textes.htm HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n"
                                           << chunked << QByteArray("400");
        QTest::newRow("HEAD, sized body") << "HEAD /textes.htm HTTP/1.1\r\n" + host + "Content-Length: "
                                                 + QByteArray::number(sized.size()) + "\r\n"
                                          << sized << QByteArray("400");
        // The method is refused before the body matters: POST gets 405, while GET and HEAD, which
        // are allowed, get 400 because of their body.
        QTest::newRow("POST, sized body") << "POST /textes.htm HTTP/1.1\r\n" + host + "Content-Length: "
                                                 + QByteArray::number(sized.size()) + "\r\n"
                                          << sized << QByteArray("405");
        QTest::newRow("POST, chunked body") << "POST /textes.htm HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n"
                                            << chunked << QByteArray("405");
    }
    void requestBodiesRefused()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, status);
        // The log is shared by all the tests, so its length now marks where the lines of this
        // exchange begin.
        const int mark = int(m_shared.requestLog().size());
        // The heads of the rows have no empty line at the end. It is added here, between the last
        // header and the body.
        const QByteArray replies = RawExchange(m_shared.baseUrl(), head + "\r\n" + body);
        // One reply, the refusal, and the connection ends with it: the body is never read as a request.
        QVERIFY2(replies.startsWith("HTTP/1.1 " + status + ' '), replies.left(200).constData());
        // If the body were read as a request, its answer would be a second status line on the same
        // connection.
        QVERIFY2(replies.count("HTTP/1.1 ") == 1, replies.constData());
        QVERIFY(replies.contains("Connection: close\r\n"));
        const QString log = m_shared.requestLog().mid(mark);
        QVERIFY2(!log.contains(QLatin1String("passager")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("%1 /textes.htm -> %2").arg(QString::fromLatin1(head.left(head.indexOf(' '))),
                                                                         QString::fromLatin1(status))),
                 qPrintable(log));
    }

    void keptAliveConnectionWithoutBody()
    {
        // An empty body is no body: the connection goes on, and requests sent
        // back to back are all answered.
        const QByteArray host = "Host: 127.0.0.1\r\n";
        // Three requests are sent in one go. The last one asks for the connection to be closed,
        // which lets RawExchange() return at once instead of waiting for its time limit.
        const QByteArray replies = RawExchange(m_shared.baseUrl(),
                                               "GET /version.htm HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"
                                               "GET /verifuser.asp?Login=DEMO HTTP/1.1\r\n" + host + "\r\n"
                                               "GET /version.htm HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
        QCOMPARE(replies.count("HTTP/1.1 200 OK\r\n"), 3);
        // The body of the second reply follows right after the empty line that ends its headers.
        // Finding it shows that the middle request was answered by its own page.
        QVERIFY(replies.contains("\r\n\r\nCOMMANDE;"));
    }

    // ---- hostile request heads -------------------------------------------------------

    void malformedHeadsRefusedAndClosed_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("status");
        using namespace RequestLimits;
        // A valid beginning without the empty line that ends a head. Each row adds the one thing
        // that is wrong, so the refusal can come from nothing else.
        const QByteArray start = "GET /version.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // What follows a body the server does not see as one is read as the next request.
        const QByteArray hidden = "GET /version.htm?cache=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // The value completes a Content-Length header and is the true length of the hidden
        // request. A server that ignored the misspelt header would take the head as having no
        // body, then answer the hidden request as a second one.
        const QByteArray sized = QByteArray::number(hidden.size()) + "\r\n\r\n" + hidden;
        const QByteArray chunked = "chunked\r\n\r\n" + QByteArray::number(hidden.size(), 16) + "\r\n" + hidden
            + "\r\n0\r\n\r\n";
        // clang-format off
        QTest::newRow("space before the colon, Content-Length") << start + "Content-Length : " + sized << QByteArray("400");
        QTest::newRow("tab before the colon, Content-Length") << start + "Content-Length\t: " + sized << QByteArray("400");
        QTest::newRow("space before the colon, Transfer-Encoding") << start + "Transfer-Encoding : " + chunked << QByteArray("400");
        QTest::newRow("tab before the colon, Transfer-Encoding") << start + "Transfer-Encoding\t: " + chunked << QByteArray("400");
        QTest::newRow("folded header line") << start + "X-Plie: a\r\n Content-Length: 5\r\n\r\n" << QByteArray("400");
        QTest::newRow("header without a colon") << start + "Content-Length 5\r\n\r\n" << QByteArray("400");
        QTest::newRow("empty header name") << start + ": 5\r\n\r\n" << QByteArray("400");
        QTest::newRow("line ended by LF alone") << start + "Content-Length: 5\n\r\n" << QByteArray("400");
        // The zero byte is built as a byte array of length 1. In a plain string literal it would
        // end the text, and the rest of the line would be lost.
        QTest::newRow("NUL in a value") << start + "X-Nul: a" + QByteArray(1, '\0') + "b\r\n\r\n" << QByteArray("400");
        QTest::newRow("two spaces in the request line") << QByteArray("GET  /version.htm HTTP/1.1\r\n\r\n") << QByteArray("400");
        QTest::newRow("unknown method") << QByteArray("BREW /version.htm HTTP/1.1\r\n\r\n") << QByteArray("400");
        QTest::newRow("unknown version") << QByteArray("GET /version.htm HTTP/3.0\r\n\r\n") << QByteArray("400");
        // The head is well formed here and the page itself refuses the number. The connection is
        // closed all the same, as after the other 400 replies.
        QTest::newRow("bad parameter of a page") << QByteArray("GET /ResultatBox.asp?num=12345&login=DEMO&mdp=demo HTTP/1.1\r\n\r\n") << QByteArray("400");
        // The filling alone is as long as the bound, so the request line with its other parts is
        // over it. The header row below works the same way.
        QTest::newRow("request line too long") << "GET /version.htm?x=" + QByteArray(int(kRequestLineMax), 'x') + " HTTP/1.1\r\n\r\n" << QByteArray("414");
        QTest::newRow("header line too long") << start + "X-Long: " + QByteArray(int(kHeaderLineMax), 'x') + "\r\n\r\n" << QByteArray("431");
        QByteArray many = start;
        // Host is already one header line, so these bring the total to one more than is allowed.
        for (int i = 0; i < kHeaderLinesMax; ++i)
            many += "X-" + QByteArray::number(i) + ": a\r\n";
        QTest::newRow("too many header lines") << many + "\r\n" << QByteArray("431");
        QByteArray large = start;
        // Each line is about half as long as a header line may be, so no single one is refused for
        // its length. Lines are added until the head as a whole is over its bound.
        while (large.size() <= qsizetype(kHeadMax))
            large += "X-" + QByteArray::number(large.size()) + ": " + QByteArray(int(kHeaderLineMax) / 2, 'x') + "\r\n";
        QTest::newRow("head too large") << large + "\r\n" << QByteArray("431");
        // clang-format on
    }
    void malformedHeadsRefusedAndClosed()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, status);
        const int mark = int(m_shared.requestLog().size());
        // A request sent right after, on the same connection, is never answered.
        const QByteArray next = "GET /version.htm?apres=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        bool closed = false;
        const QByteArray replies = RawExchange(m_shared.baseUrl(), head + next, 10000, &closed);
        QVERIFY2(replies.startsWith("HTTP/1.1 " + status + ' '), replies.left(300).constData());
        QVERIFY2(replies.count("HTTP/1.1 ") == 1, replies.left(2000).constData());
        // Two bytes past the position found keep the line end of the last header. The search for a
        // whole line, with a line end on both sides, then works wherever the header stands.
        const QByteArray headers = replies.left(replies.indexOf("\r\n\r\n") + 2);
        QVERIFY2(headers.contains("\r\nConnection: close\r\n"), headers.constData());
        QVERIFY2(!headers.contains("Keep-Alive"), headers.constData());
        // The service must have closed the connection itself. Without this, a connection left open
        // until the time limit would give the same bytes and pass.
        QVERIFY(closed);
        const QString log = m_shared.requestLog().mid(mark);
        QVERIFY2(!log.contains(QLatin1String("apres=1")) && !log.contains(QLatin1String("cache=1")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("-> ") + QString::fromLatin1(status)), qPrintable(log));
        // Refusing a bad head must not harm the others: a normal request is still answered
        // afterwards.
        QCOMPARE(m_shared.get(QStringLiteral("version.htm")).status, 200);
    }

    void wellFormedHeadsStillServed_data()
    {
        QTest::addColumn<QByteArray>("head");
        const QByteArray start = "GET /version.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        using namespace RequestLimits;
        // clang-format off
        QTest::newRow("no space after the colon") << start + "X-Serre:a\r\n";
        QTest::newRow("tabs around the value") << start + "X-Tab:\ta\t\r\n";
        QTest::newRow("empty value") << start + "X-Vide:\r\n";
        QTest::newRow("bytes past ASCII in a value") << start + "X-Nom: Fran\xc3\xa7ois\r\n";
        QTest::newRow("HTTP/1.0") << QByteArray("GET /version.htm HTTP/1.0\r\n");
        // The name, the colon and the space take 8 bytes and the line end 2, so with the filling
        // the line is exactly as long as the bound.
        QTest::newRow("header line at its bound") << start + "X-Long: " + QByteArray(int(kHeaderLineMax) - 10, 'x') + "\r\n";
        // clang-format on
        // Host, these and Connection.
        QByteArray many = start;
        // Counting from 2 leaves room for Host and for the Connection line that the test adds, so
        // the total is exactly the number allowed. One more is the refused case of the test above.
        for (int i = 2; i < kHeaderLinesMax; ++i)
            many += "X-" + QByteArray::number(i) + ": a\r\n";
        QTest::newRow("as many header lines as allowed") << many;
    }
    void wellFormedHeadsStillServed()
    {
        QFETCH(QByteArray, head);
        const QByteArray replies = RawExchange(m_shared.baseUrl(), head + "Connection: close\r\n\r\n");
        QVERIFY2(replies.startsWith("HTTP/1.1 200 "), replies.left(300).constData());
    }

    void slowHeadCutAtItsDeadline()
    {
        SlowClient slow(quint16(QUrl(m_shared.baseUrl()).port()));
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, &slow, &SlowClient::trickle);
        // One byte every 200 ms keeps the connection active, so a limit on silence alone would
        // never cut it. Only a limit on the whole head can.
        trickle.start(200);
        QElapsedTimer clock;
        clock.start();
        // Each byte comes well within the time-out of a read; the head as a whole does not.
        QTRY_VERIFY_WITH_TIMEOUT(slow.closed(), RequestLimits::kHeadDeadlineMs + kWait);
        // Being cut too early would also be wrong. The margin of 500 ms allows for the two
        // processes not starting their clocks at the same moment.
        QVERIFY2(clock.elapsed() >= RequestLimits::kHeadDeadlineMs - 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(slow.received().startsWith("HTTP/1.1 408 "), slow.received().constData());
        QVERIFY(slow.received().contains("\r\nConnection: close\r\n"));
    }

    void floodOfSlowConnections()
    {
        // More slow connections than the service has workers: past its cap,
        // the newest take the place of the oldest, and a normal client is
        // answered at once.
        ServiceProcess service;
        START(service);
        const quint16 port = quint16(QUrl(service.baseUrl()).port());
        constexpr int kFlood = 130;
        std::vector<std::unique_ptr<SlowClient>> flood;
        // The clients are held by pointer because a QObject can be neither copied nor moved, which
        // a vector of the objects themselves would need.
        for (int i = 0; i < kFlood; ++i)
            flood.push_back(std::make_unique<SlowClient>(port));
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, this, [&] {
            for (auto &client : flood)
                client->trickle();
        });
        trickle.start(500);
        const auto closedCount = [&] {
            return int(std::count_if(flood.begin(), flood.end(), [](const auto &c) { return c->closed(); }));
        };
        // Every one of them has been taken in once the cap shows.
        QTRY_VERIFY_WITH_TIMEOUT(closedCount() >= kFlood - RequestLimits::kConnectionsMax, kWait);
        // The flood is still there: the request does not merely come after it.
        const int open = int(std::count_if(flood.begin(), flood.end(), [](const auto &c) { return c->open(); }));
        // At least half the cap must still be held by slow clients when the request goes out,
        // otherwise its quick answer would prove nothing about a busy service.
        QVERIFY2(open >= RequestLimits::kConnectionsMax / 2, qPrintable(QString::number(open)));
        const ServiceReply reply = service.get(QStringLiteral("version.htm"), false, 1000);
        QVERIFY2(reply.status == 200, qPrintable(reply.error));
    }

    void oversizedHeadGivesMemoryBack()
    {
        ServiceProcess service;
        START(service);
        // One ordinary request comes first, so that the memory taken on first use is already part
        // of the starting figure.
        QCOMPARE(service.get(QStringLiteral("version.htm")).status, 200);
        const qint64 pid = service.processId();
        const qint64 before = ResidentKb(pid);
        QVERIFY(before > 0);

        // 24 MB of header lines just under 8 KB (each one within the
        // library's own bound), sent until the service answers or closes.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(service.baseUrl()).port()));
        QVERIFY(socket.waitForConnected(kWait));
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.write("GET /version.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // The name with its colon and space is 15 bytes and the line end 2, which the 17 accounts
        // for: each line is exactly 8000 bytes, and 3072 of them make about 24.6 million bytes.
        const QByteArray line = "X-Rembourrage: " + QByteArray(8000 - 17, 'x') + "\r\n";
        int sent = 0;
        QTimer feed;
        connect(&feed, &QTimer::timeout, this, [&] {
            // A few lines at a time, once the last ones are out, while the
            // service's answer can come in.
            if (socket.bytesToWrite() == 0)
                for (int i = 0; i < 64 && sent < 3072 && received.isEmpty(); ++i, ++sent)
                    socket.write(line);
            if (!received.isEmpty() || sent >= 3072)
                feed.stop();
        });
        // An interval of 0 runs the timer on each pass of the event loop, after the socket has had
        // its turn to send and to receive.
        feed.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, kWait);
        feed.stop();
        QVERIFY2(received.startsWith("HTTP/1.1 431 "), received.left(300).constData());

        const qint64 after = ResidentKb(pid);
        // The allowed growth is 8 MB, a third of what was on offer. A service that kept the whole
        // head, or did not release it after the refusal, would go over it.
        QVERIFY2(after - before < 8 * 1024, qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(before).arg(after)));
        QCOMPARE(service.get(QStringLiteral("version.htm")).status, 200);
    }

    void databaseKeptBetweenStarts()
    {
        ServiceProcess service;
        START(service);
        QVERIFY(service.requestLog().contains(QStringLiteral("création de la base")));
        QVERIFY(lookup(service, QStringLiteral("01 23 45 67 89"), QStringLiteral("PETIT"), QStringLiteral("petit")).startsWith(QLatin1String("TROUVE;")));
        service.stop();
        START(service);
        // One unit of the five was spent before the stop. Reading 4 shows that the balance was
        // kept and that the second start did not fill the database again.
        QCOMPARE(units(service, QStringLiteral("PETIT")), QStringLiteral("COMMANDE;4\r\n"));
        const QString log = service.requestLog();
        // The log covers both runs of the process, so the message of the first start is still
        // there and a second one would bring the count to 2.
        QCOMPARE(log.count(QStringLiteral("création de la base")), 1); // seeded once only
    }

    void twoHundredConcurrentRequests()
    {
        QStringList paths;
        // Odd places ask for the status page and even ones look up an unlisted number. Neither
        // costs a unit, so the load leaves the shared balances as they were.
        for (int i = 0; i < 200; ++i)
            paths << (i % 2 ? QStringLiteral("verifuser.asp?Login=DEMO")
                            : LookupPath(QStringLiteral("06 12 34 56 78"), QStringLiteral("DEMO"), QStringLiteral("demo")));
        const QList<ServiceReply> replies = ConcurrentGets(m_shared.baseUrl(), paths, 40, 60000);
        QCOMPARE(replies.size(), 200);
        // The replies come back in the order of the paths, so the parity of the index tells which
        // kind of answer to expect. A reply given to the wrong request would fail here.
        for (int i = 0; i < replies.size(); ++i) {
            QVERIFY2(replies.at(i).status == 200, qPrintable(QStringLiteral("%1: %2").arg(i).arg(replies.at(i).error)));
            QString text;
            if (i % 2)
                QVERIFY(replies.at(i).body.startsWith("COMMANDE;"));
            else
                QVERIFY(Unscramble(replies.at(i).body, &text) && text == QLatin1String("NONE"));
        }
        QVERIFY(m_shared.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
