// The socket through which a second start of the window hands a number to
// the running one: what it takes, what it drops without harm, whom it
// refuses, and a socket left by a window that died.
#include "instance/CanalInstance.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

namespace {

// What a client saw of one exchange.
struct Exchange {
    // Stays false when the connection failed within kWait; the two fields below then keep their
    // defaults and say nothing about the server.
    bool connected = false;
    // Set only by a Send that waited. With closeAfterWrite the client leaves first and this stays
    // false, whatever the server did.
    bool closedByServer = false;
    QByteArray answer;
};

// Connects, writes bytes (optionally keeping the connection open) and waits
// until the server closes the connection or the bound passes.
Exchange Send(const QString &name, const QByteArray &bytes, bool closeAfterWrite = false)
{
    Exchange e;
    QLocalSocket socket;
    socket.connectToServer(name);
    e.connected = socket.waitForConnected(kWait);
    if (!e.connected)
        return e;
    // Placed after the connection is made, so it counts the end of this connection alone. Send
    // reads it twice: to leave the waiting loop early, and to tell a close by the server from the
    // bound running out.
    QSignalSpy closed(&socket, &QLocalSocket::disconnected);
    if (!bytes.isEmpty()) {
        socket.write(bytes);
        // Pushes the bytes towards the system at once, so that a client that leaves straight after
        // has tried to send its text before it closes.
        socket.flush();
    }
    if (closeAfterWrite) {
        // The client goes first, so there is no answer to collect and no close by the server to
        // observe. The caller learns only that the connection was made.
        socket.disconnectFromServer();
        return e;
    }
    QElapsedTimer t;
    t.start();
    // The CanalInstance under test lives in this same thread. Waiting through qWait keeps the
    // event loop turning, so the server can accept, read and answer; a blocking wait here would
    // hold up the very side it waits for.
    while (closed.isEmpty() && t.elapsed() < kWait) {
        QTest::qWait(20);
        if (socket.bytesAvailable() > 0)
            e.answer += socket.readAll();
    }
    // The last bytes and the disconnection can arrive in the same turn of the loop, after the read
    // inside it. This second read picks up an "OK\n" that would otherwise be lost.
    if (socket.bytesAvailable() > 0)
        e.answer += socket.readAll();
    e.closedByServer = !closed.isEmpty();
    return e;
}

#if defined(Q_OS_WIN)
// This process's user, as text ("S-1-5-21-...").
QString CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The usual two calls: the first, without a buffer, fails on purpose and leaves the needed
    // length in size; the second fills a buffer of that length. A size still at zero skips the
    // second call, and the result is an empty string.
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), Qt::Uninitialized);
    QString sid;
    // Allocated by ConvertSidToStringSidW and owned by the caller, hence the LocalFree once the
    // text is copied into sid.
    LPWSTR text = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}
#endif

} // namespace

class TestCanalInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void socketName();
    void numberHandedOver_data();
    void numberHandedOver();
    void droppedWithoutHarm_data();
    void droppedWithoutHarm();
    void silentClientClosedInTime();
    void oneLinePerConnection();
    void privateFolder_data();
    void privateFolder();
    void linkedFolderRefused();
    void tooManyConnections();
    void noListener();
    void listenerThatNeverAnswers();
    void staleSocketReplaced_data();
    void staleSocketReplaced();
    void closedChannel();
    void sameUserTest();
    void otherUserRefused();

private:
    // Made anew by init() before each test function and each data row, so a socket file left by
    // one row cannot be met by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The name derived from a lock path inside m_dir. On Unix it is the path of a socket file in
    // that folder, and it goes away with the folder.
    QString m_name;
};

void TestCanalInstance::init()
{
    // QTemporaryDir makes its folder for the owner alone on Unix. otherUserRefused() counts on
    // this for its first attempt, and has to open the folder up before its second.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_name = NomCanalInstance(m_dir->filePath(QStringLiteral("Trivane.lock")));
}

void TestCanalInstance::cleanup()
{
    m_dir.reset();
}

