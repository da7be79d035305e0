// The lookup request: its address, what the service receives, and the reply
// unscrambled or refused.
#include "support/FakeHttpServer.h"

#include "account/Cryptage.h"
#include "account/Options.h"
#include "http/InetControl.h"
#include "lookup/RequeteNumero.h"
#include "settings/Config.h"
#include "settings/FichiersINI.h"
#include "shell/Cp1252.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// How a row's settings file is written.
enum Writer {
    NoFile,      // never validated: no settings file at all
    ValidateIp,  // the options panel, IP mode
    ValidateLogin, // the options panel, login mode
    RawKeys,     // keys written one by one (stale or odd contents)
};
} // namespace

// Qt Test calls init() before and cleanup() after every data row as well as every plain test
// function, so each request test starts with no settings file and a server that has received
// nothing.
class TstRequeteNumero : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addressAndQuery_data();
    void addressAndQuery();
    void settingsAreReadForEveryRequest();
    void longPasswordArrivesWhole();
    void reply_data();
    void reply();
    void failedTransfer_data();
    void failedTransfer();

private:
    // mode is used by RawKeys alone; the two Validate writers fix the mode through their own flag
    // and ignore it, and NoFile ignores all three strings.
    void writeSettings(int writer, const QString &mode, const QString &login, const QString &password);

    QTemporaryDir m_dir;
    QString m_settings;
    // Valid only between init() and cleanup(). It is null outside a row, so initTestCase() must
    // not use it.
    FakeHttpServer *m_server = nullptr;
};

void TstRequeteNumero::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip every test function, so none of them runs
    // with an unusable directory.
    QVERIFY(m_dir.isValid());
}

void TstRequeteNumero::init()
{
    m_settings = m_dir.filePath(QStringLiteral("Trivane.ini"));
    // The path is the same for every row, so a file left by the previous row has to go; NoFile
    // rows depend on it. The result is ignored because there may be nothing to remove.
    QFile::remove(m_settings);
    m_server = new FakeHttpServer(this);
    QVERIFY(m_server->listen());
    // RequeteNumero() takes neither an address nor a settings path as argument, so the tests steer
    // it through these two Config() fields. They are set again for each row because each row has
    // its own server.
    Config().serviceUrl = m_server->baseUrl();
    Config().settingsFile = m_settings;
}

void TstRequeteNumero::cleanup()
{
    // The server is a child of the test object, which would otherwise keep it until the end of the
    // run. Deleting a child also detaches it from its parent, so it is not deleted twice.
    delete m_server;
    m_server = nullptr;
}

void TstRequeteNumero::writeSettings(int writer, const QString &mode, const QString &login, const QString &password)
{
    // A QCOMPARE that fails here returns from this helper only: the row is marked as failed, but
    // the calling test function goes on.
    switch (writer) {
    case NoFile:
        break;
    case ValidateIp:
        QCOMPARE(ValidateAndWriteOptions(m_settings, true, login, password), OptionsError::None);
        break;
    case ValidateLogin:
        QCOMPARE(ValidateAndWriteOptions(m_settings, false, login, password), OptionsError::None);
        break;
    case RawKeys:
        // Writing the keys directly gives combinations that the Validate rows don't produce, such
        // as mode 1 beside a filled login, or an empty mode.
        EcrireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), mode, m_settings);
        EcrireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), login, m_settings);
        // The password is stored scrambled, as the request expects to find it. An empty one is
        // written as an empty value and does not go through Crypte().
        EcrireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mdp"),
                  password.isEmpty() ? QString() : Crypte(password, ScrambleKey()), m_settings);
        break;
    }
}

