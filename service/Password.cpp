/*
 * Turns a password into a salted record, checks a password against one, and remembers successful
 * checks in memory. VerifyPassword recomputes the record from the stored salt and round count, and
 * that count alone picks the hash form. VerifiedPasswords looks up a keyed digest before taking
 * that slow path: the digest is pending while the check runs, then joins the entries on success or
 * is forgotten. One mutex guards both containers and is not held while a password is hashed.
 */
#include "Password.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// count must be a multiple of 4, since whole 32-bit words are filled: 16 gives 4 words, while 18
// would leave the last two bytes zero.
QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

QByteArray Pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray text = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        throw std::runtime_error("PBKDF2 indisponible");
    return out;
}

QByteArray OlderHash(const QString &password, const QByteArray &salt)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    h.addData(password.toUtf8());
    return h.result();
}

// The length prefix keeps neighbouring fields apart: salt "ab" with hash "c" would otherwise give
// the same message as "a" with "bc".
void AppendSized(QByteArray *out, const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    out->append(reinterpret_cast<const char *>(&size), sizeof size);
    out->append(bytes);
}

} // namespace

PasswordRecord HashPassword(const QString &password)
{
    return HashPassword(password, RandomBytes(kSaltBytes), kPasswordIterations);
}

PasswordRecord HashPassword(const QString &password, const QByteArray &salt, int iterations)
{
    return PasswordRecord{salt, iterations > 0 ? Pbkdf2(password, salt, iterations) : OlderHash(password, salt),
                          iterations};
}

bool VerifyPassword(const PasswordRecord &record, const QString &password)
{
    // A negative count must stop here, because HashPassword would treat it like 0 and use the
    // older form.
    if (record.iterations < 0 || record.hash.isEmpty())
        return false;
    const QByteArray actual = HashPassword(password, record.salt, record.iterations).hash;
    // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // buffers.
    return actual.size() == record.hash.size()
        && CRYPTO_memcmp(actual.constData(), record.hash.constData(), size_t(actual.size())) == 0;
}

VerifiedPasswords::VerifiedPasswords()
    : m_key(RandomBytes(32))
{
}

QByteArray VerifiedPasswords::digest(qint64 accountId, const PasswordRecord &record, const QString &password) const
{
    QByteArray message;
    message.append(reinterpret_cast<const char *>(&accountId), sizeof accountId);
    message.append(reinterpret_cast<const char *>(&record.iterations), sizeof record.iterations);
    AppendSized(&message, record.salt);
    AppendSized(&message, record.hash);
    message.append(password.toUtf8());
    return QMessageAuthenticationCode::hash(message, m_key, QCryptographicHash::Sha256);
}

bool VerifiedPasswords::verify(qint64 accountId, const PasswordRecord &record, const QString &password)
{
    const QByteArray key = digest(accountId, record, password);
    std::promise<bool> result;
    std::shared_future<bool> computing;
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.contains(key))
            return true;
        const auto it = m_pending.find(key);
        if (it != m_pending.end())
            computing = it->second;
        else
            m_pending.emplace(key, result.get_future().share());
    }
    // Waits with the mutex released, as the computing thread needs it to finish; get() also
    // rethrows that thread's exception.
    if (computing.valid())
        return computing.get();
    bool ok = false;
    try {
        ok = VerifyPassword(record, password);
    } catch (...) {
        result.set_exception(std::current_exception());
        std::lock_guard lock(m_mutex);
        m_pending.erase(key);
        throw;
    }
    result.set_value(ok);
    std::lock_guard lock(m_mutex);
    // Erased and inserted under one lock, so no caller finds a good key in neither container and
    // hashes again. A wrong password is not kept, so a later try pays the full hash.
    m_pending.erase(key);
    if (ok)
        insertLocked(key);
    return ok;
}

void VerifiedPasswords::insert(qint64 accountId, const PasswordRecord &record, const QString &password)
{
    const QByteArray key = digest(accountId, record, password);
    std::lock_guard lock(m_mutex);
    insertLocked(key);
}

void VerifiedPasswords::insertLocked(const QByteArray &key)
{
    if (m_entries.size() >= kMaxEntries)
        m_entries.clear();
    m_entries.insert(key);
}