void TestCanalInstance::socketName()
{
#if defined(Q_OS_WIN)
    // One name per user and per lock: the user's SID, then the lock's hash.
    const QString sid = CurrentUserSid();
    QVERIFY(sid.startsWith(QStringLiteral("S-1-")));
    const QString name = NomCanalInstance(QStringLiteral("C:/Users/A/AppData/Local/Trivane.lock"));
    QVERIFY2(name.startsWith(QStringLiteral("Trivane-") + sid + QLatin1Char('-')), qPrintable(name));
    // A pipe's own name may not hold a backslash, so the path of the lock cannot appear in it as
    // it stands.
    QVERIFY(!name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')));
    // The same lock written with other slashes and other capitals must give the same name. If it
    // did not, a second start given another spelling would not find the running window.
    QCOMPARE(NomCanalInstance(QStringLiteral("c:\\users\\a\\appdata\\local\\Trivane.lock")), name);
    QVERIFY(NomCanalInstance(QStringLiteral("C:/Users/B/AppData/Local/Trivane.lock")) != name);
    QVERIFY(NomCanalInstance(QString()).isEmpty());
#else
    // The ending ".lock" is exchanged for ".sock", while a path without that ending, as in the
    // next check, has ".sock" added to it. Either way the socket sits in the folder of its lock.
    QCOMPARE(NomCanalInstance(QStringLiteral("/run/user/1000/Trivane.lock")),
             QStringLiteral("/run/user/1000/Trivane.sock"));
    QCOMPARE(NomCanalInstance(QStringLiteral("/tmp/autre")), QStringLiteral("/tmp/autre.sock"));
    // Never a bare name, which Qt would place in the temporary folder.
    QCOMPARE(NomCanalInstance(QStringLiteral("Trivane.lock")),
             QDir::current().filePath(QStringLiteral("Trivane.sock")));
    // An empty lock path gives an empty name rather than a bare ".sock".
    QVERIFY(NomCanalInstance(QString()).isEmpty());
    // Too deep for a socket address: no socket, rather than one under a
    // short name in the shared temporary folder.
    const QString deep = QStringLiteral("/tmp/") + QString(120, QLatin1Char('d')) + QStringLiteral("/Trivane.lock");
    // The path has 5 + 120 + 13 = 138 characters, and ".sock" is as long as ".lock". A Unix socket
    // address on Linux has room for 108 bytes, ending NUL included. The empty name is then refused
    // by both Ouvrir and EnvoyerNumero, as the next checks show.
    QVERIFY(NomCanalInstance(deep).isEmpty());
    CanalInstance canal;
    QVERIFY(!canal.Ouvrir(NomCanalInstance(deep)));
    QVERIFY(!EnvoyerNumero(NomCanalInstance(deep), QStringLiteral("0123456789"), 1000));
#endif
}

void TestCanalInstance::privateFolder_data()
{
    // Each folder: -1 absent, else its mode; "other" rows give it to user nobody.
    QTest::addColumn<int>("runtime");
    // Needs chown, so the rows that set it, or cacheOther, are skipped unless the tests run as
    // root.
    QTest::addColumn<bool>("runtimeOther");
    QTest::addColumn<int>("cache"); // the Trivane folder under the cache folder
    QTest::addColumn<bool>("cacheOther");
    QTest::addColumn<int>("state");      // the Trivane folder under the state folder
    QTest::addColumn<QString>("chosen"); // "run", "cache", "state" or "" for none
    // clang-format off
    QTest::newRow("runtime folder") << 0700 << false << -1 << false << -1 << "run";
    // The variable for the runtime folder is still set in this row, but leads to a path that does
    // not exist. The cache folder does not exist either, so DossierInstance has to create it, and
    // privateFolder() then checks that its mode is 0700.
    QTest::newRow("no runtime folder: one made in the cache") << -1 << false << -1 << false << -1 << "cache";
    // One bit for the group is enough to refuse a folder: 0750 falls through to the cache just as
    // 0777 does in the next row.
    QTest::newRow("runtime folder open to the group") << 0750 << false << -1 << false << -1 << "cache";
    QTest::newRow("runtime folder open to all") << 0777 << false << -1 << false << -1 << "cache";
    QTest::newRow("runtime folder of another user") << 0700 << true << -1 << false << -1 << "cache";
    QTest::newRow("cache folder already private") << -1 << false << 0700 << false << -1 << "cache";
    // The order of choice is runtime, cache, state. Here the first is absent and the second is
    // readable by others, so the third is made.
    QTest::newRow("cache folder made open by someone") << -1 << false << 0755 << false << -1 << "state";
    QTest::newRow("cache folder of another user") << -1 << false << 0700 << true << -1 << "state";
    // When each of the three exists and is open to others, the answer is an empty path: no folder
    // is tightened to make it fit.
    QTest::newRow("no folder private") << 0755 << false << 0755 << false << 0777 << "";
    // clang-format on
}

void TestCanalInstance::privateFolder()
{
#if !defined(Q_OS_UNIX)
    QSKIP("modes and owners are a Unix matter");
#else
    QFETCH(int, runtime);
    QFETCH(bool, runtimeOther);
    QFETCH(int, cache);
    QFETCH(bool, cacheOther);
    QFETCH(int, state);
    QFETCH(QString, chosen);
    if ((runtimeOther || cacheOther) && geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    const QDir root(m_dir->path());
    // Lays out one folder as the row describes. A negative mode makes nothing and counts as
    // success. The chmod is separate from mkpath because the mode of a new folder depends on the
    // umask, and the rows need exact modes.
    const auto make = [](const QString &path, int mode, bool other) {
        if (mode < 0)
            return true;
        const QByteArray name = QFile::encodeName(path);
        return QDir().mkpath(path) && ::chmod(name.constData(), mode_t(mode)) == 0
            && (!other || ::chown(name.constData(), 65534, 65534) == 0);
    };
    const QString run = root.filePath(QStringLiteral("run"));
    const QString cacheFolder = root.filePath(QStringLiteral("cache/Trivane"));
    const QString stateFolder = root.filePath(QStringLiteral("state/Trivane"));
    QVERIFY(make(run, runtime, runtimeOther));
    QVERIFY(make(cacheFolder, cache, cacheOther));
    QVERIFY(make(stateFolder, state, false));

    const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME"), qgetenv("XDG_STATE_HOME")};
    // Kept beside the values because qgetenv gives an empty array both for a variable that is
    // unset and for one set to nothing; the two are put back differently.
    const bool had[] = {qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), qEnvironmentVariableIsSet("XDG_CACHE_HOME"),
                        qEnvironmentVariableIsSet("XDG_STATE_HOME")};
    const char *names[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    // Puts the environment back from its destructor, since a failing QVERIFY or QCOMPARE leaves
    // the function at once. It holds pointers to the three arrays declared above it, which
    // therefore outlive it; entry i of each array speaks of the same variable.
    struct Restore {
        const QByteArray *saved;
        const bool *had;
        const char **names;
        ~Restore()
        {
            for (int i = 0; i < 3; ++i)
                had[i] ? qputenv(names[i], saved[i]) : qunsetenv(names[i]);
        }
    } restore{saved, had, names};
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root.filePath(QStringLiteral("state"))));

    const QString folder = DossierInstance();
    const QString expected = chosen.isEmpty() ? QString()
        : chosen == QLatin1String("run")      ? run
        : chosen == QLatin1String("cache")    ? cacheFolder
                                              : stateFolder;
    QCOMPARE(folder, expected);
    if (!folder.isEmpty()) {
        QVERIFY(DossierPrive(folder));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // The window's socket beside the lock works there.
        CanalInstance canal;
        const QString name = NomCanalInstance(QDir(folder).filePath(QStringLiteral("Trivane.lock")));
        // The socket must lie inside the chosen folder, since that folder's mode is what keeps
        // other users away from it.
        QVERIFY(name.startsWith(folder + QLatin1Char('/')));
        QVERIFY(canal.Ouvrir(name));
        QSignalSpy spy(&canal, &CanalInstance::numeroRecu);
        QVERIFY(EnvoyerNumero(name, QStringLiteral("0123456789"), kWait));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    }
    // A folder refused is left as it was: never opened up, closed or taken over.
    for (const auto &[path, mode] :
         {std::pair{run, runtime}, std::pair{cacheFolder, cache}, std::pair{stateFolder, state}}) {
        // The chosen folder was checked above, and a row with -1 has no earlier mode to compare
        // with. When no folder was chosen, folder is empty and each of the three is compared, as
        // with 0755, 0755 and 0777 in the last row.
        if (mode < 0 || path == folder)
            continue;
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), mode);
    }