void TstRequeteNumero::addressAndQuery_data()
{
    QTest::addColumn<QString>("num");
    QTest::addColumn<bool>("proche");
    QTest::addColumn<int>("plus");
    // Enum values travel as int: the type streamed into a row must match the column's declared
    // type, hence the int(...) casts in the rows.
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("mode"); // RawKeys only
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("address");   // after the service base address
    QTest::addColumn<QByteArray>("target"); // as the service receives it
    QTest::addColumn<QString>("sentLogin"); // decoded by the service
    QTest::addColumn<QString>("sentPassword");

    const QString n10 = QStringLiteral("01 23 45 67 89");
    // indicatif is the first four digits of num with the spaces skipped: "01 23 45 67 89" gives
    // 0123. The address still holds plain spaces; they become %20 only in the target the service
    // receives.
    const QString a10 = QStringLiteral("ResultatBox.asp?num=01 23 45 67 89&indicatif=0123");
    const QByteArray t10 = "/ResultatBox.asp?num=01%2023%2045%2067%2089&indicatif=0123";

    QTest::newRow("no settings file") << n10 << false << -1 << int(NoFile) << QString() << QString() << QString()
                                      << a10 << t10 << QString() << QString();
    // Zero leaves the plus parameter out, just as -1 does in the row above; 3 in the next row is
    // sent as &plus=3.
    QTest::newRow("plus 0") << n10 << false << 0 << int(NoFile) << QString() << QString() << QString() << a10 << t10
                            << QString() << QString();
    QTest::newRow("plus 3") << n10 << false << 3 << int(NoFile) << QString() << QString() << QString()
                            << a10 + QStringLiteral("&plus=3") << t10 + "&plus=3" << QString() << QString();
    QTest::newRow("proche") << n10 << true << -1 << int(NoFile) << QString() << QString() << QString()
                            << a10 + QStringLiteral("&proche=1") << t10 + "&proche=1" << QString() << QString();
    // The order is part of the expectation: proche comes before plus, and login and mdp follow
    // both.
    QTest::newRow("proche then plus") << n10 << true << 12 << int(NoFile) << QString() << QString() << QString()
                                      << a10 + QStringLiteral("&proche=1&plus=12") << t10 + "&proche=1&plus=12"
                                      << QString() << QString();
    QTest::newRow("four digits") << QStringLiteral("12 34") << false << -1 << int(NoFile) << QString() << QString()
                                 << QString() << QStringLiteral("ResultatBox.asp?num=12 34&indicatif=1234")
                                 << QByteArray("/ResultatBox.asp?num=12%2034&indicatif=1234") << QString()
                                 << QString();
    // The digits are counted across the space: "118 218" gives 1182, not 118.
    QTest::newRow("six digits") << QStringLiteral("118 218") << false << -1 << int(NoFile) << QString() << QString()
                                << QString() << QStringLiteral("ResultatBox.asp?num=118 218&indicatif=1182")
                                << QByteArray("/ResultatBox.asp?num=118%20218&indicatif=1182") << QString()
                                << QString();
    QTest::newRow("mode 1") << n10 << false << -1 << int(ValidateIp) << QString() << QString() << QString() << a10
                            << t10 << QString() << QString();
    // A login and password left in the file must not be sent when the mode is 1; the expected
    // address is the same as with no settings file.
    QTest::newRow("mode 1 with a stale login") << n10 << false << -1 << int(RawKeys) << QStringLiteral("1")
                                               << QStringLiteral("DUPONT") << QStringLiteral("secret") << a10 << t10
                                               << QString() << QString();
    // An empty mode counts as IP mode, even with a login and password present.
    QTest::newRow("mode empty") << n10 << false << -1 << int(RawKeys) << QString() << QStringLiteral("DUPONT")
                                << QStringLiteral("secret") << a10 << t10 << QString() << QString();
    // The login reaches the service in capitals while the password keeps its case: "dupont" and
    // "Secret42" arrive as DUPONT and Secret42.
    QTest::newRow("mode 2") << n10 << false << -1 << int(ValidateLogin) << QString() << QStringLiteral("dupont")
                            << QStringLiteral("Secret42") << a10 + QStringLiteral("&login=DUPONT&mdp=Secret42")
                            << t10 + "&login=DUPONT&mdp=Secret42" << QStringLiteral("DUPONT")
                            << QStringLiteral("Secret42");
    QTest::newRow("mode 2, options and detail")
        << QStringLiteral("06 12 34 56 78") << true << 2 << int(ValidateLogin) << QString() << QStringLiteral("pro")
        << QStringLiteral("pw")
        << QStringLiteral("ResultatBox.asp?num=06 12 34 56 78&indicatif=0612&proche=1&plus=2&login=PRO&mdp=pw")
        << QByteArray("/ResultatBox.asp?num=06%2012%2034%2056%2078&indicatif=0612&proche=1&plus=2&login=PRO&mdp=pw")
        << QStringLiteral("PRO") << QStringLiteral("pw");
    // Login and password are encoded differently from num: a space becomes + here but %20 there.
    // An unescaped & or = would split the value, so "p&w d=x" is sent as p%26w+d%3Dx.
    QTest::newRow("ampersand and space") << n10 << false << -1 << int(ValidateLogin) << QString()
                                         << QStringLiteral("a&b c") << QStringLiteral("p&w d=x")
                                         << a10 + QStringLiteral("&login=A%26B+C&mdp=p%26w+d%3Dx")
                                         << t10 + "&login=A%26B+C&mdp=p%26w+d%3Dx" << QStringLiteral("A&B C")
                                         << QStringLiteral("p&w d=x");
    QTest::newRow("accents") << n10 << false << -1 << int(ValidateLogin) << QString() << QStringLiteral("\u00e9ric")
                             << QStringLiteral("\u00e9t\u00e9")
                             << a10 + QStringLiteral("&login=%C9RIC&mdp=%E9t%E9") << t10 + "&login=%C9RIC&mdp=%E9t%E9"
                             << QStringLiteral("\u00c9RIC") << QStringLiteral("\u00e9t\u00e9");
    // Since + stands for a space, a real plus sign must go out as %2B. A bare % would be read as
    // the start of an escape, and a bare # would end the query.
    QTest::newRow("plus, percent, hash") << n10 << false << -1 << int(ValidateLogin) << QString()
                                         << QStringLiteral("c+1") << QStringLiteral("50%#")
                                         << a10 + QStringLiteral("&login=C%2B1&mdp=50%25%23")
                                         << t10 + "&login=C%2B1&mdp=50%25%23" << QStringLiteral("C+1")
                                         << QStringLiteral("50%#");
    // In mode 2 both parameters are sent even when empty; leaving them out would look like IP mode
    // to the service.
    QTest::newRow("mode 2, login and password empty")
        << n10 << false << -1 << int(RawKeys) << QStringLiteral("2") << QString() << QString()
        << a10 + QStringLiteral("&login=&mdp=") << t10 + "&login=&mdp=" << QString() << QString();
}

