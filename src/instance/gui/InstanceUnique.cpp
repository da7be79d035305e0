#include "InstanceUnique.h"

#include "chrome/FrmMsgBox.h"
#include "instance/CanalInstance.h"
#include "lookup/NumeroTransmis.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

namespace {

// Between two attempts to hand a number over: the running window may still
// be opening its door, or dropping a connection that said nothing.
constexpr int kPauseEssaiMs = 100;

} // namespace

QString InstanceLockPath()
{
    const QString override = qEnvironmentVariable("TRIVANE_INSTANCE_LOCK");
    if (!override.isEmpty())
        return override;
    const QString folder = DossierInstance();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("Trivane.lock"));
}

bool TransmetNumeroInstance(const QString &texte, const QString &lockPath)
{
    const NumeroTransmis n = LireNumeroTransmis(texte);
    const QString name = NomCanalInstance(lockPath);
    if (!n.valide() || name.isEmpty())
        return false;
    const QDeadlineTimer deadline(kCanalEssaisMs);
    for (;;) {
        if (EnvoyerNumero(name, n.numero, int(qBound(qint64(1), deadline.remainingTime(), qint64(1000)))))
            return true;
        if (deadline.remainingTime() <= kPauseEssaiMs)
            return false;
        // The event loop turns meanwhile: the window may be in this process.
        QEventLoop pause;
        QTimer::singleShot(kPauseEssaiMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

bool DemarrageSecond(const QString &numeroTransmis, const QString &lockPath, QWidget *owner)
{
    if (!numeroTransmis.trimmed().isEmpty()) {
        // A number for the running window: handed over, and this start
        // ends without a word. One that is no number is refused here.
        const NumeroTransmis n = LireNumeroTransmis(numeroTransmis);
        if (!n.valide()) {
            AfficheMessage(TitreRefusNumero(), TexteRefusNumero(n, numeroTransmis), owner);
            return false;
        }
        if (TransmetNumeroInstance(numeroTransmis, lockPath))
            return true;
        // The running window takes no numbers: the usual message.
    }
    AfficheMessage(QStringLiteral("Application déjà lancée"),
                   QStringLiteral("Une autre instance de l'application Trivane est déjà en cours d'éxecution.\r\n\r\n"
                                  "Veuillez lancer votre recherche dans l'instance précédemment lancée."),
                   owner);
    return false;
}

namespace {

// The locks this process holds (the window holds one; tests hold several).
QSet<QString> &HeldHere()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

InstanceUnique::InstanceUnique(const QString &path) : m_path(path)
{
}

bool InstanceUnique::Acquire()
{
    if (m_held)
        return true;
    if (m_path.isEmpty()) {
        // No folder of the user's own to hold a lock: the window runs
        // unguarded rather than not at all.
        qWarning("trivane: no private folder for the instance lock; a second window is not prevented");
        m_held = true;
        return true;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // The window runs for hours: only a dead owner makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
    // A lock naming this very process was left by an earlier one that ended
    // without unlocking and whose number the system gave to this one (wine
    // starts again from the same numbers; Windows reuses them too): the
    // name matches, so Qt sees a live owner, yet nobody holds it.
    qint64 owner = 0;
    if (!m_held && !HeldHere().contains(m_path) && m_lock->getLockInfo(&owner, nullptr, nullptr)
        && owner == QCoreApplication::applicationPid() && m_lock->removeStaleLockFile())
        m_held = m_lock->tryLock(0);
    if (m_held)
        HeldHere().insert(m_path);
    else
        m_lock.reset();
    return m_held;
}

void InstanceUnique::Release()
{
    if (m_held)
        HeldHere().remove(m_path);
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_held = false;
}
