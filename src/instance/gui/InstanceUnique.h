#pragma once
// One running window per user: a lock file in a folder private to the user
// (DossierInstance), held for the life of the window. A lock left by a
// process that died is taken over.
#include <QLockFile>
#include <QString>
#include <memory>

class QWidget;

// The lock's path: TRIVANE_INSTANCE_LOCK when set (tests, side-by-side
// installs), else Trivane.lock in DossierInstance(). Empty when the user has
// no private folder for it.
QString InstanceLockPath();

// Hands a number (text as given: command line, tel: link) to the window that
// already runs for this user, trying again for kCanalEssaisMs while its door
// is busy or not open yet. True once that window took it; false when none
// answers in time, or the text is not a French number (nothing is sent).
bool TransmetNumeroInstance(const QString &texte, const QString &lockPath = InstanceLockPath());

// A start while another window holds the lock at lockPath: its number, if
// any, is handed to that window; otherwise, or when it takes none, the
// message box says why (over owner). True when the number was handed over.
// Either way the start ends there.
bool DemarrageSecond(const QString &numeroTransmis, const QString &lockPath, QWidget *owner = nullptr);

class InstanceUnique {
public:
    explicit InstanceUnique(const QString &path = InstanceLockPath());
    ~InstanceUnique() { Release(); }
    InstanceUnique(const InstanceUnique &) = delete;
    InstanceUnique &operator=(const InstanceUnique &) = delete;
    // True when this process now holds the lock (or already did, or there is
    // no private folder to hold one in); false when another running program
    // holds it.
    bool Acquire();
    bool Held() const { return m_held; }
    void Release();
    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
