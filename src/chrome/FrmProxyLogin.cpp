#include "FrmProxyLogin.h"

#include "ImageButton.h"
#include "SkinImages.h"
#include "chrome/core/DecoupeForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {

ProxyLoginHook &Hook()
{
    static ProxyLoginHook hook;
    return hook;
}

QFont ArialPx(int px, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QLabel *Label(const QString &text, int px, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ArialPx(px, true));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

ImageButton *Button(const QString &caption, const QString &name, int x, QWidget *parent)
{
    auto *button = new ImageButton(parent);
    button->setObjectName(name);
    button->setPictureSource(
        [caption](int index, qreal dpr) { return MsgBoxChoiceImage(caption, index == MsgBoxFaceSurvol, dpr); });
    button->setPicture(MsgBoxFace);
    button->setCaption(caption);
    button->setGeometry(x, 128, MsgBoxChoiceSize.width(), MsgBoxChoiceSize.height());
    button->setFocusable(true);
    button->setActivationKeys({Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter});
    return button;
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

FrmProxyLogin::FrmProxyLogin(const QString &proxyName, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner)
{
    setObjectName(QStringLiteral("frmProxyLogin"));
    setWindowTitle(QStringLiteral("Identification au proxy"));
    setWindowIcon(ProgramIcon());
    setFixedSize(MsgBoxSkinSize);
    setMouseTracking(true);

    m_titre = Label(QStringLiteral("Identification au proxy"), 16, Qt::black, this);
    m_titre->setObjectName(QStringLiteral("lblTitre"));
    m_titre->move(63, 15);
    m_titre->adjustSize();

    m_texte = Label(QStringLiteral("Le proxy ") + proxyName + QStringLiteral(" demande un identifiant."), 11,
                    QColor(0x40, 0x40, 0x40), this);
    m_texte->setObjectName(QStringLiteral("lblTexte"));
    m_texte->setGeometry(63, 39, 322, 16);
    setAccessibleName(m_titre->text());
    setAccessibleDescription(m_texte->text());

    const QColor grey(0x40, 0x40, 0x40);
    QLabel *loginCaption = Label(QStringLiteral("Identifiant :"), 11, grey, this);
    loginCaption->setGeometry(63, 65, 100, 20);
    m_login = new QLineEdit(this);
    m_login->setObjectName(QStringLiteral("txtLogin"));
    m_login->setAccessibleName(QStringLiteral("Identifiant"));
    m_login->setGeometry(165, 63, 210, 22);
    m_login->setMaxLength(256);

    QLabel *mdpCaption = Label(QStringLiteral("Mot de passe :"), 11, grey, this);
    mdpCaption->setGeometry(63, 95, 100, 20);
    m_mdp = new QLineEdit(this);
    m_mdp->setObjectName(QStringLiteral("txtMdp"));
    m_mdp->setAccessibleName(QStringLiteral("Mot de passe"));
    m_mdp->setEchoMode(QLineEdit::Password);
    m_mdp->setGeometry(165, 93, 210, 22);
    m_mdp->setMaxLength(256);

    constexpr int kGap = 12;
    const int x = (MsgBoxSkinSize.width() - 2 * MsgBoxChoiceSize.width() - kGap) / 2;
    m_valider = Button(QStringLiteral("Valider"), QStringLiteral("btValider"), x, this);
    m_annuler = Button(QStringLiteral("Annuler"), QStringLiteral("btAnnuler"), x + MsgBoxChoiceSize.width() + kGap,
                       this);
    connect(m_valider, &ImageButton::clicked, this, &FrmProxyLogin::Valider);
    connect(m_annuler, &ImageButton::clicked, this, &QWidget::close);
    for (ImageButton *button : {m_valider, m_annuler})
        connect(button, &ImageButton::mouseMoved, this, [this, button] {
            m_valider->setPicture(button == m_valider ? MsgBoxFaceSurvol : MsgBoxFace);
            m_annuler->setPicture(button == m_annuler ? MsgBoxFaceSurvol : MsgBoxFace);
        });
    // Enter in the password validates, as in any login form.
    connect(m_mdp, &QLineEdit::returnPressed, this, &FrmProxyLogin::Valider);
    connect(m_login, &QLineEdit::returnPressed, m_mdp, qOverload<>(&QWidget::setFocus));

    setTabOrder(m_login, m_mdp);
    setTabOrder(m_mdp, m_valider);
    setTabOrder(m_valider, m_annuler);

    setMask(DecoupeRegion(MsgBoxSkinImage(1.0), SkinKeyColour));
}

FrmProxyLogin::~FrmProxyLogin() = default;

void FrmProxyLogin::Valider()
{
    if (m_closed || m_login->text().isEmpty())
        return;
    m_reponse = ProxyLoginAnswer{m_login->text(), m_mdp->text()};
    close();
}

void FrmProxyLogin::Exec()
{
    if (m_closed)
        return;
    setWindowModality(Qt::ApplicationModal);
    QWidget *over = m_owner ? m_owner->window() : nullptr;
    QRect area;
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2) + QPoint(1, 1));
    show();
    raise();
    activateWindow();
    m_login->setFocus();
    QPointer<FrmProxyLogin> self(this);
    if (const ProxyLoginHook hook = Hook())
        hook(this);
    if (!self || m_closed)
        return;
    QEventLoop loop;
    connect(this, &FrmProxyLogin::closed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void FrmProxyLogin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), MsgBoxSkinImage(devicePixelRatioF()));
}

void FrmProxyLogin::mouseMoveEvent(QMouseEvent *event)
{
    m_valider->setPicture(MsgBoxFace);
    m_annuler->setPicture(MsgBoxFace);
    QWidget::mouseMoveEvent(event);
}

void FrmProxyLogin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    event->accept();
}

void FrmProxyLogin::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!m_closed) {
        m_closed = true;
        hide();
        emit closed();
    }
}

std::optional<ProxyLoginAnswer> DemandeLoginProxy(const QString &proxyName, QWidget *owner)
{
    if (!owner)
        owner = MainWindowOnScreen();
    QPointer<FrmProxyLogin> box = new FrmProxyLogin(proxyName, owner);
    box->Exec();
    std::optional<ProxyLoginAnswer> answer;
    if (box)
        answer = box->Reponse();
    delete box.data();
    return answer;
}

ProxyLoginHook SetProxyLoginHook(ProxyLoginHook onShown)
{
    return std::exchange(Hook(), std::move(onShown));
}