void TstRequeteNumero::addressAndQuery()
{
    QFETCH(QString, num);
    QFETCH(bool, proche);
    QFETCH(int, plus);
    QFETCH(int, writer);
    QFETCH(QString, mode);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, address);
    QFETCH(QByteArray, target);
    QFETCH(QString, sentLogin);
    QFETCH(QString, sentPassword);

    writeSettings(writer, mode, login, password);
    // Confirms that the writer did its work at the expected path, and that NoFile rows really run
    // without a file.
    QCOMPARE(QFile::exists(m_settings), writer != NoFile);

    // The address is first checked on its own, with an explicit base and settings path; the
    // request below then takes both from Config().
    QCOMPARE(RequeteNumeroAddress(QStringLiteral("http://svc.example/"), num, proche, plus, m_settings),
             QStringLiteral("http://svc.example/") + address);

    m_server->setResponse(QStringLiteral("ResultatBox.asp"), FakeResponse::text("NONE"));
    InetControl http;
    const LookupReply reply = RequeteNumero(http, num, proche, plus);
    QVERIFY2(reply.transferOk, qPrintable(reply.error));
    QCOMPARE(reply.text, QStringLiteral("NONE"));
    // The server is new for this row, so a count of 1 means the lookup was sent once, with no
    // extra or repeated request.
    QCOMPARE(m_server->requestCount(), 1);

    const RecordedRequest request = m_server->lastRequest();
    QCOMPARE(request.target, target);
    QCOMPARE(request.queryCp1252("num"), num);
    // Derived from the expected target, so the row with an empty login still counts as login mode:
    // its target contains "&login=".
    const bool loginMode = target.contains("&login=");
    QCOMPARE(request.hasQueryItem("login"), loginMode);
    QCOMPARE(request.hasQueryItem("mdp"), loginMode);
    // In IP mode the expected strings are empty, which alone can't tell a missing parameter from
    // an empty one; the hasQueryItem() checks above make that difference.
    QCOMPARE(request.queryCp1252("login"), sentLogin);
    QCOMPARE(request.queryCp1252("mdp"), sentPassword);
}

