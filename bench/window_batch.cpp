// bench_window_batch: the window's batch run, timed. It starts the real main
// window the way trivane does, waits until the start-up work is done, then
// runs the batch panel over FILE (the file dialog answered with FILE, every
// message box closed) and prints one line:
//
//     processed=N wall_ms=W cpu_ms=C
//
// C is the CPU time of this process (every thread) and of the web engine's
// processes it started, spent between the start and the end of the run.
// scripts/bench compares both with `trivane-cli batch FILE` over the same
// service.
//
//     bench_window_batch [--service-url URL] [--site-url URL] FILE [--all] [--detail]
#include "batch/gui/FrmMainTraitement.h"
#include "chrome/FrmMsgBox.h"
#include "shell/Config.h"
#include "shell/InetControl.h"
#include "shell/gui/FrmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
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
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow())
            ++count;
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
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The source file."));
    parser.process(app);
    ApplyCommonOptions(parser);
    if (parser.positionalArguments().size() != 1) {
        QTextStream(stderr) << "usage: bench_window_batch [--service-url URL] FILE [--all] [--detail]\n";
        return 2;
    }
    const QString source = QDir(parser.positionalArguments().at(0)).absolutePath();

    FrmMain window;
    if (!window.Form_Load())
        return 1;
    window.show();
    SettleUntil(60000, [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    // Start-up fetches (status, banner, pages) out of the way of the run.
    Settle(3000);
    SettleUntil(30000, [&window] { return !window.Inet->StillExecuting(); });

    // An earlier bench run's progress file would ask to resume.
    QFile::remove(QString(source).replace(QLatin1String(".txt"), QLatin1String("_dest.txt"))
                  + QLatin1String(".reprise"));
    SetFichierSourceChooser([source](const FichierSourceDemande &) { return source; });
    MessageBoxSeam boxes;

    RepaintCounter repaints;
    app.installEventFilter(&repaints);
    const QMap<QString, qint64> before = TicksByName(getpid(), true);
    QElapsedTimer wall;
    wall.start();
    window.TraitementFichier(!parser.isSet(QStringLiteral("all")));
    const qint64 wallMs = wall.elapsed();
    QMap<QString, qint64> spent = TicksByName(getpid(), true);
    qint64 cpuTicks = 0;
    for (auto [name, value] : spent.asKeyValueRange()) {
        value -= before.value(name);
        cpuTicks += value;
    }
    const qint64 cpuMs = TicksToMs(cpuTicks);
    app.removeEventFilter(&repaints);
    if (parser.isSet(QStringLiteral("detail")))
        QTextStream(stderr) << "  window repaints: " << repaints.count << '\n';
    if (parser.isSet(QStringLiteral("detail")))
        for (auto [name, value] : spent.asKeyValueRange())
            if (value > 0)
                QTextStream(stderr) << "  " << name << ": " << TicksToMs(value) << " ms\n";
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
