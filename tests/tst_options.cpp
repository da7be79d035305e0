/*
 * Checks the account options against real INI files: what ValidateAndWriteOptions stores or
 * refuses, and what ReadIdentification and ReadLookupsInFlight give back. A test writes through
 * these functions, looks at the stored keys with LireINI or at the raw bytes of the file, then
 * reads the values back. Where a stored form has to be planted as it stands, such as an older
 * password or an out-of-range number, EcrireINI puts it in directly. Mode is "2" for login and
 * password, "1" for IP, and empty as long as nothing was validated.
 */
#include "account/Cryptage.h"
#include "account/Options.h"
#include "settings/FichiersINI.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kSection = QStringLiteral("OPTIONS");
}

// QtTest runs the private slots as tests and calls a slot ending in _data first, to get the rows
// of its namesake. settingsFile() stays outside the slots so that it is not taken for a test.
class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and again before each data row, so a key stored by one row
    // can't be seen by the next.
    void init();
    void errorTitles_data();
    void errorTitles();
    void nothingStoredReadsEmpty();
    void loginModeStored_data();
    void loginModeStored();
    void refusedWritesNothing_data();
    void refusedWritesNothing();
    void ipModeAfterLoginMode();
    void longPasswordSurvives();
    void olderShiftFormRead();
    void lookupsInFlightRead_data();
    void lookupsInFlightRead();
    void lookupsInFlightWritten_data();
    void lookupsInFlightWritten();

private:
    // Needs the directory made by init(). It gives a path only: the file does not exist until a
    // test writes to it.
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("Trivane.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOptions::init()
{
    // Replacing the pointer destroys the previous directory object, which removes its files from
    // the disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestOptions::errorTitles_data()
{
    // The enum travels as an int, so the column needs no metatype of its own; the test casts it
    // back.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("title");
    QTest::newRow("login") << int(OptionsError::LoginEmpty) << QStringLiteral("Login non renseigné");
    QTest::newRow("password") << int(OptionsError::PasswordEmpty) << QStringLiteral("Mot de passe non renseigné");
    QTest::newRow("none") << int(OptionsError::None) << QString();
}

void TestOptions::errorTitles()
{
    QFETCH(int, error);
    QFETCH(QString, title);
    QCOMPARE(OptionsErrorTitle(OptionsError(error)), title);
}

// An empty mode is what tells "never validated" from the two stored modes. QCOMPARE takes a null
// and an empty QString as equal, so either may come back.
void TestOptions::nothingStoredReadsEmpty()
{
    const Identification id = ReadIdentification(settingsFile());
    QCOMPARE(id.mode, QString());
    QCOMPARE(id.login, QString());
    QCOMPARE(id.password, QString());
}

// The login changes on its way to the file (capitals, accented letters included) while the
// password must come back exactly as typed. The separators row holds characters that have a
// meaning in an INI file, such as ; = [ ] and #.
void TestOptions::loginModeStored_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("storedLogin");
    QTest::newRow("small letters turned to capitals") << "dupont" << "secret" << "DUPONT";
    QTest::newRow("spaces of the login kept") << "jean  dupont" << "secret" << "JEAN  DUPONT";
    QTest::newRow("accented login") << QStringLiteral("éric") << "secret" << QStringLiteral("ÉRIC");
    QTest::newRow("password with surrounding spaces") << "DUPONT" << "  mot de passe  " << "DUPONT";
    QTest::newRow("password with separators") << "DUPONT" << "a;b=c$d[e]#f&g" << "DUPONT";
    QTest::newRow("accented password") << "DUPONT" << QStringLiteral("été€") << "DUPONT";
}

void TestOptions::loginModeStored()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, storedLogin);
    QCOMPARE(ValidateAndWriteOptions(settingsFile(), false, login, password), OptionsError::None);

    QCOMPARE(LireINI(kSection, QStringLiteral("Mode"), settingsFile()), QStringLiteral("2"));
    QCOMPARE(LireINI(kSection, QStringLiteral("Login"), settingsFile()), storedLogin);
    // Never in the clear: the stored form is the three-digit form of the password.
    const QString mdp = LireINI(kSection, QStringLiteral("Mdp"), settingsFile());
    // Three digits per UTF-16 unit plus nine more: "secret" has 6 units and gives 3 * 6 + 9 = 27
    // digits. "été€" has 4 and gives 21, so an accented letter or the euro sign takes no more room
    // than a plain one.
    QCOMPARE(mdp.size(), 3 * password.size() + 9);
    QVERIFY(std::all_of(mdp.cbegin(), mdp.cend(), [](QChar c) { return c.isDigit(); }));

    // The way back undoes the digit form but not the capitals: the login is read as stored, not as
    // typed.
    const Identification id = ReadIdentification(settingsFile());
    QCOMPARE(id.mode, QStringLiteral("2"));
    QCOMPARE(id.login, storedLogin);
    QCOMPARE(id.password, password);
}