void TstRequeteNumero::settingsAreReadForEveryRequest()
{
    m_server->setResponse(QStringLiteral("ResultatBox.asp"), FakeResponse::text("NONE"));
    // The same control serves all three requests while the file changes between them, so a login
    // remembered from an earlier request would show up here.
    InetControl http;
    const QString num = QStringLiteral("01 23 45 67 89");

    QCOMPARE(ValidateAndWriteOptions(m_settings, false, QStringLiteral("premier"), QStringLiteral("un")),
             OptionsError::None);
    QVERIFY(RequeteNumero(http, num, false, -1).transferOk);
    QCOMPARE(m_server->lastRequest().queryCp1252("login"), QStringLiteral("PREMIER"));

    QCOMPARE(ValidateAndWriteOptions(m_settings, false, QStringLiteral("second"), QStringLiteral("deux")),
             OptionsError::None);
    QVERIFY(RequeteNumero(http, num, false, -1).transferOk);
    QCOMPARE(m_server->lastRequest().queryCp1252("login"), QStringLiteral("SECOND"));
    QCOMPARE(m_server->lastRequest().queryCp1252("mdp"), QStringLiteral("deux"));

    // Going back to IP mode must drop both parameters at the next request, although the previous
    // one carried SECOND and deux.
    QCOMPARE(ValidateAndWriteOptions(m_settings, true, QString(), QString()), OptionsError::None);
    QVERIFY(RequeteNumero(http, num, false, -1).transferOk);
    QVERIFY(!m_server->lastRequest().hasQueryItem("login"));
    QVERIFY(!m_server->lastRequest().hasQueryItem("mdp"));
}

