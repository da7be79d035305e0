// Every window of the program as the user sees it on an X screen: the whole
// screen read back from the X server (xwd -root, as screen captures and
// remote desktops read it) must show what the window itself holds (xwd -id).
// A grab() of the widget cannot tell: it is drawn whether or not the screen
// shows it.
//
// Runs on an X display (CTest starts it under xvfb-run), once for each way
// the window can be composed (as trivane chooses; with QSG_RHI_BACKEND=opengl),
// once with a window manager (TRIVANE_TEST_WM=openbox) and once on a screen
// scaled to 200 % (QT_SCALE_FACTOR=2).
#include "batch/gui/FrmMainTraitement.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/FrmProxyLogin.h"
#include "chrome/ImageButton.h"
#include "shell/gui/FrmMain.h"
#include "support/ScopedHooks.h"
#include "support/SearchWindow.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <optional>

using namespace searchwindow;

namespace {

// Share of the window's pixels that the screen must show as the window holds
// them: the rest leaves room for a blinking caret and the pointer.
constexpr double kMinShown = 0.97;
// A channel may differ this much (the X server's and Qt's rounding of colours).
constexpr int kChannelSlack = 24;

// An X capture as a picture: "xwd -root" or "xwd -id ID", through ImageMagick.
QImage Xwd(const QStringList &target, QString *error)
{
    QProcess shell;
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("xwd -silent %1 | convert xwd:- png:-").arg(target.join(' '))});
    if (!shell.waitForFinished(kWait) || shell.exitCode() != 0) {
        shell.kill();
        shell.waitForFinished(kWait);
        *error = QStringLiteral("xwd %1 failed: %2")
                     .arg(target.join(' '), QString::fromLocal8Bit(shell.readAllStandardError()));
        return {};
    }
    QImage image;
    if (!image.loadFromData(shell.readAllStandardOutput(), "PNG"))
        *error = QStringLiteral("xwd %1 gave no picture").arg(target.join(' '));
    return image.convertToFormat(QImage::Format_RGB32);
}

bool Close(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= kChannelSlack && qAbs(qGreen(a) - qGreen(b)) <= kChannelSlack
        && qAbs(qBlue(a) - qBlue(b)) <= kChannelSlack;
}

// How a window shows on screen.
struct Shown {
    double share = 0; // of the window's own pixels found on screen
    int colours = 0;  // distinct colours the window holds (a blank window holds one)
    QString error;
    QImage screen, own; // for the report of a failure
};

// Compares the window's own contents with the screen where it stands. Only
// its middle is compared: its shaped corners show what lies under them.
Shown Compare(QWidget *window)
{
    Shown shown;
    shown.own = Xwd({QStringLiteral("-id"),
                     QString::number(window->windowHandle() ? window->windowHandle()->winId() : window->winId())},
                    &shown.error);
    if (!shown.error.isEmpty())
        return shown;
    shown.screen = Xwd({QStringLiteral("-root")}, &shown.error);
    if (!shown.error.isEmpty())
        return shown;
    const qreal dpr = window->devicePixelRatioF();
    const QPoint origin = (QPointF(window->mapToGlobal(QPoint(0, 0))) * dpr).toPoint();
    const int inset = qRound(20 * dpr);
    const QRect middle = QRect(QPoint(0, 0), shown.own.size()).adjusted(inset, inset, -inset, -inset);
    qint64 total = 0, same = 0;
    QSet<QRgb> colours;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QRgb own = shown.own.pixel(x, y);
            if (colours.size() < 64)
                colours.insert(own);
            const QPoint at = origin + QPoint(x, y);
            ++total;
            if (shown.screen.rect().contains(at) && Close(own, shown.screen.pixel(at)))
                ++same;
        }
    }
    shown.share = total ? double(same) / double(total) : 0;
    shown.colours = int(colours.size());
    return shown;
}

