/*
 * Checks the reading and writing of an INI settings file and the choice of where that file lives,
 * by comparing exact bytes on disk, returned values and resolved paths. LireINI gives a value or
 * an empty string, and EcrireINI answers "1" or "0" as text, so the read and write tests put a
 * file in place, call one or both, then look at the file again. The path tests use the installed
 * folders and write permissions of the system, or a list and a write test passed in by the case.
 * Tests share a temporary folder that is made anew before each run, while the redirection of the
 * user's folder is set up once and must come before any path is resolved.
 */
#include "account/Cryptage.h"
#include "platform/Files.h"
#include "settings/FichiersINI.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

const QString S = QStringLiteral("OPTIONS");

// The user's folder of settings as the system names it: ~/.config (the
// test's own under QStandardPaths' test mode), %APPDATA% on Windows (which
// the suite points at a folder of its own, with Qt's "qttest" under it).
QString ExpectedUserFolder()
{
#ifdef Q_OS_WIN
    // The variable is read at the time of the call, so this follows the value that initTestCase
    // puts there. Called earlier, it would name the real user's folder.
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) + QStringLiteral("/qttest");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
}

} // namespace

// QtTest finds the tests through the private slots and runs them in the order declared here. A
// slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row. A new test must be declared among these slots to run.
class TestFichiersINI : public QObject {
    Q_OBJECT
private slots:
    // QtTest knows these two by name: initTestCase runs once before the tests, init before each
    // test and before each row of a table.
    void initTestCase();
    void init();

    void missingFileReadsEmpty();
    void writeCreatesFileAndSection();
    void readRules_data();
    void readRules();
    void writeKeepsOtherLines_data();
    void writeKeepsOtherLines();
    void windows1252OnDisk();
    void longValuesComeBackWhole();
    void changesOnDiskAreSeen();
    void emptyValuesStayPresent();
    void lineBreaksAreRefused();
    void failedWriteReportsZero();
    void readOnlyFolderKeepsOldFile();
    void newFileIsOwnerOnly();
    void existingFileKeepsItsPermissions();
    void noTemporaryFileLeftBehind();
    void robustAgainstRandomFiles();

    void resolveOverride();
    void resolveProgramFolder();
    void resolveChoice_data();
    void resolveChoice();
    void resolveInstalledProgram();
    void userSettingsShared();
    void resolveFallsBackToUserConfig();
    void resolveReadOnlyProgramFolder();
    void installedRootsOfTheSystem();
    void stampFollowsChanges();
    void heldFileIsNotReplaced();

private:
    // Held by pointer so that init can replace it: giving it a new folder destroys the one before,
    // and QTemporaryDir then removes that folder from the disk with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives as long as the test object, unlike m_dir, because the environment variable set in
    // initTestCase keeps naming this folder through the whole run.
    QTemporaryDir m_appData; // %APPDATA% on Windows
    // A path inside m_dir, set by init. The file itself does not exist until a test writes it, so
    // a test may start from the missing file.
    QString m_file;
};

// Test mode turns the writable locations of QStandardPaths away from the user's real settings. It
// must be on before a test asks for the user's path, since some of these tests write and even
// remove that folder.
void TestFichiersINI::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
#ifdef Q_OS_WIN
    QVERIFY(m_appData.isValid());
    qputenv("APPDATA", QDir::toNativeSeparators(m_appData.path()).toLocal8Bit());
#endif
}

// Gives the coming test or table row an empty folder, so nothing written by one case can be read
// by the next. A failed QVERIFY here makes QtTest skip the test function itself.
void TestFichiersINI::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("Trivane.ini"));
}

void TestFichiersINI::missingFileReadsEmpty()
{
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QString());
    // Reading must leave no trace: a read that created an empty file would pass the comparison
    // above but fail here.
    QVERIFY(!QFile::exists(m_file));
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_dir->path()), QString()); // a folder, not a file
}

void TestFichiersINI::writeCreatesFileAndSection()
{
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), m_file), QStringLiteral("1"));
    QCOMPARE(ReadAll(m_file), QByteArray("[OPTIONS]\r\nMode=2\r\n"));
    QCOMPARE(EcrireINI(S, QStringLiteral("Login"), QStringLiteral("DUPONT"), m_file), QStringLiteral("1"));
    // The value is text, not a number: the leading zero of "077105" must reach the file and come
    // back.
    QCOMPARE(EcrireINI(S, QStringLiteral("Mdp"), QStringLiteral("077105"), m_file), QStringLiteral("1"));
    QCOMPARE(ReadAll(m_file), QByteArray("[OPTIONS]\r\nMode=2\r\nLogin=DUPONT\r\nMdp=077105\r\n"));
    QCOMPARE(LireINI(S, QStringLiteral("Login"), m_file), QStringLiteral("DUPONT"));
}

