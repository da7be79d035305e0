// bench_window_batch: the window's batch run, timed. It starts the real main
// window the way trivane does, waits until the start-up work is done, then
// runs the batch panel over FILE (the file dialog answered with FILE, every
// message box closed) and prints one line:
//
//     processed=N wall_ms=W cpu_ms=C
//
// C is the CPU time of this process (every thread, those that ended during
// the run included) and of the web engine's processes it started, spent
// between the start and the end of the run. scripts/bench compares both
// with `trivane-cli batch FILE` over the same service.
//
//     bench_window_batch [--service-url URL] [--site-url URL] FILE [--all] [--detail]
//                        [--perf-ctl FIFO]
//     bench_window_batch [--service-url URL] [--site-url URL] --refresh-cost N
//
// --detail adds, on stderr, the CPU time by thread, when each repaint of
// the window came, and what the window spends idle.
// --perf-ctl writes "enable" and "disable" to FIFO around the run, so that
// `perf record --control fifo:FIFO -D -1` profiles the run alone.
// --refresh-cost measures no run: it changes a counter of the shown panel N
// times, ten times a second, and prints "refreshes=N repaints=R cpu_ms=C
// composition=software|gpu", the price of the panel's refreshes during a run
// and how the window was composed.
#include "account/Options.h"
#include "batch/gui/FrmMainTraitement.h"
#include "chrome/FrmMsgBox.h"
#include "http/InetControl.h"
#include "results/Vues.h"
#include "settings/Config.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/WebViewCompositing.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

