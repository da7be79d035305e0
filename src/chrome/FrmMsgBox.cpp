#include "FrmMsgBox.h"

#include "Accessibilite.h"
#include "ImageButton.h"
#include "SkinImages.h"
#include "chrome/core/DecoupeForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {

MessageBoxHook &Hook()
{
    static MessageBoxHook hook;
    return hook;
}

QList<QPair<QString, QString>> &Record()
{
    static QList<QPair<QString, QString>> record;
    return record;
}

constexpr int kRecordLimit = 256;

void Remember(const QString &title, const QString &body)
{
    auto &record = Record();
    record.append({title, body});
    while (record.size() > kRecordLimit)
        record.removeFirst();
}

QFont ArialPx(int px, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QWidget *MainWindowOnScreen()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == QLatin1String("frmMain") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

FrmMsgBox::FrmMsgBox(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner)
{
    InstallAccessibleInterfaces();
    setObjectName(QStringLiteral("frmMsgBox"));
    setWindowTitle(QStringLiteral("Compteur personnalisé"));
    setWindowIcon(ProgramIcon());
    setFixedSize(MsgBoxSkinSize);
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Load: the button in its normal look, then the outline from the skin.
    m_quitter = new ImageButton(this);
    m_quitter->setObjectName(QStringLiteral("btQuitter"));
    m_quitter->setPictureSource(&MsgBoxImage);
    m_quitter->setPicture(MsgBoxFace);
    m_quitter->setCaption(QStringLiteral("Fermer"));
    m_quitter->setGeometry(157, 128, 84, 24);
    // Reachable by Tab; Space presses it, and Return, Enter or Escape close
    // the box wherever its focus stands.
    m_quitter->setFocusable(true);
    m_quitter->setActivationKeys({Qt::Key_Space});
    connect(m_quitter, &ImageButton::clicked, this, &QWidget::close);
    connect(m_quitter, &ImageButton::mouseMoved, this, [this] { m_quitter->setPicture(MsgBoxFaceSurvol); });

    m_titre = new QLabel(QStringLiteral("Titre..."), this);
    m_titre->setObjectName(QStringLiteral("lblTitre"));
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setFont(ArialPx(16, true));
    m_titre->setWordWrap(false);
    m_titre->move(63, 15);
    m_titre->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette tp = m_titre->palette();
    tp.setColor(QPalette::WindowText, Qt::black);
    m_titre->setPalette(tp);
    m_titre->adjustSize();

    m_texte = new QLabel(QStringLiteral("Texte"), this);
    m_texte->setObjectName(QStringLiteral("lblTexte"));
    m_texte->setTextFormat(Qt::PlainText);
    m_texte->setFont(ArialPx(11, true));
    m_texte->setWordWrap(true);
    m_texte->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_texte->setGeometry(63, 39, 322, 85);
    m_texte->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette bp = m_texte->palette();
    bp.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    m_texte->setPalette(bp);

    setMask(DecoupeRegion(MsgBoxSkinImage(1.0), SkinKeyColour));

    // The box itself holds the focus when it opens, so that no key typed on
    // (Space in the number box) presses its button; Tab reaches the button.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
}

FrmMsgBox::~FrmMsgBox() = default;

QString FrmMsgBox::Titre() const
{
    return m_titre->text();
}

void FrmMsgBox::SetTitre(const QString &title)
{
    m_titre->setText(title);
    m_titre->adjustSize();
    setAccessibleName(title);
}

QString FrmMsgBox::Texte() const
{
    return m_texte->text();
}

void FrmMsgBox::SetTexte(const QString &body)
{
    m_texte->setText(body);
    setAccessibleDescription(body);
}

void FrmMsgBox::Centre()
{
    QWidget *over = m_owner ? m_owner->window() : nullptr;
    QRect area;
    if (over && over->isVisible()) {
        area = over->frameGeometry();
    } else {
        QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2) + QPoint(1, 1));
}

void FrmMsgBox::Exec()
{
    if (m_closed)
        return;
    setWindowModality(Qt::ApplicationModal);
    Centre();
    show();
    raise();
    activateWindow();
    QPointer<FrmMsgBox> self(this);
    if (const MessageBoxHook hook = Hook())
        hook(this);
    if (!self || m_closed)
        return;
    QEventLoop loop;
    connect(this, &FrmMsgBox::closed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void FrmMsgBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), MsgBoxSkinImage(devicePixelRatioF()));
}