// Each row gives the raw bytes of a file, the section and key to ask for, and the expected value.
// QCOMPARE holds a null and an empty QString equal, so QString() stands here for an absent key as
// well as for a key with nothing after "=".
void TestFichiersINI::readRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("[OPTIONS]\r\nMode=1\r\n") << S << QStringLiteral("Mode")
                           << QStringLiteral("1");
    QTest::newRow("section and key case")
        << QByteArray("[options]\r\nMODE=2\r\n") << S << QStringLiteral("mode") << QStringLiteral("2");
    QTest::newRow("spaces not significant")
        << QByteArray("  [ OPTIONS ]  \r\n  Mode  =  2  \r\n") << S << QStringLiteral("Mode") << QStringLiteral("2");
    QTest::newRow("tabs not significant") << QByteArray("[OPTIONS]\r\n\tLogin\t=\tDUPONT\t\r\n") << S
                                          << QStringLiteral("Login") << QStringLiteral("DUPONT");
    QTest::newRow("LF only") << QByteArray("[AUTRE]\nx=1\n[OPTIONS]\nLogin=MARTIN\nMdp=123\n") << S
                             << QStringLiteral("Login") << QStringLiteral("MARTIN");
    QTest::newRow("no final line break") << QByteArray("[OPTIONS]\r\nMdp=987") << S << QStringLiteral("Mdp")
                                         << QStringLiteral("987");
    QTest::newRow("missing key") << QByteArray("[OPTIONS]\r\nMode=1\r\n") << S << QStringLiteral("Login") << QString();
    QTest::newRow("missing section") << QByteArray("[AUTRE]\r\nMode=1\r\n") << S << QStringLiteral("Mode") << QString();
    // Mode stands both before and after the wanted section but not inside it. A search that
    // ignored where a section starts would return 9, one that ignored where it ends would return
    // 8.
    QTest::newRow("key of another section")
        << QByteArray("[AUTRE]\r\nMode=9\r\n[OPTIONS]\r\nLogin=A\r\n[X]\r\nMode=8\r\n") << S << QStringLiteral("Mode")
        << QString();
    QTest::newRow("key before any section")
        << QByteArray("Mode=9\r\n[OPTIONS]\r\n") << S << QStringLiteral("Mode") << QString();
    // Guards against comparing by prefix in either direction: "ModeX" starts with the wanted key,
    // and the wanted key starts with "Mod".
    QTest::newRow("longer key is another key")
        << QByteArray("[OPTIONS]\r\nModeX=3\r\nMod=4\r\n") << S << QStringLiteral("Mode") << QString();
    QTest::newRow("first of a repeated key")
        << QByteArray("[OPTIONS]\r\nMode=1\r\nMode=2\r\n") << S << QStringLiteral("Mode") << QStringLiteral("1");
    // The line is cut at its first "=" only, so "Login=A B=C" gives the key Login and the value "A
    // B=C".
    QTest::newRow("value keeps inner spaces and =")
        << QByteArray("[OPTIONS]\r\nLogin=A B=C\r\n") << S << QStringLiteral("Login") << QStringLiteral("A B=C");
    QTest::newRow("empty value") << QByteArray("[OPTIONS]\r\nLogin=\r\n") << S << QStringLiteral("Login") << QString();
    // The key is asked for with its semicolon. Asking for "Mode" would prove little, since ";Mode"
    // is a different name anyway; this shows that the line is not taken as a key at all.
    QTest::newRow("comment line is no key")
        << QByteArray("[OPTIONS]\r\n;Mode=1\r\n") << S << QStringLiteral(";Mode") << QString();
    // Without its closing bracket the header opens no section, so the Mode line below it belongs
    // to none and is not found.
    QTest::newRow("broken header is no section")
        << QByteArray("[OPTIONS\r\nMode=1\r\n") << S << QStringLiteral("Mode") << QString();
    QTest::newRow("empty file") << QByteArray() << S << QStringLiteral("Mode") << QString();
}

void TestFichiersINI::readRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QVERIFY(WriteAll(m_file, content));
    QCOMPARE(LireINI(section, key, m_file), value);
}

