/*
 * Checks how a target string becomes a URL and where opening it leads: to a handler installed for
 * a scope, or to QDesktopServices. URL handlers registered for four schemes catch what would reach
 * the desktop, so no browser or file manager starts while the tests run. The recorder behind them
 * is shared by the tests and emptied after each one, while scoped handlers give back the former
 * one when their block ends.
 */
#include "shell/desktop/OuvrirLien.h"
#include "support/ScopedHooks.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for the desktop: QDesktopServices hands it what it would open.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    // Keeps the order of arrival and any duplicates, so a test can check both which addresses came
    // and how many.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by name through the meta-object system, so it must stay a slot
    // named as in setUrlHandler and take one QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

class TestOuvrirLien : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void targetToUrl_data();
    void targetToUrl();
    void seamRecordsTargets();
    void nullHandlerRestoresDesktop();
    void guardGivesBackThePreviousHandler();
    void emptyTargetOpensNothing();

private:
    DesktopRecorder m_desktop;
};

void TestOuvrirLien::initTestCase()
{
    // Handlers are set per scheme. A test that opens an address of another scheme needs it added
    // here and in cleanupTestCase(), or the real desktop gets it.
    for (const char *scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_desktop, "open");
}

void TestOuvrirLien::cleanupTestCase()
{
    // The registrations hold a pointer to m_desktop, so they are removed while that object still
    // exists.
    for (const char *scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void TestOuvrirLien::cleanup()
{
    // Qt Test runs this after each test function, failed ones included. Without it, addresses left
    // by one test would upset the size and isEmpty() checks of the next.
    m_desktop.opened.clear();
}

void TestOuvrirLien::targetToUrl_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QUrl>("url");
    // The %2B must survive: decoded to a bare plus, it would read as a space in a form query, like
    // the plus already before the c.
    QTest::newRow("web address kept with its escapes")
        << QStringLiteral("http://127.0.0.1:8080/site/pro/espacepro.asp?login=DUPONT&mdp=a%2Bb+c")
        << QUrl::fromEncoded("http://127.0.0.1:8080/site/pro/espacepro.asp?login=DUPONT&mdp=a%2Bb+c");
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1/print.asp?DATAS=013041041")
                           << QUrl(QStringLiteral("https://127.0.0.1/print.asp?DATAS=013041041"));
    QTest::newRow("mail") << QStringLiteral("mailto:support@olmero-pro.fr")
                          << QUrl(QStringLiteral("mailto:support@olmero-pro.fr"));
    // An absolute path of the system the suite runs on: "/tmp" is none on
    // Windows, where it lies on the current drive.
    const QString root = QDir::tempPath();
    QTest::newRow("absolute folder") << root + QStringLiteral("/lot de numéros")
                                     << QUrl::fromLocalFile(root + QStringLiteral("/lot de numéros"));
    // In a URL # starts the fragment and ? the query. As part of a path they must be escaped, or
    // the file name would end at "a".
    QTest::newRow("absolute file with # and ?")
        << root + QStringLiteral("/a#b?c.txt") << QUrl::fromLocalFile(root + QStringLiteral("/a#b?c.txt"));
    // As the system's dialogs give it: on Windows a drive letter, which is no
    // scheme, and backslashes.
    QTest::newRow("native separators")
        << QDir::toNativeSeparators(root + QStringLiteral("/lot de numéros/liste_dest.txt"))
        << QUrl::fromLocalFile(root + QStringLiteral("/lot de numéros/liste_dest.txt"));
    QTest::newRow("relative file made absolute")
        << QStringLiteral("numeros_rapport.txt")
        << QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("numeros_rapport.txt")));
    // The expected path has no "./" in it, so the row also requires the relative name to be
    // cleaned when it is made absolute.
    QTest::newRow("colon later in a relative name is no scheme")
        << QStringLiteral("./rapport:1.txt")
        << QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("rapport:1.txt")));
    QTest::newRow("file address") << QStringLiteral("file:///tmp/x.txt")
                                  << QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"));
}

void TestOuvrirLien::targetToUrl()
{
    QFETCH(QString, target);
    QFETCH(QUrl, url);
    const QUrl got = OuvrirLienUrl(target);
    QCOMPARE(got, url);
    if (url.isLocalFile())
        QCOMPARE(got.toLocalFile(), url.toLocalFile());
}

void TestOuvrirLien::seamRecordsTargets()
{
    QStringList seen;
    // The lambda holds seen by reference, so seen is declared first and outlives the handler.
    ScopedOuvrirLienHandler record([&seen](const QString &target) { seen.append(target); });
    OuvrirLien(QStringLiteral("http://127.0.0.1/site/"));
    OuvrirLien(QStringLiteral("/tmp/numeros_dest.txt"));
    QCOMPARE(seen, (QStringList{QStringLiteral("http://127.0.0.1/site/"), QStringLiteral("/tmp/numeros_dest.txt")}));
    QVERIFY(m_desktop.opened.isEmpty());
}

void TestOuvrirLien::nullHandlerRestoresDesktop()
{
    QStringList seen;
    ScopedOuvrirLienHandler record([&seen](const QString &target) { seen.append(target); });
    // With a recording handler still installed below, this shows that null means the desktop
    // itself and not the handler before it.
    ScopedOuvrirLienHandler none(nullptr);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OuvrirLien(QStringLiteral("https://127.0.0.1/site/pro/inscription.asp"));
    OuvrirLien(dir.path());
    QVERIFY(seen.isEmpty());
    QCOMPARE(m_desktop.opened.size(), 2);
    QCOMPARE(m_desktop.opened.at(0), QUrl(QStringLiteral("https://127.0.0.1/site/pro/inscription.asp")));
    QVERIFY(m_desktop.opened.at(1).isLocalFile());
    QCOMPARE(m_desktop.opened.at(1).toLocalFile(), dir.path());
}

void TestOuvrirLien::guardGivesBackThePreviousHandler()
{
    QStringList outer, inner;
    {
        ScopedOuvrirLienHandler first([&outer](const QString &target) { outer.append(target); });
        {
            // The innermost handler takes "un"; once it is gone "deux" goes to first, and after
            // both "trois" reaches the desktop.
            ScopedOuvrirLienHandler second([&inner](const QString &target) { inner.append(target); });
            OuvrirLien(QStringLiteral("http://127.0.0.1/un"));
        }
        OuvrirLien(QStringLiteral("http://127.0.0.1/deux"));
    }
    OuvrirLien(QStringLiteral("http://127.0.0.1/trois"));
    QCOMPARE(inner, QStringList{QStringLiteral("http://127.0.0.1/un")});
    QCOMPARE(outer, QStringList{QStringLiteral("http://127.0.0.1/deux")});
    QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/trois"))});
}

void TestOuvrirLien::emptyTargetOpensNothing()
{
    OuvrirLien(QString());
    QVERIFY(m_desktop.opened.isEmpty());
    QVERIFY(!OuvrirLienUrl(QString()).isValid());
}

QTEST_MAIN(TestOuvrirLien)
#include "tst_ouvrirlien.moc"