void FrmMsgBox::mouseMoveEvent(QMouseEvent *event)
{
    // Anywhere on the box outside the buttons: their normal look.
    m_quitter->setPicture(MsgBoxFace);
    for (ImageButton *button : std::as_const(m_choix))
        button->setPicture(MsgBoxFace);
    QWidget::mouseMoveEvent(event);
}

void FrmMsgBox::SetChoix(const QStringList &captions)
{
    qDeleteAll(m_choix);
    m_choix.clear();
    m_quitter->hide();
    constexpr int kGap = 12;
    const int width = MsgBoxChoiceSize.width();
    const int total = int(captions.size()) * width + (int(captions.size()) - 1) * kGap;
    int x = (MsgBoxSkinSize.width() - total) / 2;
    for (int i = 0; i < captions.size(); ++i) {
        const QString caption = captions.at(i);
        QString letters;
        for (const QChar c : caption.normalized(QString::NormalizationForm_D))
            if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
                letters += c;
        auto *button = new ImageButton(this);
        button->setObjectName(QStringLiteral("bt") + letters);
        button->setPictureSource(
            [caption](int index, qreal dpr) { return MsgBoxChoiceImage(caption, index == MsgBoxFaceSurvol, dpr); });
        button->setPicture(MsgBoxFace);
        button->setCaption(caption);
        button->setGeometry(x, 128, width, MsgBoxChoiceSize.height());
        // Tab reaches the buttons; the box keeps the focus when it opens, so
        // a key typed before it showed chooses nothing.
        button->setFocusable(true);
        button->setActivationKeys({Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter});
        connect(button, &ImageButton::clicked, this, [this, i] {
            if (m_closed)
                return;
            m_choisi = i;
            close();
        });
        connect(button, &ImageButton::mouseMoved, this, [this, button] {
            for (ImageButton *other : std::as_const(m_choix))
                other->setPicture(other == button ? MsgBoxFaceSurvol : MsgBoxFace);
        });
        button->show();
        m_choix.append(button);
        x += width + kGap;
    }
    if (!m_choix.isEmpty()) {
        setTabOrder(this, m_choix.first());
        for (qsizetype i = 1; i < m_choix.size(); ++i)
            setTabOrder(m_choix.at(i - 1), m_choix.at(i));
    }
}

void FrmMsgBox::keyPressEvent(QKeyEvent *event)
{
    // A message closes with Return, Enter or Escape like any dialog; a key
    // held down since before the box showed (the Enter of a search) repeats
    // and closes nothing. A question keeps its keys: its focused button takes
    // Return, and Escape leaves it unanswered.
    const int key = event->key();
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && !event->isAutoRepeat()) {
        if (key == Qt::Key_Escape || (m_choix.isEmpty() && (key == Qt::Key_Return || key == Qt::Key_Enter)))
            close();
    }
    event->accept();
}

void FrmMsgBox::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!m_closed) {
        m_closed = true;
        hide();
        emit closed();
    }
}

void AfficheMessage(const QString &title, const QString &body, QWidget *owner)
{
    if (!owner)
        owner = MainWindowOnScreen();
    Remember(title, body);

    QPointer<FrmMsgBox> box = new FrmMsgBox(owner);
    box->SetTitre(title);
    box->SetTexte(body);
    box->Exec();
    delete box.data();
}

int AfficheChoix(const QString &title, const QString &body, const QStringList &captions, QWidget *owner)
{
    if (!owner)
        owner = MainWindowOnScreen();
    Remember(title, body);

    QPointer<FrmMsgBox> box = new FrmMsgBox(owner);
    box->SetTitre(title);
    box->SetTexte(body);
    box->SetChoix(captions);
    box->Exec();
    const int chosen = box ? box->Choisi() : -1;
    delete box.data();
    return chosen;
}

void SetMessageBoxHook(MessageBoxHook onShown)
{
    Hook() = std::move(onShown);
}

QList<QPair<QString, QString>> RecentMessages()
{
    return Record();
}

void ClearRecentMessages()
{
    Record().clear();
}

MessageBoxSeam::MessageBoxSeam(MessageBoxHook onShown) : m_previous(Hook())
{
    ClearRecentMessages();
    Hook() = std::move(onShown);
}

MessageBoxSeam::~MessageBoxSeam()
{
    Hook() = std::move(m_previous);
}

QStringList MessageBoxSeam::Titles() const
{
    QStringList titles;
    for (const auto &m : RecentMessages())
        titles.append(m.first);
    return titles;
}

void MessageBoxSeam::CloseAtOnce(FrmMsgBox *box)
{
    box->close();
}