// Each row compares the whole file before and after one write to the OPTIONS section, so a lost,
// moved or reformatted line shows up as well as a wrong value.
void TestFichiersINI::writeKeepsOtherLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The replaced line keeps the key as the file spells it and loses the spaces around it: "
    // MODE = 1 " asked for as "Mode" becomes "MODE=2". The "Taille" line keeps its spaces because
    // it is not the one written. The first line mixes multi-byte accents with a lone E9 byte,
    // which must all come back unchanged.
    QTest::newRow("replace, other lines exactly kept")
        << QByteArray(
               "; réglages\xE9\r\n\r\n[Affichage]\r\n  Taille = 12  \r\n\r\n[options]\r\n  MODE = 1 \r\nInconnu=x y\r\n"
               "\r\n[Fin]\r\nz\r\n")
        << QStringLiteral("Mode") << QStringLiteral("2")
        << QByteArray(
               "; réglages\xE9\r\n\r\n[Affichage]\r\n  Taille = 12  \r\n\r\n[options]\r\nMODE=2\r\nInconnu=x y\r\n"
               "\r\n[Fin]\r\nz\r\n");
    // The new line goes straight after "Mode=2", before the blank line that separates the
    // sections. Login in [Autre] is another section's key and must be neither changed nor taken
    // for the wanted one.
    QTest::newRow("new key after the section's last line")
        << QByteArray("[OPTIONS]\r\nMode=2\r\n\r\n[Autre]\r\nLogin=NON\r\n") << QStringLiteral("Login")
        << QStringLiteral("DUPONT")
        << QByteArray("[OPTIONS]\r\nMode=2\r\nLogin=DUPONT\r\n\r\n[Autre]\r\nLogin=NON\r\n");
    // A section that does not exist yet is added at the end, with one blank line between it and
    // what stood before.
    QTest::newRow("new section appended")
        << QByteArray("[Autre]\r\nMode=9\r\n") << QStringLiteral("Mode") << QStringLiteral("1")
        << QByteArray("[Autre]\r\nMode=9\r\n\r\n[OPTIONS]\r\nMode=1\r\n");
    QTest::newRow("LF-only file written with CR LF")
        << QByteArray("# x\n[OPTIONS]\nMode=1\n") << QStringLiteral("Mode") << QStringLiteral("2")
        << QByteArray("# x\r\n[OPTIONS]\r\nMode=2\r\n");
    // The last line has to be ended before another is added, otherwise the file would hold
    // "Mode=1Login=A" and both settings would be lost.
    QTest::newRow("last line without line break")
        << QByteArray("[OPTIONS]\r\nMode=1") << QStringLiteral("Login") << QStringLiteral("A")
        << QByteArray("[OPTIONS]\r\nMode=1\r\nLogin=A\r\n");
    // Writing changes the same line that reading returns, the first one. If the last were changed
    // instead, LireINI would still give "1" after a write that reported success.
    QTest::newRow("only the first of a repeated key")
        << QByteArray("[OPTIONS]\r\nMode=1\r\nMode=1\r\n") << QStringLiteral("mode") << QStringLiteral("2")
        << QByteArray("[OPTIONS]\r\nMode=2\r\nMode=1\r\n");
    QTest::newRow("empty section at the end") << QByteArray("[OPTIONS]\r\n") << QStringLiteral("Mdp")
                                              << QStringLiteral("1") << QByteArray("[OPTIONS]\r\nMdp=1\r\n");
    // The key and the value are both trimmed at their ends, while the space inside "JEAN DUPONT"
    // stays. The empty "before" makes this row start without a file.
    QTest::newRow("value trimmed like on reading")
        << QByteArray() << QStringLiteral(" Login ") << QStringLiteral("  JEAN DUPONT ")
        << QByteArray("[OPTIONS]\r\nLogin=JEAN DUPONT\r\n");
    // The lengths are given because the bytes include a zero, at which a plain C string would end.
    // Before: 7 bytes, a line break of 2, a header of 9 and its break of 2 make 20. After:
    // "Mode=1" and its break add 8, which makes 28.
    QTest::newRow("undefined code page bytes kept")
        << QByteArray("\x81\x8D\x8F\x90\x9D\x00\x7F\r\n[OPTIONS]\r\n", 20) << QStringLiteral("Mode")
        << QStringLiteral("1") << QByteArray("\x81\x8D\x8F\x90\x9D\x00\x7F\r\n[OPTIONS]\r\nMode=1\r\n", 28);
}

void TestFichiersINI::writeKeepsOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // An empty "before" writes nothing, so such a row tests creation from a missing file rather
    // than the filling of an empty one.
    if (!before.isEmpty())
        QVERIFY(WriteAll(m_file, before));
    QCOMPARE(EcrireINI(S, key, value, m_file), QStringLiteral("1"));
    QCOMPARE(ReadAll(m_file), after);
    // Reads back with the key as the row spells it, spaces or case included, so that both
    // functions are held to the same rule for names.
    QCOMPARE(LireINI(S, key, m_file), value.trimmed());
}

void TestFichiersINI::windows1252OnDisk()
{
    QCOMPARE(EcrireINI(S, QStringLiteral("Login"), QStringLiteral("ÉTÉ€Œ"), m_file), QStringLiteral("1"));
    // One byte per character on disk: É is C9, € is 80 and Œ is 8C. In UTF-8 the same text would
    // take more bytes and this comparison would fail.
    QCOMPARE(ReadAll(m_file), QByteArray("[OPTIONS]\r\nLogin=\xC9T\xC9\x80\x8C\r\n"));
    QCOMPARE(LireINI(S, QStringLiteral("Login"), m_file), QStringLiteral("ÉTÉ€Œ"));
    // A character the code page lacks is stored as "?".
    QCOMPARE(EcrireINI(S, QStringLiteral("Login"), QStringLiteral("A中B"), m_file), QStringLiteral("1"));
    QCOMPARE(LireINI(S, QStringLiteral("Login"), m_file), QStringLiteral("A?B"));
    // Sections and keys with accents compare without regard to case too.
    QVERIFY(WriteAll(m_file, QByteArray("[R\xC9GLAGES]\r\nCl\xC9=1\r\n")));
    // The file holds capital É (byte C9) and the request has small é, so the comparison must know
    // the case of accented letters, not just that of A to Z.
    QCOMPARE(LireINI(QStringLiteral("réglages"), QStringLiteral("clé"), m_file), QStringLiteral("1"));
}

