#include "Accessibilite.h"

#include "BalloonToolTip.h"
#include "FrmMsgBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace {

const char *const kAnnonceName = "Annonce";

QString Lines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// A message is an alert; a question, whose buttons are choices, a dialog.
class MsgBoxAccessible : public QAccessibleWidget {
public:
    explicit MsgBoxAccessible(FrmMsgBox *box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    FrmMsgBox *box() const { return static_cast<FrmMsgBox *>(widget()); }

    QAccessible::Role role() const override
    {
        return box()->Choix().isEmpty() ? QAccessible::AlertMessage : QAccessible::Dialog;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return box()->Titre();
        case QAccessible::Description: return Lines(box()->Texte());
        default: return QAccessibleWidget::text(t);
        }
    }
};

// The balloon says what is wrong with the control it points at: an alert,
// controlled by that control (its owner).
class BalloonAccessible : public QAccessibleWidget {
public:
    explicit BalloonAccessible(BalloonPopup *popup) : QAccessibleWidget(popup, QAccessible::AlertMessage) {}

    BalloonPopup *popup() const { return static_cast<BalloonPopup *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return popup()->title();
        case QAccessible::Description: return popup()->text();
        default: return QAccessibleWidget::text(t);
        }
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto relations = QAccessibleWidget::relations(match);
        QWidget *target = popup()->parentWidget();
        if (target && (match & QAccessible::Controller))
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target))
                relations.append({iface, QAccessible::Controller});
        return relations;
    }
};

// A label that acts on a click: a link, pressed like one.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<QLabel *>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "clicked");
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = widget()->focusPolicy() != Qt::NoFocus;
        return s;
    }
};

QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("FrmMsgBox"))
        return new MsgBoxAccessible(static_cast<FrmMsgBox *>(widget));
    if (className == QLatin1String("BalloonPopup"))
        return new BalloonAccessible(static_cast<BalloonPopup *>(widget));
    if (className == QLatin1String("ClickLabel"))
        return new LinkAccessible(static_cast<QLabel *>(widget));
    if (className == QLatin1String("PictureBox"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (className == QLatin1String("FrmMain"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QWidget") && widget->objectName() == QLatin1String(kAnnonceName))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QWidget *Annonceur(QWidget *window)
{
    if (!window)
        return nullptr;
    window = window->window();
    auto *annonceur = window->findChild<QWidget *>(QLatin1String(kAnnonceName), Qt::FindDirectChildrenOnly);
    if (!annonceur) {
        InstallAccessibleInterfaces();
        annonceur = new QWidget(window);
        annonceur->setObjectName(QLatin1String(kAnnonceName));
        annonceur->setGeometry(0, 0, 1, 1);
        annonceur->setAttribute(Qt::WA_TransparentForMouseEvents);
        annonceur->setFocusPolicy(Qt::NoFocus);
        annonceur->hide();
    }
    return annonceur;
}

void Annonce(QWidget *window, const QString &text)
{
    QWidget *annonceur = Annonceur(window);
    if (!annonceur || text.isEmpty())
        return;
    // Once the event that brought the text is over: a reader that hears the
    // focus go back to the number box (the end of a search) would cut short
    // what was said before it. A notification is spoken when it shows:
    // hidden first, so that the same text twice is spoken twice.
    QPointer<QWidget> target = annonceur;
    QTimer::singleShot(0, annonceur, [target, text = Lines(text)] {
        if (!target)
            return;
        target->hide();
        target->setAccessibleName(text);
        target->lower();
        target->show();
    });
}

void DemandeAccessibiliteWeb()
{
    // Qt and the web engine read these variables as set or not: a user's
    // "0", which means off, would read as on. It is taken away instead.
    for (const char *name : {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "1");
        else if (qgetenv(name).trimmed() == "0")
            qunsetenv(name);
    }
}