#endif
}

void TestCanalInstance::linkedFolderRefused()
{
#if !defined(Q_OS_UNIX)
    QSKIP("links are a Unix matter");
#else
    // A link to a private folder may be changed to lead elsewhere: refused.
    const QString target = m_dir->filePath(QStringLiteral("cible"));
    const QString link = m_dir->filePath(QStringLiteral("lien"));
    QVERIFY(QDir().mkpath(target));
    // The target is made acceptable first and checked as such, so that the refusal of the link can
    // only come from its being a link.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0700), 0);
    QVERIFY(DossierPrive(target));
    QVERIFY(QFile::link(target, link));
    QVERIFY(!DossierPrive(link));
    QVERIFY(!DossierPrive(m_dir->filePath(QStringLiteral("absent"))));
    QFile file(m_dir->filePath(QStringLiteral("fichier")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Mode 0600 gives nothing to the group or to others, so the refusal below comes from the path
    // being a file and not a folder.
    QCOMPARE(::chmod(QFile::encodeName(file.fileName()).constData(), 0600), 0);
    QVERIFY(!DossierPrive(file.fileName()));
#endif
}

void TestCanalInstance::numberHandedOver_data()
{
    // clang-format off
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("received");
    QTest::newRow("grouped") << "01 23 45 67 89" << "01 23 45 67 89";
    // The international prefix becomes the leading zero and the digits are grouped by two:
    // +33612345678 is 0612345678, received as "06 12 34 56 78". The receiver sees this one form,
    // whatever form was given.
    QTest::newRow("tel: link") << "tel:+33612345678" << "06 12 34 56 78";
    QTest::newRow("four digits") << "3615" << "36 15";
    // clang-format on
}

void TestCanalInstance::numberHandedOver()
{
    QFETCH(QString, given);
    QFETCH(QString, received);
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    QVERIFY(canal.Ouvert());
    QSignalSpy spy(&canal, &CanalInstance::numeroRecu);
    QVERIFY(EnvoyerNumero(m_name, given, kWait));
    // The number reaches the window through the event loop, so the signal is waited for rather
    // than expected at the return of EnvoyerNumero.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    QCOMPARE(spy.at(0).at(0).toString(), received);

    // The line as it goes on the wire, and the answer.
    const Exchange e = Send(m_name, "NUMERO " + received.toLatin1() + "\n");
    QVERIFY(e.connected);
    QCOMPARE(e.answer, QByteArray("OK\n"));
    QVERIFY(e.closedByServer);
    // No waiting here: Send came back after the answer and the close, and the number must have
    // been announced by then. The first hand-over and this one make two.
    QCOMPARE(spy.size(), 2);
    // CR LF ends the line too.
    QCOMPARE(Send(m_name, "NUMERO " + received.toLatin1() + "\r\n").answer, QByteArray("OK\n"));
    QCOMPARE(spy.size(), 3);

    // Nothing that is not a number is sent.
    QVERIFY(!EnvoyerNumero(m_name, QStringLiteral("12345"), kWait));
    QVERIFY(!EnvoyerNumero(m_name, QStringLiteral("+44 20 7946 0958"), kWait));
    // Leaves the loop time to deliver a signal that should not come. Without the pause the count
    // below would be read too early to prove anything.
    QTest::qWait(100);
    QCOMPARE(spy.size(), 3);
}

void TestCanalInstance::droppedWithoutHarm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeAfterWrite");

    QTest::newRow("no newline, then the client goes") << QByteArray("NUMERO 01 23 45 67 89") << true;
    // The number is valid and the line does end, after 21 + 300 bytes. Its length is the one thing
    // left to refuse it for.
    QTest::newRow("line longer than the bound")
        << QByteArray("NUMERO 01 23 45 67 89" + QByteArray(300, ' ') + "\n") << false;
    QTest::newRow("bytes without end") << QByteArray(100000, 'A') << false;
    QTest::newRow("another keyword") << QByteArray("NUMBER 01 23 45 67 89\n") << false;
    QTest::newRow("keyword in lower case") << QByteArray("numero 01 23 45 67 89\n") << false;
    QTest::newRow("empty line") << QByteArray("\n") << false;
    QTest::newRow("keyword alone") << QByteArray("NUMERO \n") << false;
    QTest::newRow("not a number") << QByteArray("NUMERO 12345\n") << false;
    QTest::newRow("foreign number") << QByteArray("NUMERO +44 20 7946 0958\n") << false;
    // A valid number stands at the end of this line. The rest after the keyword has to be a number
    // as a whole; none is searched for inside it.
    QTest::newRow("shell text") << QByteArray("NUMERO $(reboot) 0123456789\n") << false;
    QTest::newRow("a path") << QByteArray("NUMERO /etc/passwd\n") << false;
    // The length is given because the text starts with a NUL: built from the bare literal, the
    // array would be empty. The 11 bytes are three binary ones, a space, the keyword and the
    // newline. The next row gives its 23 bytes for the same reason.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe NUMERO\n", 11) << false;
    QTest::newRow("NUL inside the number") << QByteArray("NUMERO 01 23\x00 45 67 89\n", 23) << false;
    // A no-break space is a separator in a link, but never in this line.
    QTest::newRow("non-ASCII byte") << QByteArray("NUMERO 01\xc2\xa0"
                                                  "23 45 67 89\n")
                                    << false;
}

void TestCanalInstance::droppedWithoutHarm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeAfterWrite);
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    QSignalSpy spy(&canal, &CanalInstance::numeroRecu);

    const Exchange e = Send(m_name, bytes, closeAfterWrite);
    QVERIFY(e.connected);
    // A client that has already left cannot see how the server ended, so for that row the proof
    // rests on the signal count and on the next number getting through.
    if (!closeAfterWrite) {
        QVERIFY(e.closedByServer); // dropped, not left hanging
        QVERIFY(e.answer.isEmpty());
    }
    QTest::qWait(100);
    QCOMPARE(spy.size(), 0);

    // The channel still takes the next number.
    QVERIFY(EnvoyerNumero(m_name, QStringLiteral("0123456789"), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("01 23 45 67 89"));
}