void TestFichiersINI::longValuesComeBackWhole()
{
    // Builds 400 digits, 0123456789 over and over, so that a value cut short or shifted differs
    // from the expected one.
    QString value;
    for (int i = 0; i < 400; ++i)
        value.append(QChar(char16_t('0' + i % 10)));
    QCOMPARE(EcrireINI(S, QStringLiteral("Mdp"), value, m_file), QStringLiteral("1"));
    QCOMPARE(LireINI(S, QStringLiteral("Mdp"), m_file), value);

    // A 120-character password scrambles to 369 characters and still reads back.
    QString password;
    // Alternates é at odd places with capital letters at even ones (A, C, E and on to Y, then A
    // again), so the scrambling meets accented characters as well as plain ones.
    for (int i = 0; i < 120; ++i)
        password.append(QChar(char16_t(i % 2 ? u'é' : u'A' + i % 26)));
    const QString scrambled = Crypte(password, ScrambleKey());
    // Makes sure the case still tests a long value: should the scrambled text become shorter, this
    // fails instead of letting the test pass without proving anything.
    QVERIFY(scrambled.size() > 254);
    QCOMPARE(EcrireINI(S, QStringLiteral("Mdp"), scrambled, m_file), QStringLiteral("1"));
    QCOMPARE(Decrypte(LireINI(S, QStringLiteral("Mdp"), m_file), ScrambleKey()), password);
}

void TestFichiersINI::changesOnDiskAreSeen()
{
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), m_file), QStringLiteral("1"));
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QStringLiteral("2"));
    // The new content has the same number of bytes as the file it replaces, so a reader that kept
    // the earlier value and compared sizes alone would still answer "2".
    QVERIFY(WriteAll(m_file, QByteArray("[OPTIONS]\r\nMode=1\r\n")));
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QStringLiteral("1"));
    QVERIFY(QFile::remove(m_file));
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QString());
}

void TestFichiersINI::emptyValuesStayPresent()
{
    // IP mode validated after login mode: Login and Mdp stay, empty.
    EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), m_file);
    EcrireINI(S, QStringLiteral("Login"), QStringLiteral("DUPONT"), m_file);
    EcrireINI(S, QStringLiteral("Mdp"), QStringLiteral("077"), m_file);
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("1"), m_file), QStringLiteral("1"));
    QCOMPARE(EcrireINI(S, QStringLiteral("Login"), QString(), m_file), QStringLiteral("1"));
    QCOMPARE(EcrireINI(S, QStringLiteral("Mdp"), QString(), m_file), QStringLiteral("1"));
    // The bytes are compared because LireINI returns an empty string both for "Login=" and for no
    // Login line. Writing an empty value must keep the line, in its place.
    QCOMPARE(ReadAll(m_file), QByteArray("[OPTIONS]\r\nMode=1\r\nLogin=\r\nMdp=\r\n"));
}

void TestFichiersINI::lineBreaksAreRefused()
{
    EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), m_file);
    const QByteArray before = ReadAll(m_file);
    // A login holding a line break would plant a line of its own ("Mode=1").
    QCOMPARE(EcrireINI(S, QStringLiteral("Login"), QStringLiteral("A\r\nMode=1"), m_file), QStringLiteral("0"));
    QCOMPARE(EcrireINI(S, QStringLiteral("Login"), QStringLiteral("A\nB"), m_file), QStringLiteral("0"));
    QCOMPARE(EcrireINI(S, QStringLiteral("Log\rin"), QStringLiteral("A"), m_file), QStringLiteral("0"));
    QCOMPARE(EcrireINI(QStringLiteral("OPT\nIONS"), QStringLiteral("Login"), QStringLiteral("A"), m_file),
             QStringLiteral("0"));
    // A key containing "=" could not be read back: "A=B=1" would be cut at the first "=" into the
    // key A and the value "B=1".
    QCOMPARE(EcrireINI(S, QStringLiteral("A=B"), QStringLiteral("1"), m_file), QStringLiteral("0"));
    // An empty key or section name is refused as well, with the same "0".
    QCOMPARE(EcrireINI(S, QString(), QStringLiteral("1"), m_file), QStringLiteral("0"));
    QCOMPARE(EcrireINI(QString(), QStringLiteral("Mode"), QStringLiteral("1"), m_file), QStringLiteral("0"));
    // Reading Mode alone would not be enough here: a planted "Mode=1" would come after "Mode=2",
    // and the first of a repeated key wins. The bytes show that nothing was added.
    QCOMPARE(ReadAll(m_file), before);
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QStringLiteral("2"));
}