// Spaces alone count as empty for both boxes, although spaces around a real password are kept. The
// login is checked first, so with both empty its error is the one returned.
void TestOptions::refusedWritesNothing_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("error");
    QTest::newRow("empty login") << "" << "secret" << int(OptionsError::LoginEmpty);
    QTest::newRow("login of spaces") << "   " << "secret" << int(OptionsError::LoginEmpty);
    QTest::newRow("both empty: login first") << "" << "" << int(OptionsError::LoginEmpty);
    QTest::newRow("empty password") << "dupont" << "" << int(OptionsError::PasswordEmpty);
    QTest::newRow("password of spaces") << "dupont" << "    " << int(OptionsError::PasswordEmpty);
}

void TestOptions::refusedWritesNothing()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, error);

    // A previous IP-mode validation must survive a refused login-mode one.
    QCOMPARE(ValidateAndWriteOptions(settingsFile(), true, QString(), QString()), OptionsError::None);
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the second open below can succeed: QFile refuses to open a file that is
    // already open. Reopening also starts again from the first byte.
    file.close();

    QCOMPARE(int(ValidateAndWriteOptions(settingsFile(), false, login, password)), error);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(ReadIdentification(settingsFile()).mode, QStringLiteral("1"));

    // Nothing at all is created for a refused first validation.
    QTemporaryDir fresh;
    // The directory from init() already holds a file by now, so the first validation needs a
    // directory of its own.
    const QString freshFile = fresh.filePath(QStringLiteral("Trivane.ini"));
    QCOMPARE(int(ValidateAndWriteOptions(freshFile, false, login, password)), error);
    QVERIFY(!QFile::exists(freshFile));
}

void TestOptions::ipModeAfterLoginMode()
{
    QCOMPARE(ValidateAndWriteOptions(settingsFile(), false, QStringLiteral("dupont"), QStringLiteral("secret")),
             OptionsError::None);
    // The boxes' content does not matter in IP mode.
    QCOMPARE(ValidateAndWriteOptions(settingsFile(), true, QStringLiteral("dupont"), QStringLiteral("secret")),
             OptionsError::None);
    QCOMPARE(LireINI(kSection, QStringLiteral("Mode"), settingsFile()), QStringLiteral("1"));
    QCOMPARE(LireINI(kSection, QStringLiteral("Login"), settingsFile()), QString());
    QCOMPARE(LireINI(kSection, QStringLiteral("Mdp"), settingsFile()), QString());

    // The keys stay present, emptied.
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Put in small letters for two reasons: the case of the key names does not matter here, and
    // the login was stored as DUPONT, which the search for "dupont" would otherwise miss.
    const QByteArray text = file.readAll().toLower();
    QVERIFY(text.contains("login="));
    QVERIFY(text.contains("mdp="));
    QVERIFY(!text.contains("dupont"));

    const Identification id = ReadIdentification(settingsFile());
    QCOMPARE(id.mode, QStringLiteral("1"));
    QCOMPARE(id.login, QString());
    QCOMPARE(id.password, QString());
}

void TestOptions::longPasswordSurvives()
{
    // Its stored form (369 digits) is longer than a classic profile reader's
    // 254 characters; it must come back whole.
    QString password;
    // Walks through the codes 33 ('!') to 122 ('z'). As 7 and 90 have no common factor, the first
    // 90 characters are all different and cover that whole range, INI separators and quotes
    // included; the last 30 repeat the start.
    for (int i = 0; i < 120; ++i)
        password.append(QChar(u'!' + (i * 7) % 90));
    QCOMPARE(password.size(), 120);
    QCOMPARE(ValidateAndWriteOptions(settingsFile(), false, QStringLiteral("dupont"), password), OptionsError::None);
    // 3 * 120 + 9 = 369. The length is checked apart from the password so that a cut in the stored
    // text shows up as such.
    QCOMPARE(LireINI(kSection, QStringLiteral("Mdp"), settingsFile()).size(), 369);
    QCOMPARE(ReadIdentification(settingsFile()).password, password);
}