void TestCanalInstance::silentClientClosedInTime()
{
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    // Started before the connection, so the time measured covers at least the server's whole
    // delay.
    QElapsedTimer t;
    t.start();
    const Exchange e = Send(m_name, QByteArray("NUMERO 01 23")); // half a line, then silence
    QVERIFY(e.connected);
    QVERIFY(e.closedByServer);
    // The lower bound shows that the close came from the delay and not from a refusal of the half
    // line. The 100 ms allow for a timer that fires a little early.
    QVERIFY2(t.elapsed() >= kCanalDelaiMs - 100, qPrintable(QString::number(t.elapsed())));
}

void TestCanalInstance::oneLinePerConnection()
{
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    QSignalSpy spy(&canal, &CanalInstance::numeroRecu);
    // Both lines leave in one write, so the second may already be in the server's buffer when the
    // first is handled. It must still be dropped with the connection.
    const Exchange e = Send(m_name, "NUMERO 01 23 45 67 89\nNUMERO 06 12 34 56 78\n");
    QCOMPARE(e.answer, QByteArray("OK\n"));
    QTest::qWait(200);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("01 23 45 67 89"));
}

void TestCanalInstance::tooManyConnections()
{
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    QSignalSpy spy(&canal, &CanalInstance::numeroRecu);
    // Connections that say nothing fill every place...
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < kCanalConnexionsMax; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(m_name);
        QVERIFY(idle.back()->waitForConnected(kWait));
    }
    // A client counts as connected as soon as the system queues it, before the server has accepted
    // it. Waiting for the accepted sockets, found as children of canal, makes sure the places are
    // taken before the next client comes.
    QTRY_COMPARE_WITH_TIMEOUT(canal.findChildren<QLocalSocket *>().size(), kCanalConnexionsMax, kWait);
    // ...yet a number comes through at once, in the place of the oldest.
    QVERIFY(EnvoyerNumero(m_name, QStringLiteral("0123456789"), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(idle.front()->state() == QLocalSocket::UnconnectedState, kWait);
    // Starts at 1: one number needs one place, so the front connection alone may have gone.
    for (size_t i = 1; i < idle.size(); ++i)
        QVERIFY2(idle[i]->state() == QLocalSocket::ConnectedState, qPrintable(QString::number(i)));
    // Never more read at once than the places.
    std::vector<std::unique_ptr<QLocalSocket>> more;
    // As many newcomers as there are places: each connection left over from the first round has to
    // give way, which the next check waits for.
    for (int i = 0; i < kCanalConnexionsMax; ++i) {
        more.push_back(std::make_unique<QLocalSocket>());
        more.back()->connectToServer(m_name);
        QVERIFY(more.back()->waitForConnected(kWait));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                         [](const auto &s) { return s->state() == QLocalSocket::UnconnectedState; }),
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(canal.findChildren<QLocalSocket *>().size() <= kCanalConnexionsMax, kWait);
    QVERIFY(EnvoyerNumero(m_name, QStringLiteral("06 12 34 56 78"), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, kWait);
}

void TestCanalInstance::noListener()
{
    QElapsedTimer t;
    t.start();
    QVERIFY(!EnvoyerNumero(m_name, QStringLiteral("0123456789"), kWait));
    // Well under the bound: a name nobody listens on is reported at once, so a first start is not
    // slowed down by looking for a running window.
    QVERIFY2(t.elapsed() < kWait / 2, qPrintable(QString::number(t.elapsed()))); // no wait for nobody
}

void TestCanalInstance::listenerThatNeverAnswers()
{
    // Listens but never reads or replies. The connection may well succeed, so the false below
    // shows that EnvoyerNumero wants the answer and not just a successful write.
    QLocalServer mute;
    QVERIFY(mute.listen(m_name));
    QElapsedTimer t;
    t.start();
    QVERIFY(!EnvoyerNumero(m_name, QStringLiteral("0123456789"), 500));
    QVERIFY(t.elapsed() < kWait);
}

void TestCanalInstance::staleSocketReplaced_data()
{
    QTest::addColumn<QString>("left");
    QTest::newRow("socket of a dead window") << "socket";
    QTest::newRow("plain file") << "file";
}

void TestCanalInstance::staleSocketReplaced()
{
#if !defined(Q_OS_UNIX)
    QSKIP("socket files are a Unix matter");
#else
    QFETCH(QString, left);
    const QByteArray path = QFile::encodeName(m_name);
    if (left == QLatin1String("socket")) {
        // Bound and never unlinked, as a killed window leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        // bind creates the socket file, and closing the descriptor does not remove it. What stays
        // is a path that exists with no one behind it.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    } else {
        QFile f(m_name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("vieux");
    }
    // Confirms the starting point: without a file in the way, the rest would prove nothing about
    // replacing one.
    QVERIFY(QFile::exists(m_name));
    QVERIFY(!EnvoyerNumero(m_name, QStringLiteral("0123456789"), 1000));

    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    QSignalSpy spy(&canal, &CanalInstance::numeroRecu);
    QVERIFY(EnvoyerNumero(m_name, QStringLiteral("0123456789"), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
#endif
}

void TestCanalInstance::closedChannel()
{
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    canal.Fermer();
    QVERIFY(!canal.Ouvert());
    // Tells something on Unix only, where the name is a path. On Windows it names a pipe, and no
    // file of that name is made.
    QVERIFY(!QFile::exists(m_name)); // the socket file goes with it
    QVERIFY(!EnvoyerNumero(m_name, QStringLiteral("0123456789"), 1000));
}

void TestCanalInstance::sameUserTest()
{
    QVERIFY(!PairMemeUtilisateur(-1));
#if defined(Q_OS_WIN)
    // Not a pipe: no peer to tell.
    QVERIFY(!PairMemeUtilisateur(qintptr(GetCurrentProcess())));
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    QLocalSocket client;
    client.connectToServer(m_name);
    QVERIFY(client.waitForConnected(kWait));
    // The client's end tells the window's process, ours.
    QVERIFY(PairMemeUtilisateur(client.socketDescriptor()));

    // The pipe's access list: only this user is let in. (Without one, or
    // with Qt's default, everyone may at least read and open it.)
    PACL dacl = nullptr;
    // Owns the memory that dacl points into, so it is freed at the end of the function and not
    // before the entries are read.
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD rc = GetSecurityInfo(reinterpret_cast<HANDLE>(client.socketDescriptor()), SE_KERNEL_OBJECT,
                                     DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd);
    const auto freeSd = qScopeGuard([&] { LocalFree(sd); });
    if (rc == ERROR_NOT_SUPPORTED || rc == ERROR_CALL_NOT_IMPLEMENTED)
        QSKIP("this system does not show a pipe's access list");
    QCOMPARE(rc, DWORD(ERROR_SUCCESS));
    // In Windows a null list is not an empty one: it grants everyone full access, and must not be
    // taken for "nobody listed".
    QVERIFY2(dacl, "no access list: the pipe admits everyone");
    const QString sid = CurrentUserSid();
    int allowed = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER *ace = nullptr;
        QVERIFY(GetAce(dacl, i, reinterpret_cast<void **>(&ace)));
        // Entries of another type do not let anyone in, so they do not count towards who is
        // admitted.
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        LPWSTR text = nullptr;
        QVERIFY(ConvertSidToStringSidW(&reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart, &text));
        const QString who = QString::fromWCharArray(text);
        // Freed before the comparison, because a failing QCOMPARE returns from the function there
        // and then.
        LocalFree(text);
        QCOMPARE(who, sid);
        ++allowed;
    }
    // An empty list would pass the loop without a single comparison, so at least one entry for
    // this user is required.
    QVERIFY(allowed >= 1);

    // The server's end tells the client's process, ours too.
    QLocalServer server;
    const QString other = m_name + QStringLiteral("-b");
    QVERIFY(server.listen(other));
    QLocalSocket second;
    second.connectToServer(other);
    QVERIFY(second.waitForConnected(kWait));
    QVERIFY(server.waitForNewConnection(kWait));
    QLocalSocket *accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    QVERIFY(PairMemeUtilisateur(accepted->socketDescriptor()));
#elif defined(Q_OS_UNIX)
    // Both ends belong to this process, hence to one user: the case that must be accepted, made
    // without any server.
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    QVERIFY(PairMemeUtilisateur(pair[0]));
    QVERIFY(PairMemeUtilisateur(pair[1]));
    ::close(pair[0]);
    ::close(pair[1]);
#endif
}

void TestCanalInstance::otherUserRefused()
{
#if !defined(Q_OS_UNIX)
    QSKIP("needs a second user");
#else
    if (geteuid() != 0)
        QSKIP("needs root to act as another user");
    CanalInstance canal;
    QVERIFY(canal.Ouvrir(m_name));
    QSignalSpy spy(&canal, &CanalInstance::numeroRecu);
    const QByteArray path = QFile::encodeName(m_name);

    // A client of user "nobody": exit 0 when the window closed the connection
    // without an answer, 1 when it answered, 2 when it could not connect, 3
    // on any other failure.
    const auto otherUser = [&path]() -> int {
        // A process of its own is needed because changing the user cannot be undone once root is
        // given up. The child leaves through _exit on each path, so it runs none of the parent's
        // destructors, such as the one that deletes the shared temporary folder.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The group goes first: once the user is no longer root, the process has lost the
            // right to change its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
            if (fd < 0)
                ::_exit(3);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                ::_exit(2);
            const char line[] = "NUMERO 01 23 45 67 89\n";
            if (::write(fd, line, sizeof line - 1) != ssize_t(sizeof line - 1))
                ::_exit(3);
            // A close by the server also makes the descriptor readable, so poll wakes for an
            // answer and for a refusal alike; read then tells them apart by returning bytes or 0.
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 8000) <= 0)
                ::_exit(3);
            char buffer[8];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::_exit(n > 0 ? 1 : n == 0 || errno == ECONNRESET ? 0 : 3);
        }
        if (pid < 0)
            return -1;
        // The window's loop keeps turning while the child talks to it.
        int status = 0;
        QElapsedTimer t;
        t.start();
        // With WNOHANG, waitpid returns 0 while the child runs. The parent polls instead of
        // blocking because the server the child talks to needs this thread's event loop.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (t.elapsed() > kWait) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -2;
            }
            QTest::qWait(20);
        }
        // The negative results, -1 for a failed fork, -2 for a child that had to be killed and -3
        // for one ended by a signal, cannot be mistaken for the child's own 0 to 3.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    };

    // The socket and its folder admit their user only.
    QCOMPARE(otherUser(), 2);
    // Opened to everyone, the peer's user is checked as well.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    // Connecting to a Unix socket needs write access to its file as well as passage through its
    // folder. With both opened, what still stands in the way is the check of the peer's user.
    QCOMPARE(::chmod(path.constData(), 0777), 0);
    QCOMPARE(otherUser(), 0);
    QTest::qWait(100);
    QCOMPARE(spy.size(), 0);
    // The window's own user still gets through.
    QVERIFY(EnvoyerNumero(m_name, QStringLiteral("0123456789"), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
#endif
}

// Gives the tests an event loop, which the local sockets and qWait need, without asking for a
// display.
QTEST_GUILESS_MAIN(TestCanalInstance)
#include "tst_canalinstance.moc"