void TstRequeteNumero::longPasswordArrivesWhole()
{
    // Its stored form is far longer than 254 characters.
    QString password;
    // Ten characters mixing letters, a digit, an accent and the signs that need escaping in a
    // query.
    const QString pattern = QStringLiteral("Ab9&%+ \u00e9#=");
    // The current length picks the next character: at length 0 and again at length 10 it is "A".
    // The loop stops at 120, after twelve full copies of the pattern.
    while (password.size() < 120)
        password += pattern.at(password.size() % pattern.size());
    QCOMPARE(password.size(), 120);

    QCOMPARE(ValidateAndWriteOptions(m_settings, false, QStringLiteral("dupont"), password), OptionsError::None);
    // Guards the premise of the test: with a shorter stored value, a cut at 254 characters would
    // go unnoticed.
    QVERIFY(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mdp"), m_settings).size() > 254);

    m_server->setResponse(QStringLiteral("ResultatBox.asp"), FakeResponse::text("NONE"));
    InetControl http;
    QVERIFY(RequeteNumero(http, QStringLiteral("01 23 45 67 89"), false, -1).transferOk);
    QCOMPARE(m_server->lastRequest().queryCp1252("mdp"), password);
}

void TstRequeteNumero::reply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // Two records separated by CR LF, with none after the last. The accented capital and the euro
    // sign check the Windows-1252 conversion, since the euro is the single byte 0x80 there.
    const QString records = QStringLiteral("TROUVE;DUPONT;Jean;12 rue de l'\u00c9glise;75001;01 23 45 67 89;"
                                           "\u20ac$;\r\n"
                                           "PROCHE;MARTIN;Luc;3 bis #2;69002;01 23 45 67 88;;");
    // The second argument differs between the scrambled rows and is never passed to
    // RequeteNumero(), so unscrambling must work from the body alone.
    QTest::newRow("scrambled records") << CrypteXorBytes(ToCp1252(records), 42) << records;
    QTest::newRow("scrambled status word") << CrypteXorBytes("CREDIT", 110) << QStringLiteral("CREDIT");
    QTest::newRow("scrambled empty text") << CrypteXorBytes(QByteArray(), 13) << QString();
    QTest::newRow("plain status word") << QByteArray("NONE") << QStringLiteral("NONE");
    QTest::newRow("plain Windows-1252 page") << QByteArray("<html>Erreur \xe9\x80</html>")
                                             << QStringLiteral("<html>Erreur \u00e9\u20ac</html>");
    // A body made only of digits must come back unchanged rather than be taken for scrambled text.
    QTest::newRow("digits that are not scrambled") << QByteArray("123456789") << QStringLiteral("123456789");
    // An empty body is a successful transfer with empty text, so empty text alone doesn't signal a
    // failure; transferOk does.
    QTest::newRow("empty body") << QByteArray() << QString();
}

void TstRequeteNumero::reply()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    m_server->setResponse(QStringLiteral("ResultatBox.asp"), FakeResponse::text(body));

    InetControl http;
    const LookupReply reply = RequeteNumero(http, QStringLiteral("01 23 45 67 89"), false, -1);
    QVERIFY2(reply.transferOk, qPrintable(reply.error));
    QCOMPARE(reply.text, text);
    // The control must be idle once the call returns, after a success here and after a failure in
    // failedTransfer().
    QVERIFY(!http.StillExecuting());
}

void TstRequeteNumero::failedTransfer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("fault");
    // The exact error text, or empty when any non-empty message will do, as for the connection
    // closed mid-body.
    QTest::addColumn<QString>("error");
    QTest::newRow("HTTP 500") << 500 << int(FakeResponse::Fault::None) << QStringLiteral("HTTP 500");
    QTest::newRow("HTTP 404") << 404 << int(FakeResponse::Fault::None) << QStringLiteral("HTTP 404");
    // The status plays no part in this row, since the server never answers.
    QTest::newRow("time-out") << 200 << int(FakeResponse::Fault::NeverAnswer) << QStringLiteral("time-out");
    QTest::newRow("closed mid-body") << 200 << int(FakeResponse::Fault::CloseMidBody) << QString();
}

void TstRequeteNumero::failedTransfer()
{
    QFETCH(int, status);
    QFETCH(int, fault);
    QFETCH(QString, error);
    // The body would decode to records: a failure must not let them through.
    FakeResponse response = FakeResponse::withStatus(status, CrypteXorBytes("TROUVE;DUPONT;Jean", 42));
    response.fault = FakeResponse::Fault(fault);
    m_server->setResponse(QStringLiteral("ResultatBox.asp"), response);

    InetControl http;
    // Keeps the row that never gets an answer down to about half a second. Too small a value could
    // make the HTTP 500 and 404 rows end as "time-out" and fail on the error text.
    http.setTimeoutMs(500);
    const LookupReply reply = RequeteNumero(http, QStringLiteral("01 23 45 67 89"), false, -1);
    QVERIFY(!reply.transferOk);
    QCOMPARE(reply.text, QString());
    QVERIFY(!reply.error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(reply.error, error);
    QVERIFY(!http.StillExecuting());
}

// Runs the tests under a QCoreApplication: the event loop needed for networking is there, but no
// display is required. The .moc include that follows is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TstRequeteNumero)
#include "tst_requetenumero.moc"
