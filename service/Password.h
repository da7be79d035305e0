#pragma once
// How the service keeps account passwords: PBKDF2-HMAC-SHA256 over the UTF-8
// text with a random salt, so that a copied database does not give the
// passwords away cheaply. Databases written before kept one salted SHA-256;
// that form is still read, and replaced at the account's next good login.
#include <QByteArray>
#include <QSet>
#include <QString>

#include <future>
#include <map>
#include <mutex>

struct PasswordRecord
{
    QByteArray salt;
    QByteArray hash;
    // PBKDF2 rounds; 0 marks the older form, SHA-256 over salt and text.
    int iterations = 0;
};

// Rounds given to every password stored from now on (OWASP's figure for
// PBKDF2-HMAC-SHA256). A record with fewer is rewritten at its next login.
constexpr int kPasswordIterations = 600000;

// A record of password with a fresh random salt and kPasswordIterations rounds.
PasswordRecord HashPassword(const QString &password);
// The same with a given salt and count: for records computed ahead of time.
PasswordRecord HashPassword(const QString &password, const QByteArray &salt, int iterations);
// Whether password matches record, in either form; compared in constant time.
bool VerifyPassword(const PasswordRecord &record, const QString &password);

// The (account, record, password) triples already verified by this process.
// The client sends the password with every lookup, and a batch makes
// thousands of them: only the first of a session pays the slow hash, and the
// jobs of a batch that start together wait for that one hash instead of each
// computing it. Entries are keyed digests under a key drawn at start, so the
// memory holds no password and no fast way to test one; a record rewritten in
// the database no longer matches its old entries.
class VerifiedPasswords
{
public:
    VerifiedPasswords();
    // VerifyPassword, known at once for a triple verified before.
    bool verify(qint64 accountId, const PasswordRecord &record, const QString &password);
    // Records a triple known to be good (a record just written).
    void insert(qint64 accountId, const PasswordRecord &record, const QString &password);

private:
    QByteArray digest(qint64 accountId, const PasswordRecord &record, const QString &password) const;
    void insertLocked(const QByteArray &key);

    // Bound on the entries; past it the set starts again empty.
    static constexpr int kMaxEntries = 4096;
    QByteArray m_key;
    std::mutex m_mutex;
    QSet<QByteArray> m_entries;
    std::map<QByteArray, std::shared_future<bool>> m_pending; // hashes being computed
};