namespace {

// utime + stime in clock ticks, by thread name, of this process's threads
// and of the processes it started (the web engine's), theirs by process name.
QMap<QString, qint64> TicksByName(qint64 pid, bool threads)
{
    QMap<QString, qint64> ticks;
    const auto add = [&ticks](const QString &statPath, const QString &prefix) {
        QFile stat(statPath);
        if (!stat.open(QIODevice::ReadOnly))
            return;
        // The command name may hold spaces: the fields start after its ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QString name = prefix + QString::fromUtf8(line.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // Counted from the state field: utime and stime are the 12th and 13th.
        ticks[name] += fields.value(11).toLongLong() + fields.value(12).toLongLong();
    };
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    if (threads) {
        for (const QString &tid : QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            add(proc + QStringLiteral("/task/") + tid + QStringLiteral("/stat"), QString());
    } else {
        add(proc + QStringLiteral("/stat"), QStringLiteral("process "));
    }
    QFile children(proc + QStringLiteral("/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly))
        for (const QByteArray &child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                for (auto [name, value] : TicksByName(child.trimmed().toLongLong(), false).asKeyValueRange())
                    ticks[name] += value;
    return ticks;
}

// utime + stime in clock ticks of the process and of the processes it
// started, threads that have ended included (which TicksByName misses).
qint64 ProcessTicks(qint64 pid)
{
    qint64 ticks = 0;
    for (auto [name, value] : TicksByName(pid, false).asKeyValueRange())
        ticks += value;
    return ticks;
}

qint64 TicksToMs(qint64 ticks)
{
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Lets the window's events run for ms milliseconds, sleeping between them.
void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the window's events run until ready() holds, looking every 50 ms, at
// most ms milliseconds.
template <typename Ready>
void SettleUntil(int ms, Ready ready)
{
    QDeadlineTimer deadline(ms);
    while (!ready() && !deadline.hasExpired())
        Settle(50);
}

// Counts the window's repaints: each one recomposes the whole window.
class RepaintCounter : public QObject {
public:
    int count = 0;
    QElapsedTimer clock;
    QList<qint64> atMs; // when each came, from the start of the run
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            ++count;
            atMs.append(clock.elapsed());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trivane"));
    QApplication::setOrganizationName(QStringLiteral("Olmero"));

    QCommandLineParser parser;
    AddCommonOptions(parser);
    parser.addOption({QStringLiteral("all"), QStringLiteral("Every record of a reply, as trivane-cli batch --all.")});
    parser.addOption(
        {QStringLiteral("detail"), QStringLiteral("The run's CPU time by thread and process, on stderr.")});
    parser.addOption({QStringLiteral("refresh-cost"),
                      QStringLiteral("Instead of a run: the CPU time of N refreshes of the batch panel."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("perf-ctl"), QStringLiteral("perf's control FIFO, enabled for the run alone."),
                      QStringLiteral("fifo")});
    parser.addOption({QStringLiteral("jobs"),
                      QStringLiteral("Lookups at a time, written to the settings as the options panel does (1 by "
                                     "default, as trivane-cli batch --jobs 1)."),
                      QStringLiteral("n"), QStringLiteral("1")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The source file."));
    parser.process(app);
    ApplyCommonOptions(parser);
    const bool refreshCost = parser.isSet(QStringLiteral("refresh-cost"));
    if (parser.positionalArguments().size() != (refreshCost ? 0 : 1)) {
        QTextStream(stderr)
            << "usage: bench_window_batch [--service-url URL] FILE [--all] [--jobs N] [--detail] [--perf-ctl FIFO]\n"
               "       bench_window_batch [--service-url URL] --refresh-cost N\n";
        return 2;
    }
    const QString source = refreshCost ? QString() : QDir(parser.positionalArguments().at(0)).absolutePath();

    const WebViewCompositing compositing = ChooseWebViewCompositing();
    const char *const compositionName = compositing.software ? "software" : "gpu";
    WriteLookupsInFlight(Config().settingsFile, parser.value(QStringLiteral("jobs")).toInt());
    FrmMain window;
    if (!window.Form_Load())
        return 1;
    window.show();
    SettleUntil(60000, [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    // Start-up fetches (status, banner, pages) out of the way of the run.
    Settle(3000);
    SettleUntil(30000, [&window] { return !window.Inet->StillExecuting(); });

    // An earlier run's files (the command line's, in turn with this one)
    // would ask whether to resume or to process the file again: a fresh run.
    const QString dest = QString(source).replace(QLatin1String(".txt"), QLatin1String("_dest.txt"));
    QFile::remove(dest + QLatin1String(".reprise"));
    QFile::remove(dest);
    QFile::remove(QString(source).replace(QLatin1String(".txt"), QLatin1String("_rapport.txt")));
    SetFichierSourceChooser([source](const FichierSourceDemande &) { return source; });
    MessageBoxSeam boxes;

    QFile perfControl(parser.value(QStringLiteral("perf-ctl")));
    const auto tellPerf = [&perfControl](const char *command) {
        if (perfControl.isOpen()) {
            perfControl.write(command);
            perfControl.flush();
        }
    };
    if (!perfControl.fileName().isEmpty() && !perfControl.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        QTextStream(stderr) << "bench_window_batch: cannot open " << perfControl.fileName() << '\n';
        return 2;
    }

    const bool detail = parser.isSet(QStringLiteral("detail"));
    if (detail) {
        QTextStream(stderr) << "  window composition: " << compositionName << " (OpenGL renderer: "
                            << (compositing.renderer.isEmpty() ? QStringLiteral("none") : compositing.renderer)
                            << (compositing.fromEnvironment ? ", chosen by the environment" : "") << ")\n";
        // What the window spends doing nothing, for comparison with the run.
        const QMap<QString, qint64> idleBefore = TicksByName(getpid(), true);
        QElapsedTimer idle;
        idle.start();
        Settle(2000);
        QTextStream err(stderr);
        err << "  idle for " << idle.elapsed() << " ms:";
        for (auto [name, value] : TicksByName(getpid(), true).asKeyValueRange())
            if (value > idleBefore.value(name))
                err << ' ' << name << ' ' << TicksToMs(value - idleBefore.value(name)) << " ms;";
        err << '\n';
    }

    if (refreshCost) {
        // The batch panel shown, one of its counters changed N times at the
        // pace of the run's refreshes: each change costs what a refresh
        // during a run does (through OpenGL, the whole window composed again).
        const int n = qMax(1, parser.value(QStringLiteral("refresh-cost")).toInt());
        window.ManageView(VueTraitement);
        Settle(500);
        RepaintCounter repaints;
        app.installEventFilter(&repaints);
        const qint64 ticks = ProcessTicks(getpid());
        for (int i = 1; i <= n; ++i) {
            Ctl<QLabel>(window, QStringLiteral("lbl_Trait_Traite"))->setText(QString::number(i));
            Settle(kPanelRefreshMs);
        }
        const qint64 cpuMs = TicksToMs(ProcessTicks(getpid()) - ticks);
        app.removeEventFilter(&repaints);
        QTextStream(stdout) << "refreshes=" << n << " repaints=" << repaints.count << " cpu_ms=" << cpuMs
                            << " composition=" << compositionName << '\n';
        return 0;
    }

    // The count costs a filter call per event: only when asked for.
    RepaintCounter repaints;
    if (detail)
        app.installEventFilter(&repaints);
    const QMap<QString, qint64> before = TicksByName(getpid(), true);
    const qint64 ticksBefore = ProcessTicks(getpid());
    QElapsedTimer wall;
    wall.start();
    repaints.clock.start();
    tellPerf("enable\n");
    window.TraitementFichier(!parser.isSet(QStringLiteral("all")));
    const qint64 wallMs = wall.elapsed();
    tellPerf("disable\n");
    const qint64 cpuMs = TicksToMs(ProcessTicks(getpid()) - ticksBefore);
    QMap<QString, qint64> spent = TicksByName(getpid(), true);
    qint64 byThread = 0;
    for (auto [name, value] : spent.asKeyValueRange()) {
        value -= before.value(name);
        byThread += value;
    }
    app.removeEventFilter(&repaints);
    if (detail) {
        QTextStream err(stderr);
        err << "  window repaints: " << repaints.count << ", at ms:";
        for (qint64 ms : repaints.atMs)
            err << ' ' << ms;
        err << '\n';
        for (auto [name, value] : spent.asKeyValueRange())
            if (value > 0)
                err << "  " << name << ": " << TicksToMs(value) << " ms\n";
        err << "  threads that ended during the run: " << qMax<qint64>(0, cpuMs - TicksToMs(byThread)) << " ms\n";
    }
    SetFichierSourceChooser(nullptr);

    const BatchRunResult result = DernierTraitement(window);
    QTextStream(stdout) << "processed=" << result.counts.processed << " wall_ms=" << wallMs << " cpu_ms=" << cpuMs
                        << '\n';
    if (result.end != BatchEnd::Finished) {
        for (const auto &message : boxes.Messages())
            QTextStream(stderr) << message.first << ": " << message.second << '\n';
        return 1;
    }
    return 0;
}
