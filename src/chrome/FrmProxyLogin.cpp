/*
 * Asks for a proxy's login and password in a skinned box and hands back what was typed, or
 * nothing. DemandeLoginProxy builds the box, waits in Exec and then reads Reponse. Only Valider
 * fills that answer, so every other way of closing leaves it empty. One hook shared by all boxes
 * runs from Shown, when the fields and buttons already exist.
 */
#include "FrmProxyLogin.h"

#include "ImageButton.h"
#include "SkinImages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// Built on the first call, so the hook can be set however early; it stays empty until then, which
// Shown checks.
ProxyLoginHook &Hook()
{
    static ProxyLoginHook hook;
    return hook;
}

// Plain text keeps a proxy name that holds markup from being rendered as rich text. Mouse events
// pass through to the box beneath, and the parent owns the label.
QLabel *Label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

} // namespace

FrmProxyLogin::FrmProxyLogin(const QString &proxyName, QWidget *owner)
    : SkinnedBox(owner, QStringLiteral("frmProxyLogin"), QStringLiteral("Identification au proxy"))
{
    m_titre = Label(QStringLiteral("Identification au proxy"), BoxFont(16, true), Qt::black, this);
    m_titre->setObjectName(QStringLiteral("lblTitre"));
    m_titre->move(63, 15);
    m_titre->adjustSize();

    m_texte = Label(QStringLiteral("Le proxy ") + proxyName + QStringLiteral(" demande un identifiant."),
                    BoxFont(11, true), QColor(0x40, 0x40, 0x40), this);
    m_texte->setObjectName(QStringLiteral("lblTexte"));
    m_texte->setGeometry(63, 39, 322, 16);
    setAccessibleName(m_titre->text());
    setAccessibleDescription(m_texte->text());

    const QColor grey(0x40, 0x40, 0x40);
    QLabel *loginCaption = Label(QStringLiteral("Identifiant :"), BoxFont(11, true), grey, this);
    loginCaption->setGeometry(63, 65, 100, 20);
    m_login = new QLineEdit(this);
    m_login->setObjectName(QStringLiteral("txtLogin"));
    m_login->setAccessibleName(QStringLiteral("Identifiant"));
    m_login->setGeometry(165, 63, 210, 22);
    m_login->setMaxLength(256);

    QLabel *mdpCaption = Label(QStringLiteral("Mot de passe :"), BoxFont(11, true), grey, this);
    mdpCaption->setGeometry(63, 95, 100, 20);
    m_mdp = new QLineEdit(this);
    m_mdp->setObjectName(QStringLiteral("txtMdp"));
    m_mdp->setAccessibleName(QStringLiteral("Mot de passe"));
    m_mdp->setEchoMode(QLineEdit::Password);
    m_mdp->setGeometry(165, 93, 210, 22);
    m_mdp->setMaxLength(256);

    constexpr int kGap = 12;
    // Centres the two buttons and their gap in the skin. Buttons 100 wide in a skin of 401 would
    // start at (401 - 200 - 12) / 2 = 94, the half pixel being dropped.
    const int x = (MsgBoxSkinSize.width() - 2 * MsgBoxChoiceSize.width() - kGap) / 2;
    m_valider = ChoiceButton(QStringLiteral("Valider"), QStringLiteral("btValider"), x);
    m_annuler = ChoiceButton(QStringLiteral("Annuler"), QStringLiteral("btAnnuler"),
                             x + MsgBoxChoiceSize.width() + kGap);
    connect(m_valider, &ImageButton::clicked, this, &FrmProxyLogin::Valider);
    connect(m_annuler, &ImageButton::clicked, this, &QWidget::close);
    // Enter in the password validates, as in any login form.
    connect(m_mdp, &QLineEdit::returnPressed, this, &FrmProxyLogin::Valider);
    // Return in the login moves on to the password instead of validating; qOverload picks the
    // setFocus that takes no argument.
    connect(m_login, &QLineEdit::returnPressed, m_mdp, qOverload<>(&QWidget::setFocus));

    setTabOrder(m_login, m_mdp);
    setTabOrder(m_mdp, m_valider);
    setTabOrder(m_valider, m_annuler);
}

FrmProxyLogin::~FrmProxyLogin() = default;

void FrmProxyLogin::Valider()
{
    // An empty login leaves the box open and waiting, whereas an empty password is accepted. The
    // login is not trimmed, so a single space counts as typed.
    if (IsClosed() || m_login->text().isEmpty())
        return;
    // Stored before close(), because the caller reads the answer once Exec has returned.
    m_reponse = ProxyLoginAnswer{m_login->text(), m_mdp->text()};
    close();
}

void FrmProxyLogin::Shown()
{
    m_login->setFocus();
    // Works on a copy, so a hook may replace itself through SetProxyLoginHook while it runs.
    if (const ProxyLoginHook hook = Hook())
        hook(this);
}

void FrmProxyLogin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    // Accepts keys it has no use for as well, so they go no further up the parent chain.
    event->accept();
}

std::optional<ProxyLoginAnswer> DemandeLoginProxy(const QString &proxyName, QWidget *owner)
{
    if (!owner)
        owner = MainWindowOnScreen();
    // Events keep running during Exec, so the box can be destroyed along with its owner. The
    // pointer is then null, the answer stays empty and the delete does nothing.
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
    // Handing back the old hook lets the caller restore it later.
    return std::exchange(Hook(), std::move(onShown));
}