void TestFichiersINI::failedWriteReportsZero()
{
    // A "folder" that is a plain file cannot hold the settings, even for root.
    const QString notAFolder = m_dir->filePath(QStringLiteral("fichier"));
    QVERIFY(WriteAll(notAFolder, QByteArray("x")));
    const QString path = notAFolder + QStringLiteral("/Trivane.ini");
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), path), QStringLiteral("0"));
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), path), QString());
    // The file standing where a folder was expected must come through the failed write unchanged.
    QCOMPARE(ReadAll(notAFolder), QByteArray("x"));
    // Nor can a missing folder.
    const QString missing = m_dir->filePath(QStringLiteral("absent/Trivane.ini"));
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), missing), QStringLiteral("0"));
    // The write does not create the folder of its path. Making the user's folder is the work of
    // the path resolution, as resolveFallsBackToUserConfig checks.
    QVERIFY(!QFile::exists(missing));
    // A folder in the file's place.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dossier.ini")));
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), m_dir->filePath(QStringLiteral("dossier.ini"))),
             QStringLiteral("0"));
}

void TestFichiersINI::readOnlyFolderKeepsOldFile()
{
    const QString folder = m_dir->filePath(QStringLiteral("lecture"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Trivane.ini");
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), path), QStringLiteral("1"));
    const QByteArray before = ReadAll(path);
    const QFile::Permissions writable = QFile::permissions(folder);
    // Takes the right to write away from the folder only. The file in it stays writable for its
    // owner, so the refusal expected below comes from the folder.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // The guard runs on each way out, including the early return of a failed QCOMPARE or of QSKIP.
    // Without the right restored, the temporary folder could not be emptied and removed.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, writable); });
    if (QFileInfo(folder).isWritable())
        QSKIP("the folder stays writable for this user (root): a read-only folder cannot be made");
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("1"), path), QStringLiteral("0"));
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), path), QStringLiteral("2"));
    // Hidden files are listed too, so a temporary file left by the refused write would be seen.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Trivane.ini")});
}

void TestFichiersINI::newFileIsOwnerOnly()
{
#ifdef Q_OS_UNIX
    // With the mask at 0 the system takes no permission away, so the 0600 found below must come
    // from the write itself. Under a strict mask such as 077 a file created with 0666 would also
    // end as 0600 and prove nothing. The mask belongs to the whole process, hence the guard.
    const mode_t old = ::umask(0);
    const auto restore = qScopeGuard([old] { ::umask(old); });
    QCOMPARE(EcrireINI(S, QStringLiteral("Mdp"), QStringLiteral("123"), m_file), QStringLiteral("1"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(m_file).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
#else
    QSKIP("owner-only mode is a Unix matter");
#endif
}

void TestFichiersINI::existingFileKeepsItsPermissions()
{
#ifdef Q_OS_UNIX
    QVERIFY(WriteAll(m_file, QByteArray("[OPTIONS]\r\nMode=1\r\n")));
    // Read and write for the owner and read for the group make 0640, chosen to differ from the
    // 0600 that a new file gets: a save that puts a new file in place must carry the permissions
    // over.
    QVERIFY(QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), m_file), QStringLiteral("1"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(m_file).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
#else
    QSKIP("Unix permissions");
#endif
}

void TestFichiersINI::noTemporaryFileLeftBehind()
{
    for (int i = 0; i < 20; ++i)
        QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QString::number(i), m_file), QStringLiteral("1"));
    // Lists folders and hidden entries too, so a leftover of any of the 20 writes would appear
    // beside the settings file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Trivane.ini")});
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QStringLiteral("19"));
}

void TestFichiersINI::robustAgainstRandomFiles()
{
    // The fixed seed makes the same 200 files on each run, so a failure can be repeated.
    QRandomGenerator rng(5);
    const char alphabet[] = "[]=;# \t\r\nOPTIONSoptionsModeLogin12";
    for (int round = 0; round < 200; ++round) {
        const int length = int(rng.bounded(200));
        QByteArray bytes(length, Qt::Uninitialized);
        // Odd rounds use any byte value, zeros included. Even rounds draw from characters that
        // matter to the format, which makes headers, keys and broken lines far more likely. The "-
        // 1" leaves out the zero that ends the string.
        for (int i = 0; i < length; ++i)
            bytes[i] = round % 2 ? char(rng.bounded(256)) : alphabet[rng.bounded(int(sizeof alphabet - 1))];
        QVERIFY(WriteAll(m_file, bytes));
        // The results are not compared, as random content has no known answer. The calls only have
        // to return.
        LireINI(S, QStringLiteral("Mode"), m_file);
        LireINI(S, QStringLiteral("Login"), m_file);
        const QString value = QStringLiteral("V%1").arg(round);
        QCOMPARE(EcrireINI(S, QStringLiteral("Login"), value, m_file), QStringLiteral("1"));
        QCOMPARE(LireINI(S, QStringLiteral("Login"), m_file), value);
        // Every other line is still there.
        const QByteArray after = ReadAll(m_file);
        // Lines with "=" are passed over, since one of them may be the Login line just replaced.
        // The "\r" is taken off because a line that ended in LF alone is written back with CR LF.
        // The check looks for the text anywhere in the file, not for its position.
        const QList<QByteArray> lines = bytes.split('\n');
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.contains('=') && !line.isEmpty())
                QVERIFY(after.contains(line));
        }
    }
}

