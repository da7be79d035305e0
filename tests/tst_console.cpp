// The terminal as trivane-cli sees it, on Linux and under Windows alike: the
// bytes of its standard streams, what counts as a terminal, and Ctrl+C as
// the batch run's Stop button.
#include "platform/Console.h"

#include "support/ProcessControl.h"
#include "support/TestPaths.h"
#include "support/Waits.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void outputBytes_data();
    void outputBytes();
    void notATerminal_data();
    void notATerminal();
    void passwordWithoutEcho();
    void ctrlCIsAStopRequest();
};

namespace {

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run RunCli(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(TrivaneBinary(QStringLiteral("trivane-cli")), args);
    Run r;
    if (!p.waitForStarted(kWait))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kWait * 2)) {
        p.kill();
        p.waitForFinished(kWait);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

// What the program writes reaches a file or a pipe as the same bytes on every
// system: UTF-8, "\n" alone at the end of a line (a Windows C library in text
// mode would make it "\r\n"), nothing cut at a Ctrl+Z byte.
void TestConsole::outputBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("accents") << QStringLiteral("Bât. B, 12 rue de l'Église");
    QTest::newRow("euro and quotes") << QStringLiteral("« 10 € »");
    QTest::newRow("two lines") << QStringLiteral("12 rue X\nBât. B");
    QTest::newRow("control-Z inside") << QStringLiteral("avant\x1A" "après");
}

void TestConsole::outputBytes()
{
    QFETCH(QString, text);
    const Run encoded = RunCli({QStringLiteral("encode"), text});
    QCOMPARE(encoded.code, 0);
    QVERIFY2(!encoded.out.contains('\r'), encoded.out.constData());
    const QByteArray form = encoded.out.trimmed();
    QVERIFY(!form.isEmpty());

    const Run decoded = RunCli({QStringLiteral("decode"), QString::fromLatin1(form)});
    QCOMPARE(decoded.code, 0);
    QCOMPARE(decoded.out, text.toUtf8() + '\n');
}

// Neither a file nor the null device is a terminal: the progress bar is
// then a plain line now and then, and a password is read without a prompt.
void TestConsole::notATerminal_data()
{
    QTest::addColumn<bool>("nullDevice");
    QTest::newRow("regular file") << false;
    QTest::newRow("null device") << true;
}

void TestConsole::notATerminal()
{
    QFETCH(bool, nullDevice);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = nullDevice ? QByteArray(NullDevice()) : QFile::encodeName(dir.filePath("f.txt"));
    FILE *file = std::fopen(path.constData(), "w+b");
    QVERIFY2(file, path.constData());
    const int fd = fileno(file);
    QVERIFY(!Console::IsTerminal(fd));
    QCOMPARE(Console::Width(fd), 80);
    {
        const Console::SilentInput silent(fd, -1);
        QVERIFY(!silent.active());
    }
    std::fclose(file);

    // And the program says so by its behaviour: no password prompt on a pipe.
    const Run r = RunCli({QStringLiteral("--settings"), dir.filePath(QStringLiteral("Trivane.ini")),
                          QStringLiteral("--service-url"), QStringLiteral("http://127.0.0.1:9/"),
                          QStringLiteral("login"), QStringLiteral("DEMO")},
                         "demo\n");
    QVERIFY2(!r.err.contains("Mot de passe"), r.err.constData());
}

// On a terminal the password does not show while it is typed, and the
// terminal shows typing again afterwards.
void TestConsole::passwordWithoutEcho()
{
    const int fd = OpenTerminalInput();
    QVERIFY(fd >= 0);
    if (ConsoleKeepsNoModes(fd)) {
        CloseTerminalInput(fd);
        QSKIP("wine without a terminal gives a console that keeps no input modes");
    }
    QVERIFY(Console::IsTerminal(fd));
    QCOMPARE(EchoOn(fd), 1);
    {
        const Console::SilentInput silent(fd, -1);
        QVERIFY(silent.active());
        QCOMPARE(EchoOn(fd), 0);
    }
    QCOMPARE(EchoOn(fd), 1);
    CloseTerminalInput(fd);
}

// The system's Ctrl+C reaches the watch as one request to stop, on the
// thread of its event loop; without a watch nothing asks the run to stop.
void TestConsole::ctrlCIsAStopRequest()
{
    Console::InterruptWatch watch;
    QSignalSpy stops(&watch, &Console::InterruptWatch::interrupted);
    QThread *heard = nullptr;
    connect(&watch, &Console::InterruptWatch::interrupted, this, [&heard] { heard = QThread::currentThread(); });
    QVERIFY(InterruptSelf());
    QVERIFY(stops.wait(kWait));
    QCOMPARE(stops.count(), 1);
    QCOMPARE(heard, QThread::currentThread());
    watch.finished();
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