void TestOptions::olderShiftFormRead()
{
    // Passwords stored by older versions in the shift form still read back.
    const QString password = QStringLiteral("stuvwxyz");
    // Shifting by the negated key makes the stored form; ReadIdentification has to recognise it
    // and shift it back.
    const QString shifted = DecaleTexte(password, -ScrambleKey());
    // A control character, a space or a DEL might not survive the trip through a text file, and
    // the test would then fail for a reason that has nothing to do with the shift.
    if (std::any_of(shifted.cbegin(), shifted.cend(), [](QChar c) { return c.unicode() < 33 || c.unicode() == 127; }))
        QSKIP("the shift form of the sample is not printable with this build's scrambling key");
    // Written key by key because ValidateAndWriteOptions would store the digit form instead. No
    // Login is written: the password is read without it.
    EcrireINI(kSection, QStringLiteral("Mode"), QStringLiteral("2"), settingsFile());
    EcrireINI(kSection, QStringLiteral("Mdp"), shifted, settingsFile());
    QCOMPARE(ReadIdentification(settingsFile()).password, password);
}

void TestOptions::lookupsInFlightRead_data()
{
    QTest::addColumn<QString>("stored"); // null: no key at all
    QTest::addColumn<int>("read");
    // clang-format off
    QTest::newRow("no key: the default")   << QString()                << 4;
    QTest::newRow("empty: the default")    << QStringLiteral("")       << 4;
    QTest::newRow("one")                   << QStringLiteral("1")      << 1;
    QTest::newRow("eight")                 << QStringLiteral("8")      << 8;
    QTest::newRow("the most")              << QStringLiteral("64")     << 64;
    QTest::newRow("spaces around")         << QStringLiteral(" 12 ")   << 12;
    QTest::newRow("zero: the least")       << QStringLiteral("0")      << 1;
    QTest::newRow("negative: the least")   << QStringLiteral("-3")     << 1;
    QTest::newRow("too many: the most")    << QStringLiteral("65")     << 64;
    QTest::newRow("past an int: the default") << QStringLiteral("99999999999") << 4;
    QTest::newRow("not a number")          << QStringLiteral("beaucoup") << 4;
    QTest::newRow("a number and text")     << QStringLiteral("8x")     << 4;
    // clang-format on
}

// Read like the other settings, and never out of bounds whatever the file says.
void TestOptions::lookupsInFlightRead()
{
    QFETCH(QString, stored);
    QFETCH(int, read);
    // The identification beside it is not disturbed by it, nor it by them.
    QCOMPARE(ValidateAndWriteOptions(settingsFile(), false, QStringLiteral("demo"), QStringLiteral("pw")),
             OptionsError::None);
    // Tests for null and not for empty, so that the row with an empty text still writes its key.
    if (!stored.isNull())
        EcrireINI(kSection, QStringLiteral("RecherchesSimultanees"), stored, settingsFile());
    QCOMPARE(ReadLookupsInFlight(settingsFile()), read);
    QCOMPARE(ReadIdentification(settingsFile()).login, QStringLiteral("DEMO"));
}

void TestOptions::lookupsInFlightWritten_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("stored");
    // clang-format off
    QTest::newRow("within bounds") << 16  << QStringLiteral("16");
    QTest::newRow("below")         << 0   << QStringLiteral("1");
    QTest::newRow("above")         << 500 << QStringLiteral("64");
    // clang-format on
}

void TestOptions::lookupsInFlightWritten()
{
    QFETCH(int, written);
    QFETCH(QString, stored);
    // The bounds are applied on writing too: 500 is stored as "64", so the file itself never
    // receives the 500. Nothing was validated before this call, so it also has to work with no
    // settings file yet.
    WriteLookupsInFlight(settingsFile(), written);
    QCOMPARE(LireINI(kSection, QStringLiteral("RecherchesSimultanees"), settingsFile()), stored);
    QCOMPARE(ReadLookupsInFlight(settingsFile()), stored.toInt());
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