void TestFichiersINI::resolveOverride()
{
    QCOMPARE(ResolveSettingsPath(m_file), m_file);
    const QString relative = QStringLiteral("sous/../essai.ini");
    // The answer is absolute and cleaned: "sous/.." cancels out, even though no folder "sous" is
    // needed, and the rest is taken from the current folder.
    QCOMPARE(ResolveSettingsPath(relative), QDir::current().absoluteFilePath(QStringLiteral("essai.ini")));
    QVERIFY(QFileInfo(ResolveSettingsPath(relative)).isAbsolute());
    // A path given by the caller wins over the program's folder, which plays no part here.
    QCOMPARE(ResolveSettingsPathFor(m_file, QStringLiteral("/ailleurs")), m_file);
}

void TestFichiersINI::resolveProgramFolder()
{
    QCOMPARE(ResolveSettingsPathFor(QString(), m_dir->path()), m_dir->filePath(QStringLiteral("Trivane.ini")));
    // The tests run from the build tree, as the build's own programs do.
    const QString appDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(appDir).isWritable())
        QCOMPARE(ResolveSettingsPath(), QDir(appDir).filePath(QStringLiteral("Trivane.ini")));
}

namespace {

// A link of the system to a folder, as a program's folder may be reached.
bool MakeFolderLink(const QString &target, const QString &link)
{
#ifdef Q_OS_WIN
    // Symbolic links need a privilege or the developer mode; without them
    // the system says no and the case is skipped.
    return CreateSymbolicLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
                               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        && QFileInfo(link + QStringLiteral("/bin")).isDir();
#else
    // On Unix this is a symbolic link, which path lookups follow: "lien/bin" under the tree is
    // then the folder "usr/bin" itself.
    return QFile::link(target, link);
#endif
}

} // namespace

// Each case builds a program folder in a temporary tree whose "usr" folder
// stands for the installed programs; the write test is injected, so that a
// read-only folder is read-only for root too.
void TestFichiersINI::resolveChoice_data()
{
    QTest::addColumn<QString>("folder"); // the program's folder, under the tree
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<QString>("fileThere");    // "": none; "rw" or "ro": an earlier Trivane.ini
    QTest::addColumn<bool>("inProgramFolder"); // else the user's configuration folder

    // The plain literals go into QString columns: QTest stores a char pointer streamed into a row
    // as a QString.
    QTest::newRow("build folder") << "build/bin" << true << "" << true;
    QTest::newRow("build folder, earlier file") << "build/bin" << true << "rw" << true;
    QTest::newRow("read-only folder") << "lecture/bin" << false << "" << false;
    QTest::newRow("read-only folder and file") << "lecture/bin" << false << "ro" << false;
    QTest::newRow("read-only folder, writable earlier file") << "lecture/bin" << false << "rw" << true;
    QTest::newRow("installed, writable (root)") << "usr/bin" << true << "" << false;
    QTest::newRow("installed, deeper") << "usr/lib/trivane" << true << "" << false;
    // An earlier settings file that can be written wins over the rule for installed programs, so
    // settings already kept there go on being used.
    QTest::newRow("installed, earlier writable file") << "usr/bin" << true << "rw" << true;
    QTest::newRow("installed, earlier read-only file") << "usr/bin" << false << "ro" << false;
    QTest::newRow("the installed root itself") << "usr" << true << "" << false;
    // "usrlocal" begins with the letters of "usr" but is not inside it. Comparing paths as plain
    // text without the separator would wrongly call this program installed.
    QTest::newRow("name only starts like the root") << "usrlocal/bin" << true << "" << true;
    // Reached as "lien/bin", the folder lies in "usr/bin" once the link is followed, so the
    // comparison with the installed folders needs the real path.
    QTest::newRow("link into the installed tree") << "lien/bin" << true << "" << false;
    // The injected test would say that this folder is writable, but it does not exist, so being
    // writable is not enough for it to be chosen.
    QTest::newRow("missing folder") << "absent/bin" << true << "" << false;
}

