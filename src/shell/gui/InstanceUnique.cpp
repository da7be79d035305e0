#include "InstanceUnique.h"

#include "lookup/NumeroTransmis.h"
#include "shell/CanalInstance.h"

#include <QDir>
#include <QStandardPaths>

QString InstanceLockPath()
{
    const QString override = qEnvironmentVariable("TRIVANE_INSTANCE_LOCK");
    if (!override.isEmpty())
        return override;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        // A shared temporary folder: the user's name keeps the lock per user.
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty())
            user = qEnvironmentVariable("USERNAME");
        return QDir::temp().filePath(QStringLiteral("Trivane-%1.lock").arg(user));
    }
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("Trivane.lock"));
}

bool TransmetNumeroInstance(const QString &texte, const QString &lockPath)
{
    const NumeroTransmis n = LireNumeroTransmis(texte);
    return n.valide() && EnvoyerNumero(NomCanalInstance(lockPath), n.numero);
}

InstanceUnique::InstanceUnique(const QString &path) : m_path(path) {}

bool InstanceUnique::Acquire()
{
    if (m_held)
        return true;
    m_lock = std::make_unique<QLockFile>(m_path);
    // The window runs for hours: only a dead owner makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
    if (!m_held)
        m_lock.reset();
    return m_held;
}

void InstanceUnique::Release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_held = false;
}
