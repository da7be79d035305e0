#pragma once
// One running window per user: a lock file in the user's runtime folder,
// held for the life of the window. A lock left by a process that died is
// taken over.
#include <QLockFile>
#include <QString>
#include <memory>

// The lock's path: TRIVANE_INSTANCE_LOCK when set (tests, side-by-side
// installs), else Trivane.lock in the user's runtime folder (or temporary
// folder when the platform has none).
QString InstanceLockPath();

// Hands a number (text as given: command line, tel: link) to the window that
// already runs for this user. True once that window took it; false when none
// runs, none answers, or the text is not a French number (nothing is sent).
bool TransmetNumeroInstance(const QString &texte, const QString &lockPath = InstanceLockPath());

class InstanceUnique {
public:
    explicit InstanceUnique(const QString &path = InstanceLockPath());
    // True when this process now holds the lock (or already did); false when
    // another running program holds it.
    bool Acquire();
    bool Held() const { return m_held; }
    void Release();
    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