void TestFichiersINI::resolveChoice()
{
    QFETCH(QString, folder);
    QFETCH(bool, folderWritable);
    QFETCH(QString, fileThere);
    QFETCH(bool, inProgramFolder);

    const QDir tree(m_dir->path());
    QVERIFY(tree.mkpath(QStringLiteral("usr/bin")));
    QVERIFY(tree.mkpath(QStringLiteral("usr/lib/trivane")));
    const QString programDir = tree.filePath(folder);
    // The link must come before the mkpath below. In the other order mkpath would create "lien" as
    // an ordinary folder, and the case would no longer lead into the installed tree.
    if (folder.startsWith(QLatin1String("lien/"))) {
        // On Windows QFile::link makes a shortcut (.lnk), which no program
        // runs from: only a real link of the system (a junction or a
        // symbolic link) leads a program's folder into the installed tree.
        if (!MakeFolderLink(tree.filePath(QStringLiteral("usr")), tree.filePath(QStringLiteral("lien"))))
            QSKIP("no folder link can be made here");
    }
    if (!folder.startsWith(QLatin1String("absent")))
        QVERIFY(tree.mkpath(folder));
    const QString beside = QDir(programDir).filePath(QStringLiteral("Trivane.ini"));
    if (!fileThere.isEmpty())
        QVERIFY(WriteAll(beside, QByteArray("[OPTIONS]\r\nMode=2\r\n")));

    // Answers from the row for the two paths under test and asks the disk for others. Both sides
    // are cleaned first, so that a path written with "./" or a double separator still matches.
    const auto canWrite = [&](const QString &path) {
        if (QDir::cleanPath(path) == QDir::cleanPath(beside))
            return fileThere == QLatin1String("rw");
        if (QDir::cleanPath(path) == QDir::cleanPath(programDir))
            return folderWritable;
        return QFileInfo(path).isWritable();
    };
    // The tree's own "usr" takes the place of the system's list of installed folders, so the
    // result does not depend on the machine or on where its temporary folder lies.
    const QString resolved = ResolveSettingsPathFor(QString(), programDir, {tree.filePath(QStringLiteral("usr"))},
                                                    canWrite);
    QCOMPARE(resolved, inProgramFolder ? beside : UserSettingsPath());
}

// The real list of installed folders, with the real write test: a program in
// /usr/bin keeps its settings in the user's folder, whether this user may
// write /usr/bin (root) or not.
void TestFichiersINI::resolveInstalledProgram()
{
#ifdef Q_OS_WIN
    // Installed for the whole machine, or by this user alone under
    // %LOCALAPPDATA%\Programs, which this user may write.
    const QString programFiles = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramFiles"));
    QVERIFY(QFileInfo(programFiles).isDir());
    QCOMPARE(ResolveSettingsPathFor(QString(), programFiles), UserSettingsPath());
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    QVERIFY(QFileInfo(local).isDir());
    QVERIFY(QDir().mkpath(local + QStringLiteral("/Programs")));
    QTemporaryDir perUser(local + QStringLiteral("/Programs/Trivane-test-XXXXXX"));
    QVERIFY(perUser.isValid());
    // Shows that the refusal below comes from where the folder lies, not from a lack of rights:
    // this user may write it.
    QVERIFY(QFileInfo(perUser.path()).isWritable());
    QCOMPARE(ResolveSettingsPathFor(QString(), perUser.path()), UserSettingsPath());
    // The same folders written otherwise (case, separators) are the same.
    QCOMPARE(ResolveSettingsPathFor(QString(), QDir::toNativeSeparators(perUser.path().toUpper())),
             UserSettingsPath());
    QVERIFY(UserSettingsPath().startsWith(QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) + u'/',
                                          Qt::CaseInsensitive));
#else
    if (!QFileInfo(QStringLiteral("/usr/bin")).isDir())
        QSKIP("no /usr/bin on this system");
    QCOMPARE(ResolveSettingsPathFor(QString(), QStringLiteral("/usr/bin")), UserSettingsPath());
#endif
}

// The window and trivane-cli run under different program names and must
// still read and write one file.
void TestFichiersINI::userSettingsShared()
{
    const QString name = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    // These names belong to the whole process, so they are put back even when a comparison fails
    // and leaves the test early.
    const auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setOrganizationName(organization);
    });
    QCoreApplication::setApplicationName(QStringLiteral("trivane-cli"));
    QCoreApplication::setOrganizationName(QString());
    const QString fromCli = UserSettingsPath();
    QCoreApplication::setApplicationName(QStringLiteral("Trivane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Olmero"));
    QCOMPARE(UserSettingsPath(), fromCli);
    QCOMPARE(fromCli, QDir(ExpectedUserFolder()).filePath(QStringLiteral("Olmero/Trivane.ini")));
}

void TestFichiersINI::resolveFallsBackToUserConfig()
{
    const QString folder = QDir(ExpectedUserFolder()).filePath(QStringLiteral("Olmero"));
    // Removed first so that finding the folder after the call proves that the call made it. Test
    // mode, or the replaced variable on Windows, keeps this away from the user's real settings.
    QVERIFY(QDir(folder).removeRecursively());
    const QString resolved = ResolveSettingsPathFor(QString(), m_dir->filePath(QStringLiteral("absent")));
    QCOMPARE(resolved, QDir(folder).filePath(QStringLiteral("Trivane.ini")));
    // The folder is made, so that the options panel can write the file.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("1"), resolved), QStringLiteral("1"));
    QDir(folder).removeRecursively();
}

// The same with the disk's own permissions, where they hold (not for root).
void TestFichiersINI::resolveReadOnlyProgramFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("programme"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    if (QFileInfo(folder).isWritable())
        QSKIP("the folder stays writable for this user (root): the injected cases of resolveChoice cover it");
    QCOMPARE(ResolveSettingsPathFor(QString(), folder), UserSettingsPath());
}

