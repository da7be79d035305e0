// The window as a screen reader reads it, through the desktop's real
// accessibility bridge: the trivane program on a private X server (Xvfb)
// and a private D-Bus session carrying its own AT-SPI bus, read by
// support/atspi_lecteur.py with pyatspi. The program is left to turn its
// accessibility on by itself, as it does on a user's desktop.
//
// Skipped, with the reason, only where the bridge cannot start: no X
// server, D-Bus, AT-SPI or pyatspi on the machine (scripts/install-deps
// installs them), or a private bus that does not come up.
#include "support/ServiceProcess.h"
#include "support/TestPaths.h"
#include "support/Waits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kPython = QStringLiteral("/usr/bin/python3");

// The reader's own bound, and the program's start on a loaded machine.
constexpr int kReaderWait = 420000;

// A child process stopped when the test ends, whatever it did.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Child()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};

bool Waited(const std::function<bool()> &ready, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

class TestGuiAtspi : public QObject {
    Q_OBJECT

private slots:
    void screenReaderReadsTheWindow();
};

void TestGuiAtspi::screenReaderReadsTheWindow()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (xvfb.isEmpty())
        QSKIP("no Xvfb on this machine: the bridge needs an X server");
    if (dbus.isEmpty())
        QSKIP("no dbus-daemon on this machine: the bridge needs a D-Bus session");
    if (!QFileInfo(kLauncher).isExecutable())
        QSKIP("no at-spi-bus-launcher on this machine (at-spi2-core)");
    if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        QSKIP("no pyatspi for /usr/bin/python3 on this machine (python3-pyatspi)");
    const QString trivane = TrivaneBinary(QStringLiteral("trivane"));
    QVERIFY2(QFileInfo(trivane).isExecutable(), qPrintable(trivane + QStringLiteral(" is not built")));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));

    // A display of our own: the first number whose lock is free.
    Child x;
    QString display;
    for (int n = 91; n < 140 && display.isEmpty(); ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        x.process->start(xvfb,
                         {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (Waited([&] { return QFile::exists(socket) || x.process->state() == QProcess::NotRunning; }, kWait)
            && x.process->state() == QProcess::Running) {
            display = QStringLiteral(":%1").arg(n);
        } else {
            x.process->kill();
            x.process->waitForFinished(5000);
        }
    }
    if (display.isEmpty())
        QSKIP("the bridge cannot start: no private X server came up");
    // Its socket is there before it answers: wait until it does.
    const bool answers = Waited(
        [&] {
            QProcess probe;
            probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
            return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
        },
        kWait);
    if (!answers)
        QSKIP("the bridge cannot start: the private X server does not answer");

    // A D-Bus session of our own, its address on the first line it writes.
    Child bus;
    bus.process->start(dbus,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
    QString address;
    Waited(
        [&] {
            if (bus.process->canReadLine())
                address = QString::fromLocal8Bit(bus.process->readLine()).trimmed();
            return !address.isEmpty() || bus.process->state() == QProcess::NotRunning;
        },
        kWait);
    if (address.isEmpty())
        QSKIP("the bridge cannot start: the private D-Bus session did not come up");

    // Every process of the test sees only these: no desktop of the machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "AT_SPI_BUS_ADDRESS",
          "NO_AT_BRIDGE", "QT_ACCESSIBILITY", "WAYLAND_DISPLAY", "TRIVANE_SERVICE_URL", "TRIVANE_SITE_URL"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("TRIVANE_SETTINGS"), dir.filePath(QStringLiteral("Trivane.ini")));
    env.insert(QStringLiteral("TRIVANE_INSTANCE_LOCK"), dir.filePath(QStringLiteral("Trivane.lock")));

    Child launcher;
    launcher.process->setProcessEnvironment(env);
    launcher.process->start(kLauncher, {QStringLiteral("--launch-immediately")});
    if (!launcher.process->waitForStarted(kWait))
        QSKIP("the bridge cannot start: at-spi-bus-launcher did not start");

    // The program at its first launch (no settings yet), on the test's service.
    Child window;
    window.process->setProcessEnvironment(env);
    window.process->setProcessChannelMode(QProcess::MergedChannels);
    window.process->start(
        trivane, {QStringLiteral("--service-url"), service.baseUrl(), QStringLiteral("--site-url"), service.siteUrl()});
    QVERIFY2(window.process->waitForStarted(kWait), qPrintable(window.process->errorString()));

    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(kPython, {QStringLiteral(TRIVANE_SOURCE_DIR "/tests/support/atspi_lecteur.py")});
    QVERIFY(reader.waitForStarted(kWait));
    if (!reader.waitForFinished(kReaderWait)) {
        reader.kill();
        reader.waitForFinished(5000);
    }
    const QString said = QString::fromUtf8(reader.readAll());
    qInfo().noquote() << said;
    if (reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("the bridge cannot start: ") + said.trimmed()));
    QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0,
             qPrintable(said + QStringLiteral("\n--- trivane:\n")
                        + QString::fromLocal8Bit(window.process->readAll()).right(3000)));
    QVERIFY(said.contains(QStringLiteral("FIN")));
}

QTEST_GUILESS_MAIN(TestGuiAtspi)
#include "tst_gui_atspi.moc"
