#include "FrmMsgBox.h"

#include "Accessibilite.h"
#include "ImageButton.h"
#include "SkinImages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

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

} // namespace

FrmMsgBox::FrmMsgBox(QWidget *owner)
    : SkinnedBox(owner, QStringLiteral("frmMsgBox"), QStringLiteral("Compteur personnalisé"))
{
    InstallAccessibleInterfaces();

    // Load: the button in its normal look, then the outline from the skin.
    m_quitter = new ImageButton(this);
    m_quitter->setObjectName(QStringLiteral("btQuitter"));
    m_quitter->setPictureSource(&MsgBoxImage);
    AddButton(m_quitter);
    m_quitter->setCaption(QStringLiteral("Fermer"));
    m_quitter->setGeometry(157, 128, 84, 24);
    // Reachable by Tab; Space presses it, and Return, Enter or Escape close
    // the box wherever its focus stands.
    m_quitter->setFocusable(true);
    m_quitter->setActivationKeys({Qt::Key_Space});
    connect(m_quitter, &ImageButton::clicked, this, &QWidget::close);

    m_titre = new QLabel(QStringLiteral("Titre..."), this);
    m_titre->setObjectName(QStringLiteral("lblTitre"));
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setFont(BoxFont(16, true));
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
    m_texte->setFont(BoxFont(11, true));
    m_texte->setWordWrap(true);
    m_texte->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_texte->setGeometry(63, 39, 322, 85);
    m_texte->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette bp = m_texte->palette();
    bp.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    m_texte->setPalette(bp);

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

void FrmMsgBox::Shown()
{
    if (const MessageBoxHook hook = Hook())
        hook(this);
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
        // Tab reaches the buttons; the box keeps the focus when it opens, so
        // a key typed before it showed chooses nothing.
        ImageButton *button = ChoiceButton(caption, QStringLiteral("bt") + letters, x);
        connect(button, &ImageButton::clicked, this, [this, i] {
            if (IsClosed())
                return;
            m_choisi = i;
            close();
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