// Waits, within the bound, until the window shows on screen as it holds
// itself; the message says what the screen showed instead.
QString ShowsOnScreen(QWidget *window, const QString &what)
{
    if (!QTest::qWaitForWindowExposed(window, kWait))
        return what + QStringLiteral(": never exposed");
    QElapsedTimer t;
    t.start();
    Shown shown;
    do {
        QCoreApplication::processEvents();
        // A window just shown may not be on the server yet: its capture
        // fails until then.
        shown = Compare(window);
        if (shown.error.isEmpty() && shown.share >= kMinShown && shown.colours > 8)
            return QString();
        QTest::qWait(100);
    } while (t.elapsed() < kWait);
    if (!shown.error.isEmpty())
        return what + QStringLiteral(": ") + shown.error;
    const QString base = QDir::temp().filePath(
        QStringLiteral("tst_gui_onscreen-") + QString(what).replace(QRegularExpression(QStringLiteral("\\W+")), "-"));
    shown.screen.save(base + QStringLiteral("-screen.png"));
    shown.own.save(base + QStringLiteral("-own.png"));
    return QStringLiteral("%1: %2 % of its pixels on screen, %3 colours of its own (pictures in %4-*.png)")
        .arg(what)
        .arg(shown.share * 100, 0, 'f', 1)
        .arg(shown.colours)
        .arg(base);
}

// The first visible top-level widget of type T.
template <typename T>
T *VisibleTop()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

} // namespace

class TestGuiOnScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startupMessageOverTheSplash_data();
    void startupMessageOverTheSplash();
    void messageBoxAfterCopy();
    void balloonOfARefusedNumber();
    void fileDialogInFrench();
    void proxyLoginOverTheWindow();

private:
    std::unique_ptr<SearchWindow> m_f;
    std::optional<QProcess> m_wm;
    // What a message box showed, checked while it is up.
    QString m_boxVerdict;
    QString m_boxTitle;
    MessageBoxHook CheckBoxThenClose()
    {
        return [this](FrmMsgBox *box) {
            m_boxTitle = box->Titre();
            m_boxVerdict = ShowsOnScreen(box, QStringLiteral("message box \"%1\"").arg(box->Titre()));
            box->close();
        };
    }
};

void TestGuiOnScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (CTest runs this suite under xvfb-run)");
    for (const char *tool : {"xwd", "convert"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is missing (scripts/install-deps)").arg(QLatin1String(tool))));
    const QString wm = qEnvironmentVariable("TRIVANE_TEST_WM");
    if (!wm.isEmpty()) {
        if (QStandardPaths::findExecutable(wm).isEmpty())
            QSKIP(qPrintable(wm + QStringLiteral(" is missing (scripts/install-deps)")));
        m_wm.emplace();
        m_wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm->start(wm, {});
        QVERIFY2(m_wm->waitForStarted(kWait), qPrintable(m_wm->errorString()));
        // The window manager owns the screen once it selects the root's
        // redirection; a window mapped before that would stay unmanaged.
        QProcess probe;
        QTRY_VERIFY_WITH_TIMEOUT(
            (probe.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"), QStringLiteral("xprop -root _NET_SUPPORTING_WM_CHECK")}),
             probe.waitForFinished(kWait), probe.readAllStandardOutput().contains("window id")),
            kWait);
    }
}

void TestGuiOnScreen::cleanupTestCase()
{
    if (m_wm) {
        m_wm->terminate();
        if (!m_wm->waitForFinished(kWait))
            m_wm->kill();
    }
}

void TestGuiOnScreen::init()
{
    m_f = std::make_unique<SearchWindow>();
    QVERIFY2(m_f->started(), qPrintable(m_f->error()));
    m_boxVerdict = QStringLiteral("no message box was shown");
    m_boxTitle.clear();
}

void TestGuiOnScreen::cleanup()
{
    m_f.reset();
}

void TestGuiOnScreen::startupMessageOverTheSplash_data()
{
    QTest::addColumn<bool>("firstLaunch");
    QTest::addColumn<QString>("title");
    // clang-format off
    QTest::newRow("first launch")   << true  << QStringLiteral("Premier lancement de l'application");
    QTest::newRow("no connection") << false << QStringLiteral("Problème de Connexion Internet");
    // clang-format on
}

// A message shown while the window starts stands over the splash and is read
// on screen, not hidden by it.
void TestGuiOnScreen::startupMessageOverTheSplash()
{
    QFETCH(bool, firstLaunch);
    QFETCH(QString, title);
    if (!firstLaunch) {
        QVERIFY(m_f->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
        m_f->scope().online().Set(false);
    }
    // The first box is checked; any other one (the first launch off line) closes.
    m_f->scope().FreshSeam([this, title](FrmMsgBox *box) {
        if (box->Titre() == title)
            CheckBoxThenClose()(box);
        else
            box->close();
    });
    auto w = m_f->Load();
    QVERIFY(w);
    QCOMPARE(m_boxTitle, title);
    QVERIFY2(m_boxVerdict.isEmpty(), qPrintable(m_boxVerdict));
}

void TestGuiOnScreen::messageBoxAfterCopy()
{
    auto w = m_f->LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(m_f->error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(Ctl<ImageButton>(w, QStringLiteral("Img_Copie"))->isVisible(), kWait);

    m_f->scope().FreshSeam(CheckBoxThenClose());
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Copie")), Qt::LeftButton);
    QCOMPARE(m_boxTitle, QStringLiteral("Copie effectuée"));
    QVERIFY2(m_boxVerdict.isEmpty(), qPrintable(m_boxVerdict));
}

void TestGuiOnScreen::balloonOfARefusedNumber()
{
    auto w = m_f->LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(m_f->error()));
    SearchWindow::Type(w.get(), QStringLiteral("12345"));
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(w->ttPbSaisie && w->ttPbSaisie->Popup() && w->ttPbSaisie->Popup()->isVisible(), kWait);
    BalloonPopup *balloon = w->ttPbSaisie->Popup();
    QCOMPARE(balloon->accessibleName(), QStringLiteral("Le numéro saisi n'est pas correct !"));
    const QString verdict = ShowsOnScreen(balloon, QStringLiteral("balloon"));
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

// The dialog that chooses a batch run's source file, as the window opens it,
// over the window and in the window's language.
void TestGuiOnScreen::fileDialogInFrench()
{
    auto w = m_f->LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(m_f->error()));
    const FichierSourceChooser previous = SetFichierSourceChooser(nullptr);

    QString verdict = QStringLiteral("the file dialog never showed");
    QStringList words;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        QFileDialog *dialog = VisibleTop<QFileDialog>();
        if (!dialog)
            return;
        poll.stop();
        verdict = ShowsOnScreen(dialog, QStringLiteral("file dialog"));
        for (QLabel *label : dialog->findChildren<QLabel *>())
            words << label->text();
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            words << button->text();
        dialog->reject();
    });
    poll.start();
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, this, [] {
        if (QFileDialog *dialog = VisibleTop<QFileDialog>())
            dialog->reject();
    });
    bound.start(2 * kWait);
    w->TraitementFichier(false);
    SetFichierSourceChooser(previous);

    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    const QString all = words.join(QLatin1Char('|'));
    for (const char *french : {"Voir dans", "Nom de fichier", "Fichiers de type", "Annuler"})
        QVERIFY2(all.contains(QString::fromUtf8(french)), qPrintable(all));
    for (const char *english : {"Look in", "Files of type", "Cancel"})
        QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(all));
}

// The box that asks for a proxy's login, shown over the window as the web
// views ask for it.
void TestGuiOnScreen::proxyLoginOverTheWindow()
{
    auto w = m_f->LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(m_f->error()));
    QString verdict = QStringLiteral("the box never showed");
    const ProxyLoginHook previous = SetProxyLoginHook([&verdict](FrmProxyLogin *box) {
        verdict = ShowsOnScreen(box, QStringLiteral("proxy login box"));
        box->close();
    });
    const std::optional<ProxyLoginAnswer> answer = DemandeLoginProxy(QStringLiteral("proxy.test:3128"), w.get());
    SetProxyLoginHook(previous);
    QVERIFY(!answer);
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

WEBVIEW_TEST_MAIN(TestGuiOnScreen)
#include "tst_gui_onscreen.moc"