// The folders that make a program an installed one, as the system names them.
void TestFichiersINI::installedRootsOfTheSystem()
{
    const QStringList roots = InstalledProgramRoots();
    // The folder is brought to "/" separators and a clean form before the search, which is the
    // form the list is expected to hold, and compared with the case rule of the platform.
    const auto has = [&roots](const QString &folder) {
        return roots.contains(QDir::cleanPath(QDir::fromNativeSeparators(folder)), Files::PathCase());
    };
#ifdef Q_OS_WIN
    for (const char *name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString folder = qEnvironmentVariable(name);
        // A variable may be unset, depending on the system and on the kind of process, and then
        // there is no folder to look for. The name is passed as the message so that a failure
        // tells which one was not found.
        if (!folder.isEmpty())
            QVERIFY2(has(folder), name);
    }
    QVERIFY(has(qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("\\Programs")));
    // The parent must not count as an installed folder: otherwise a program anywhere below it, and
    // not just under "Programs", would be sent to the user's folder.
    QVERIFY(!has(qEnvironmentVariable("LOCALAPPDATA")));
    QVERIFY(!has(qEnvironmentVariable("APPDATA")));
    QCOMPARE(Files::PathCase(), Qt::CaseInsensitive);
#else
    QVERIFY(has(QStringLiteral("/usr")));
    QVERIFY(has(QStringLiteral("/opt")));
    QVERIFY(has(QDir::home().filePath(QStringLiteral(".local"))));
    // The home folder as a whole is not a root, only its ".local". Otherwise a program built
    // somewhere in the home folder would count as installed.
    QVERIFY(!has(QDir::homePath()));
    QCOMPARE(Files::PathCase(), Qt::CaseSensitive);
#endif
}

// The cached settings are trusted while the file's stamp stays: every way
// another program changes the file must move it.
void TestFichiersINI::stampFollowsChanges()
{
    Files::Stamp first, again;
    QVERIFY(!Files::StampOf(m_file, &first));         // missing
    QVERIFY(!Files::StampOf(m_dir->path(), &first));  // a folder
    QVERIFY(WriteAll(m_file, QByteArray("[OPTIONS]\r\nMode=1\r\n")));
    QVERIFY(Files::StampOf(m_file, &first));
    // "[OPTIONS]" with its line break is 11 bytes and "Mode=1" with its own is 8, which makes 19.
    QCOMPARE(first.size, qint64(19));
    QVERIFY(Files::StampOf(m_file, &again));
    // An untouched file gives an equal stamp, without which cached settings would be read again
    // each time.
    QCOMPARE(again, first);
    // The same size written in place.
    QVERIFY(QTest::qWaitFor([&] {
        // Written again on each try, for up to 5 seconds, because file times may be coarse: two
        // writes close together can carry the same time, and the size is 19 bytes in both.
        WriteAll(m_file, QByteArray("[OPTIONS]\r\nMode=2\r\n"));
        return Files::StampOf(m_file, &again) && !(again == first);
    }, 5000));
    // Another file of the same size and content renamed over it (an atomic
    // save by another program).
    const Files::Stamp before = again;
    const QString other = m_dir->filePath(QStringLiteral("autre.ini"));
    QVERIFY(QTest::qWaitFor([&] {
        WriteAll(other, QByteArray("[OPTIONS]\r\nMode=2\r\n"));
        // QFile::rename does not replace an existing file, so the target has to go first.
        QFile::remove(m_file);
        QFile::rename(other, m_file);
        return Files::StampOf(m_file, &again) && !(again == before);
    }, 5000));
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QStringLiteral("2"));
}

// A settings file another program holds open without sharing its deletion
// (a text editor on Windows) cannot be replaced: the write says "0" and the
// file stays whole, still readable. Elsewhere nothing holds a file so.
void TestFichiersINI::heldFileIsNotReplaced()
{
#ifdef Q_OS_WIN
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("2"), m_file), QStringLiteral("1"));
    const QByteArray before = ReadAll(m_file);
    // FILE_SHARE_READ alone lets others open the file for reading but not for writing or deleting.
    // That is why the write below fails while ReadAll and LireINI still work.
    HANDLE held = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_file).utf16()),
                              GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    auto release = qScopeGuard([&] { CloseHandle(held); });
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("1"), m_file), QStringLiteral("0"));
    QCOMPARE(ReadAll(m_file), before);
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QStringLiteral("2"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Trivane.ini")});
    // The file must be let go before the last write, so it is closed by hand here. Dismissing the
    // guard first keeps the same handle from being closed a second time at the end.
    release.dismiss();
    CloseHandle(held);
    QCOMPARE(EcrireINI(S, QStringLiteral("Mode"), QStringLiteral("1"), m_file), QStringLiteral("1"));
    QCOMPARE(LireINI(S, QStringLiteral("Mode"), m_file), QStringLiteral("1"));
#else
    QSKIP("only Windows keeps a file another program holds open from being replaced");
#endif
}

// Supplies main with a QCoreApplication and no graphical part, which applicationDirPath needs. The
// moc output is included below because the Q_OBJECT class is declared in a .cpp file, not in a
// header.
QTEST_GUILESS_MAIN(TestFichiersINI)
#include "tst_fichiersini.moc"
