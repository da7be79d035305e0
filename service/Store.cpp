/*
 * Keeps the service's subscribers, accounts, units, purchases, orders, outgoing messages and
 * reports in one SQLite database, reached through a single connection. open() must succeed first:
 * it sets the connection up, creates the tables and adds a column an older database lacks. The
 * methods that read or change rows take m_mutex, fetch a cached statement from prepare(), bind it
 * by position and let Use reset it on return; exec, write, prepare, Savepoint and the helpers
 * ending in Locked take no lock and rely on the caller. Seeding is one long transaction, from
 * beginSeed through the inserts to commitSeed or rollbackSeed. Changes that touch several rows and
 * must hold together run inside a Savepoint, which also works while the seed's transaction is
 * open.
 */
#include "Store.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Binds are by position, texts as UTF-8 copied by SQLite.
void BindText(sqlite3_stmt *st, int i, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy at once; utf8 is gone when this function
    // returns, long before the statement is stepped. An empty string is bound as '' and not as
    // NULL, which the NOT NULL columns depend on.
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// An empty array becomes a zero-length blob, not NULL. The account queries recognise an account
// without a password by its NULL hash, so such an account must leave the parameter unbound rather
// than bind empty bytes.
void BindBlob(sqlite3_stmt *st, int i, const QByteArray &bytes)
{
    sqlite3_bind_blob(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

QString ColumnText(sqlite3_stmt *st, int i)
{
    // The text is fetched before its size is asked for: sqlite3_column_bytes then counts the bytes
    // of the UTF-8 form just produced. The pointer lasts only until the next step or reset, hence
    // the copy into a QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    // SQL NULL gives a null QString, which also tests as empty.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

QByteArray ColumnBlob(sqlite3_stmt *st, int i)
{
    const auto *p = static_cast<const char *>(sqlite3_column_blob(st, i));
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
    // as an empty array. A caller that must tell them apart checks sqlite3_column_type, as
    // checkPassword does.
    return p ? QByteArray(p, sqlite3_column_bytes(st, i)) : QByteArray();
}

// Resets a cached statement when the caller is done with it.
struct Use
{
    explicit Use(sqlite3_stmt *s) : st(s) {}
    ~Use()
    {
        if (st) {
            // Reset ends the statement's read or write, so that it holds no lock after the caller
            // has left. Clearing the bindings matters too: a parameter the next user leaves
            // unbound is then NULL and not the value of an earlier call, and insertAccount counts
            // on that.
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
    sqlite3_stmt *st;
};

// Local time as text, with fixed-width fields from year down to second, so that comparing two of
// these strings as text compares the times.
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Run on each open, so every statement has IF NOT EXISTS and leaves existing tables as they are; a
// column added here does not reach an existing database unless migrate() adds it too. A number is
// kept as its digit count and its integer value, which preserves leading zeros. No foreign keys
// are declared: rows that refer to a subscriber or an account are not removed with it by SQLite.
const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS subscribers(
  id INTEGER PRIMARY KEY, len INTEGER NOT NULL, value INTEGER NOT NULL,
  name TEXT NOT NULL, address TEXT NOT NULL, postcode TEXT NOT NULL, town TEXT NOT NULL,
  fax TEXT NOT NULL, activity TEXT NOT NULL, email TEXT NOT NULL, siret TEXT NOT NULL,
  naf TEXT NOT NULL, operator TEXT NOT NULL, updated TEXT NOT NULL, designation TEXT NOT NULL,
  subscription TEXT NOT NULL, searches INTEGER NOT NULL, price INTEGER NOT NULL,
  opposition INTEGER NOT NULL, former INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS former_holders(
  subscriber_id INTEGER NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL, address TEXT NOT NULL,
  postcode TEXT NOT NULL, town TEXT NOT NULL, PRIMARY KEY(subscriber_id, pos)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY, login TEXT NOT NULL UNIQUE, salt BLOB, hash BLOB, ip TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '', confirmed INTEGER NOT NULL, created TEXT NOT NULL,
  iterations INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS units(
  account_id INTEGER NOT NULL, kind TEXT NOT NULL, units INTEGER NOT NULL, end_date TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(account_id, kind));
CREATE TABLE IF NOT EXISTS purchases(
  account_id INTEGER NOT NULL, subscriber_id INTEGER NOT NULL, at TEXT NOT NULL,
  PRIMARY KEY(account_id, subscriber_id));
CREATE TABLE IF NOT EXISTS orders(
  ref TEXT PRIMARY KEY, subscriber_id INTEGER NOT NULL, idx INTEGER NOT NULL, digits TEXT NOT NULL,
  account_id INTEGER NOT NULL, at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY, at TEXT NOT NULL, login TEXT NOT NULL, recipient TEXT NOT NULL,
  resultat TEXT NOT NULL, body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS reports(
  id INTEGER PRIMARY KEY, at TEXT NOT NULL, kind TEXT NOT NULL, email TEXT NOT NULL, message TEXT NOT NULL);
)sql";

// Sort key for the lines units() returns, with unknown kinds last. It does not decide which units
// are spent first: chargeLookup and buyDetails each have their own list.
const char *kKindOrder =
    "CASE kind WHEN 'COMMANDE' THEN 0 WHEN 'ABONNEMENT' THEN 1 WHEN 'ESSAI' THEN 2 "
    "WHEN 'GRATUIT' THEN 3 ELSE 4 END";

// Reads by position, so the indexes must follow SUBSCRIBER_COLUMNS exactly: a column added or
// moved there has to be added or moved here as well. The statement must be standing on a row.
Subscriber ReadSubscriber(sqlite3_stmt *st)
{
    Subscriber s;
    s.id = sqlite3_column_int64(st, 0);
    s.len = sqlite3_column_int(st, 1);
    s.value = sqlite3_column_int64(st, 2);
    s.name = ColumnText(st, 3);
    s.address = ColumnText(st, 4);
    s.postcode = ColumnText(st, 5);
    s.town = ColumnText(st, 6);
    s.fax = ColumnText(st, 7);
    s.activity = ColumnText(st, 8);
    s.email = ColumnText(st, 9);
    s.siret = ColumnText(st, 10);
    s.naf = ColumnText(st, 11);
    s.operatorName = ColumnText(st, 12);
    s.updated = ColumnText(st, 13);
    s.designation = ColumnText(st, 14);
    s.subscription = ColumnText(st, 15);
    s.searches = sqlite3_column_int(st, 16);
    s.price = sqlite3_column_int(st, 17);
    s.opposition = sqlite3_column_int(st, 18);
    s.formerCount = sqlite3_column_int(st, 19);
    return s;
}

#define SUBSCRIBER_COLUMNS                                                                     \
    "id, len, value, name, address, postcode, town, fax, activity, email, siret, naf, operator, " \
    "updated, designation, subscription, searches, price, opposition, former"

} // namespace

// Pads the value with zeros on the left up to len digits: value 123456789 with len 10 gives
// "0123456789". The width is a minimum, so a value with more digits than len is not cut.
QString Subscriber::digits() const
{
    return QStringLiteral("%1").arg(value, len, 10, QLatin1Char('0'));
}

// Six digits are split in two threes, "123456" becoming "123 456". Any other length goes in pairs
// from the left: "0123456789" gives "01 23 45 67 89", and with an odd length the last group is a
// single digit.
QString Subscriber::grouped() const
{
    const QString d = digits();
    if (d.size() == 6)
        return d.left(3) + QLatin1Char(' ') + d.mid(3);
    QStringList pairs;
    for (int i = 0; i < d.size(); i += 2)
        pairs << d.mid(i, 2);
    return pairs.join(QLatin1Char(' '));
}

// A transaction, or a nested one inside the seed's: undone unless released.
class Store::Savepoint
{
public:
    // m_outermost is read before SAVEPOINT runs, and must be: autocommit is on only while no
    // transaction is open, and an outermost SAVEPOINT opens one itself. If the constructor throws,
    // the destructor does not run, so nothing is undone that was never begun.
    Savepoint(Store &store, const char *name)
        : m_store(store), m_name(name), m_outermost(sqlite3_get_autocommit(store.m_db) != 0)
    {
        QString error;
        if (!m_store.exec(("SAVEPOINT " + m_name).c_str(), &error))
            throw StoreError("SAVEPOINT : " + error.toStdString());
    }
    // Covers both an exception and an early return, as when buyDetails finds that a deduction
    // failed. Declare the Savepoint before the Use objects of its block: they are destroyed in
    // reverse order, so the statements are reset before the rollback.
    ~Savepoint()
    {
        if (!m_released)
            undo();
    }
    void release()
    {
        QString error;
        // Releasing the outermost savepoint is the real commit and can fail, for instance on a
        // full disk or a busy database. The changes are then undone before the exception leaves,
        // so the connection is not left inside a transaction. Released inside another transaction,
        // the changes become final only when that one commits.
        if (!m_store.exec(("RELEASE " + m_name).c_str(), &error)) {
            undo();
            throw StoreError("RELEASE : " + error.toStdString());
        }
        m_released = true;
    }

private:
    void undo()
    {
        // Set first, so that the destructor does not undo a second time after release() has failed
        // and thrown.
        m_released = true;
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; the RELEASE after
        // it takes it off and, for the outermost one, ends the transaction.
        const bool undone = m_store.exec(("ROLLBACK TO " + m_name).c_str()) && m_store.exec(("RELEASE " + m_name).c_str());
        // A transaction of our own that cannot be unwound in steps is dropped whole.
        if (!undone && m_outermost && sqlite3_get_autocommit(m_store.m_db) == 0)
            m_store.exec("ROLLBACK");
    }

    Store &m_store;
    std::string m_name;
    bool m_outermost;
    bool m_released = false;
};

Store::~Store()
{
    // Statements are finalized before the connection: sqlite3_close refuses to close one that
    // still has prepared statements and leaves it open.
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second);
    if (m_db)
        sqlite3_close(m_db);
}

bool Store::open(const QString &path, QString *error)
{
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    // A failed open usually still yields a handle, which carries the error message and is closed
    // by the destructor. Without a handle, only the text for the result code is available.
    if (rc != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("impossible d'ouvrir la base %1 : %2")
                         .arg(path, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
        return false;
    }
    // Set before the first statement, so that a file locked by another connection is waited for,
    // up to 5000 ms, instead of failing at once.
    sqlite3_busy_timeout(m_db, 5000);
    // A database in memory cannot use WAL. For a file, WAL lets other connections read while one
    // writes, and synchronous=NORMAL syncs less often: after a power cut the last commits may be
    // missing, but the database stays consistent.
    if (path != QLatin1String(":memory:")) {
        if (!exec("PRAGMA journal_mode=WAL", error) || !exec("PRAGMA synchronous=NORMAL", error))
            return false;
    }
    // The order matters: migrate() inspects the accounts table, which the schema has to have
    // created first. The chain stops at the first failure, whose message is left in error.
    return exec("PRAGMA foreign_keys=OFF", error) && exec(kSchema, error) && migrate(error);
}

// Brings a database written by an earlier version of the service up to the
// present schema; creating the tables above has already done it for a new one.
bool Store::migrate(QString *error)
{
    bool hasIterations = false;
    {
        Use u(prepare("PRAGMA table_info(accounts)"));
        // Column 1 of table_info is the column's name. The enclosing scope ends the query before
        // the table it describes is altered.
        while (sqlite3_step(u.st) == SQLITE_ROW)
            hasIterations = hasIterations || ColumnText(u.st, 1) == QLatin1String("iterations");
    }
    // Accounts of before kept one salted SHA-256, read as 0 rounds.
    if (!hasIterations && !exec("ALTER TABLE accounts ADD COLUMN iterations INTEGER NOT NULL DEFAULT 0", error))
        return false;
    return true;
}

// For statements that return no rows: anything but SQLITE_DONE, a broken constraint included,
// becomes a StoreError that starts with what. It neither binds nor resets, so a loop must reset
// the statement itself before binding again.
void Store::write(sqlite3_stmt *st, const char *what)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        throw StoreError(std::string(what) + " : " + sqlite3_errmsg(m_db));
}

// Runs one or several statements separated by semicolons and stops at the first that fails; those
// before it keep their effect unless a transaction is rolled back. error may be null.
bool Store::exec(const char *sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(message ? message : "erreur SQLite");
        // The message is allocated by SQLite and must be given back to it; freeing a null one does
        // nothing.
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Each SQL text is compiled once and the statement stays owned by m_statements until the
// destructor, so callers never finalize it. The same text gives the same statement: two Use
// objects for one text must not be alive together, or the second would disturb the first. SQLite
// recompiles a statement by itself after a schema change, so cached ones survive the index being
// dropped and created by the seed.
sqlite3_stmt *Store::prepare(const char *sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQL: ") + sqlite3_errmsg(m_db));
    m_statements.emplace(sql, st);
    return st;
}

// The flag is written by commitSeed in the seed's own transaction, so it reads as set only once
// the whole seed is in.
bool Store::isSeeded()
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT value FROM meta WHERE key='seeded'"));
    return sqlite3_step(u.st) == SQLITE_ROW && ColumnText(u.st, 0) == QLatin1String("1");
}

// Reads the total recorded by commitSeed instead of counting the rows; 0 when there is none. The
// value column is TEXT, and SQLite converts it back to an integer here.
qint64 Store::subscriberCount()
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT value FROM meta WHERE key='subscribers'"));
    return sqlite3_step(u.st) == SQLITE_ROW ? sqlite3_column_int64(u.st, 0) : 0;
}

// The mutex is released on return but the transaction stays open on the shared connection:
// whatever is written through this Store before commitSeed or rollbackSeed belongs to it. If a
// DELETE fails after BEGIN, the transaction is open as well, so a false result also calls for
// rollbackSeed. The outbox and the reports are kept.
bool Store::beginSeed(QString *error)
{
    std::lock_guard lock(m_mutex);
    // A half-written earlier attempt is dropped: the whole seed is one transaction.
    return exec("BEGIN IMMEDIATE", error)
        && exec("DELETE FROM subscribers; DELETE FROM former_holders; DELETE FROM accounts; "
                "DELETE FROM units; DELETE FROM purchases; DELETE FROM orders; DELETE FROM meta; "
                "DROP INDEX IF EXISTS ix_subscribers_number",
                error);
}

// s.id and s.formerCount are ignored: SQLite assigns the id, which is returned, and the stored
// count is the size of former, so that it matches the rows written below. There is no savepoint
// here; a failure throws, and undoing the rows already inserted is left to the seed's transaction.
qint64 Store::insertSubscriber(const Subscriber &s, const QList<FormerHolder> &former)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("INSERT INTO subscribers(len, value, name, address, postcode, town, fax, activity, "
                  "email, siret, naf, operator, updated, designation, subscription, searches, price, "
                  "opposition, former) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    sqlite3_bind_int(u.st, 1, s.len);
    sqlite3_bind_int64(u.st, 2, s.value);
    BindText(u.st, 3, s.name);
    BindText(u.st, 4, s.address);
    BindText(u.st, 5, s.postcode);
    BindText(u.st, 6, s.town);
    BindText(u.st, 7, s.fax);
    BindText(u.st, 8, s.activity);
    BindText(u.st, 9, s.email);
    BindText(u.st, 10, s.siret);
    BindText(u.st, 11, s.naf);
    BindText(u.st, 12, s.operatorName);
    BindText(u.st, 13, s.updated);
    BindText(u.st, 14, s.designation);
    BindText(u.st, 15, s.subscription);
    sqlite3_bind_int(u.st, 16, s.searches);
    sqlite3_bind_int(u.st, 17, s.price);
    sqlite3_bind_int(u.st, 18, s.opposition);
    sqlite3_bind_int(u.st, 19, int(former.size()));
    if (sqlite3_step(u.st) != SQLITE_DONE)
        throw std::runtime_error(std::string("insertion d'un abonné : ") + sqlite3_errmsg(m_db));
    // Read at once, before the inserts below; any later insert on this connection into a table
    // with rowids would replace it.
    const qint64 id = sqlite3_last_insert_rowid(m_db);
    Use f(prepare("INSERT INTO former_holders(subscriber_id, pos, name, address, postcode, town) "
                  "VALUES(?,?,?,?,?,?)"));
    for (int i = 0; i < former.size(); ++i) {
        sqlite3_bind_int64(f.st, 1, id);
        // Positions start at 1 and keep the order of the list, which formerHolders() sorts by.
        sqlite3_bind_int(f.st, 2, i + 1);
        BindText(f.st, 3, former[i].name);
        BindText(f.st, 4, former[i].address);
        BindText(f.st, 5, former[i].postcode);
        BindText(f.st, 6, former[i].town);
        if (sqlite3_step(f.st) != SQLITE_DONE)
            throw std::runtime_error(std::string("insertion d'un ancien titulaire : ") + sqlite3_errmsg(m_db));
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(f.st);
    }
    return id;
}

// Returns the new id, or 0 when a write fails, as with a login already taken or the same unit kind
// twice in units. SQLite numbers the rows from 1 here, so 0 is never the id of an account created
// this way.
qint64 Store::insertAccount(const QString &login, const std::optional<PasswordRecord> &password, const QString &ip,
                            const QString &email, bool confirmed, const QList<UnitLine> &units)
{
    std::lock_guard lock(m_mutex);
    try {
        // An account is created with its units or not at all.
        Savepoint transaction(*this, "account");
        Use u(prepare("INSERT INTO accounts(login, salt, hash, iterations, ip, email, confirmed, created) "
                      "VALUES(?,?,?,?,?,?,?,?)"));
        // Logins are stored in upper case, and the lookups by login convert theirs the same way.
        // The UNIQUE constraint thus treats "abc" and "ABC" as one login.
        BindText(u.st, 1, login.toUpper());
        if (password) {
            BindBlob(u.st, 2, password->salt);
            BindBlob(u.st, 3, password->hash);
            sqlite3_bind_int(u.st, 4, password->iterations);
        } else {
            // Salt and hash stay unbound and so become NULL, which marks the account as having no
            // password: accountByIp can then find it and checkPassword refuses it.
            sqlite3_bind_int(u.st, 4, 0);
        }
        BindText(u.st, 5, ip);
        BindText(u.st, 6, email);
        sqlite3_bind_int(u.st, 7, confirmed ? 1 : 0);
        BindText(u.st, 8, Now());
        write(u.st, "création d'un compte");
        const qint64 id = sqlite3_last_insert_rowid(m_db);
        Use un(prepare("INSERT INTO units(account_id, kind, units, end_date) VALUES(?,?,?,?)"));
        for (const UnitLine &line : units) {
            sqlite3_bind_int64(un.st, 1, id);
            BindText(un.st, 2, line.kind);
            sqlite3_bind_int64(un.st, 3, line.units);
            BindText(un.st, 4, line.endDate);
            write(un.st, "unités d'un nouveau compte");
            sqlite3_reset(un.st);
        }
        transaction.release();
        return id;
    } catch (const StoreError &) {
        return 0;
    }
}

// On any false result the transaction is still open, and the caller has to end it with
// rollbackSeed.
bool Store::commitSeed(qint64 subscribers, QString *error)
{
    std::lock_guard lock(m_mutex);
    if (!exec("CREATE INDEX IF NOT EXISTS ix_subscribers_number ON subscribers(len, value)", error))
        return false;
    bool ok = true;
    {
        // The two inserts have the same text and so share one cached statement; the scopes make
        // the first Use reset it before the second binds its values.
        Use u(prepare("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)"));
        BindText(u.st, 1, QStringLiteral("subscribers"));
        sqlite3_bind_int64(u.st, 2, subscribers);
        ok = sqlite3_step(u.st) == SQLITE_DONE;
    }
    if (ok) {
        Use u(prepare("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)"));
        BindText(u.st, 1, QStringLiteral("seeded"));
        BindText(u.st, 2, QStringLiteral("1"));
        ok = sqlite3_step(u.st) == SQLITE_DONE;
    }
    if (!ok) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    // The planner's statistics go in with the data, in the same transaction.
    return exec("ANALYZE", error) && exec("COMMIT", error);
}

// The result is ignored: with no transaction open, ROLLBACK merely fails and changes nothing.
void Store::rollbackSeed()
{
    std::lock_guard lock(m_mutex);
    exec("ROLLBACK");
}

// The hash itself is not handed out, only whether there is one.
std::optional<Account> Store::accountByLogin(const QString &login)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT id, login, ip, confirmed, hash IS NOT NULL FROM accounts WHERE login=?"));
    BindText(u.st, 1, login.toUpper());
    if (sqlite3_step(u.st) != SQLITE_ROW)
        return std::nullopt;
    Account a;
    a.id = sqlite3_column_int64(u.st, 0);
    a.login = ColumnText(u.st, 1);
    a.ip = ColumnText(u.st, 2);
    a.confirmed = sqlite3_column_int(u.st, 3) != 0;
    a.hasPassword = sqlite3_column_int(u.st, 4) != 0;
    return a;
}

std::optional<Account> Store::accountByIp(const QString &ip)
{
    std::lock_guard lock(m_mutex);
    // Only accounts without a password are identified by their address.
    Use u(prepare("SELECT id, login, ip, confirmed FROM accounts WHERE ip=? AND ip<>'' AND hash IS NULL "
                  "ORDER BY id LIMIT 1"));
    // An empty address matches nothing, so accounts without one are never picked. When several
    // accounts share an address, the one with the lowest id is taken.
    BindText(u.st, 1, ip);
    if (sqlite3_step(u.st) != SQLITE_ROW)
        return std::nullopt;
    Account a;
    a.id = sqlite3_column_int64(u.st, 0);
    a.login = ColumnText(u.st, 1);
    a.ip = ColumnText(u.st, 2);
    a.confirmed = sqlite3_column_int(u.st, 3) != 0;
    return a;
}

// Works in three steps: copy the record under the lock, verify it without the lock, then, if it
// was made with fewer rounds than kPasswordIterations, store a new hash of the same password. The
// plain password is at hand only now, which is why old records are upgraded during a successful
// check. An unknown account and one without a password both give false.
bool Store::checkPassword(qint64 accountId, const QString &password)
{
    PasswordRecord stored;
    {
        std::lock_guard lock(m_mutex);
        Use u(prepare("SELECT salt, hash, iterations FROM accounts WHERE id=?"));
        sqlite3_bind_int64(u.st, 1, accountId);
        if (sqlite3_step(u.st) != SQLITE_ROW || sqlite3_column_type(u.st, 1) == SQLITE_NULL)
            return false;
        stored = PasswordRecord{ColumnBlob(u.st, 0), ColumnBlob(u.st, 1), sqlite3_column_int(u.st, 2)};
    }
    // The slow hash runs outside the lock: other requests go on meanwhile.
    if (!m_verified.verify(accountId, stored, password))
        return false;
    if (stored.iterations < kPasswordIterations) {
        const PasswordRecord current = HashPassword(password);
        std::lock_guard lock(m_mutex);
        // Only the record just verified is replaced, never one changed meanwhile.
        Use u(prepare("UPDATE accounts SET salt=?, hash=?, iterations=? WHERE id=? AND hash=?"));
        BindBlob(u.st, 1, current.salt);
        BindBlob(u.st, 2, current.hash);
        sqlite3_bind_int(u.st, 3, current.iterations);
        sqlite3_bind_int64(u.st, 4, accountId);
        BindBlob(u.st, 5, stored.hash);
        write(u.st, "mise à jour d'un mot de passe");
        // No row changes if the stored hash was replaced while this one was being verified. The
        // new record then exists nowhere in the database, so it is not put into m_verified either.
        if (sqlite3_changes(m_db) == 1)
            m_verified.insert(accountId, current, password);
    }
    return true;
}

bool Store::confirmAccount(qint64 accountId)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("UPDATE accounts SET confirmed=1 WHERE id=?"));
    sqlite3_bind_int64(u.st, 1, accountId);
    write(u.st, "validation d'un compte");
    // SQLite counts the rows matched, even when the value was already 1: confirming twice gives
    // true both times, and false means that no account has this id.
    return sqlite3_changes(m_db) == 1;
}

// An unknown login matches no row and is not reported. An empty ip removes the address, since
// accountByIp skips empty ones.
void Store::setDeclaredAddress(const QString &login, const QString &ip)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("UPDATE accounts SET ip=? WHERE login=?"));
    BindText(u.st, 1, ip);
    BindText(u.st, 2, login.toUpper());
    write(u.st, "adresse déclarée d'un compte");
}

// Only ABONNEMENT can expire, and an empty end date means no end. The end date itself is still a
// usable day. A date that is not a valid dd/MM/yyyy counts as ended, so unreadable data gives no
// units.
bool Store::usableLocked(const QString &kind, const QString &endDate) const
{
    if (kind != QLatin1String("ABONNEMENT") || endDate.isEmpty())
        return true;
    const QDate end = QDate::fromString(endDate, QStringLiteral("dd/MM/yyyy"));
    return end.isValid() && QDate::currentDate() <= end;
}

QList<UnitLine> Store::units(qint64 accountId)
{
    std::lock_guard lock(m_mutex);
    // Static, so the text is put together once and stays alive from then on.
    static const std::string sql = std::string("SELECT kind, units, end_date FROM units WHERE account_id=? ORDER BY ")
        + kKindOrder;
    Use u(prepare(sql.c_str()));
    sqlite3_bind_int64(u.st, 1, accountId);
    QList<UnitLine> out;
    while (sqlite3_step(u.st) == SQLITE_ROW) {
        UnitLine line{ColumnText(u.st, 0), sqlite3_column_int64(u.st, 1), ColumnText(u.st, 2)};
        // An ended subscription has no units left to offer.
        if (!usableLocked(line.kind, line.endDate))
            line.units = 0;
        out << line;
    }
    return out;
}

void Store::addUnits(qint64 accountId, const QString &kind, qint64 units)
{
    std::lock_guard lock(m_mutex);
    // Adds to the balance when the account already has this kind: 5 stored and 20 added give 25. A
    // new row gets an empty end date, while an existing row keeps the one it has.
    Use u(prepare("INSERT INTO units(account_id, kind, units) VALUES(?,?,?) "
                  "ON CONFLICT(account_id, kind) DO UPDATE SET units=units+excluded.units"));
    sqlite3_bind_int64(u.st, 1, accountId);
    BindText(u.st, 2, kind);
    sqlite3_bind_int64(u.st, 3, units);
    write(u.st, "ajout d'unités");
}

qint64 Store::purchaseCount(qint64 accountId)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT COUNT(*) FROM purchases WHERE account_id=?"));
    sqlite3_bind_int64(u.st, 1, accountId);
    return sqlite3_step(u.st) == SQLITE_ROW ? sqlite3_column_int64(u.st, 0) : 0;
}

// Returns the stored balance without looking at its end date; callers pass the date to
// usableLocked. With no row it returns 0 and leaves endDate untouched. kind is bound without a
// copy and must outlive the call, as the string literals passed here do.
qint64 Store::unitsOfKindLocked(qint64 accountId, const char *kind, QString *endDate)
{
    Use u(prepare("SELECT units, end_date FROM units WHERE account_id=? AND kind=?"));
    sqlite3_bind_int64(u.st, 1, accountId);
    sqlite3_bind_text(u.st, 2, kind, -1, SQLITE_STATIC);
    if (sqlite3_step(u.st) != SQLITE_ROW)
        return 0;
    if (endDate)
        *endDate = ColumnText(u.st, 1);
    return sqlite3_column_int64(u.st, 0);
}

bool Store::deductLocked(qint64 accountId, const QString &kind, qint64 units)
{
    // The test and the subtraction are one statement, so a balance is not taken below zero: with 3
    // units left and 5 asked, no row matches, nothing changes and the result is false.
    Use u(prepare("UPDATE units SET units=units-? WHERE account_id=? AND kind=? AND units>=?"));
    sqlite3_bind_int64(u.st, 1, units);
    sqlite3_bind_int64(u.st, 2, accountId);
    BindText(u.st, 3, kind);
    sqlite3_bind_int64(u.st, 4, units);
    write(u.st, "décompte d'unités");
    return sqlite3_changes(m_db) == 1;
}

// Takes one unit from the first kind in the list that has one and has not ended. With COMMANDE at
// 0, an ended ABONNEMENT at 4 and GRATUIT at 2, the unit comes from GRATUIT, leaving 1. False
// means that no kind could pay. It is a single UPDATE, so no savepoint is needed.
bool Store::chargeLookup(qint64 accountId)
{
    std::lock_guard lock(m_mutex);
    for (const char *kind : {"COMMANDE", "ABONNEMENT", "GRATUIT", "ESSAI"}) {
        QString end;
        const qint64 left = unitsOfKindLocked(accountId, kind, &end);
        if (left >= 1 && usableLocked(QString::fromLatin1(kind), end))
            return deductLocked(accountId, QString::fromLatin1(kind), 1);
    }
    return false;
}

// The lock is held from the ownership check to the release, so two simultaneous requests on this
// Store cannot both pay for the same record. A purchase already made is reported before any
// balance is looked at and costs nothing.
Store::Purchase Store::buyDetails(qint64 accountId, qint64 subscriberId, int price)
{
    std::lock_guard lock(m_mutex);
    {
        Use u(prepare("SELECT 1 FROM purchases WHERE account_id=? AND subscriber_id=?"));
        sqlite3_bind_int64(u.st, 1, accountId);
        sqlite3_bind_int64(u.st, 2, subscriberId);
        if (sqlite3_step(u.st) == SQLITE_ROW)
            return Purchase::AlreadyOwned;
    }
    // The order in which units are spent. ESSAI is absent: those units pay for lookups in
    // chargeLookup but neither count towards a price here nor are taken.
    const char *kinds[] = {"COMMANDE", "ABONNEMENT", "GRATUIT"};
    qint64 available[3] = {0, 0, 0};
    qint64 total = 0;
    for (int i = 0; i < 3; ++i) {
        QString end;
        const qint64 left = unitsOfKindLocked(accountId, kinds[i], &end);
        // Ended or negative balances count as 0, so they cannot lower the total of the others.
        available[i] = usableLocked(QString::fromLatin1(kinds[i]), end) ? std::max<qint64>(left, 0) : 0;
        total += available[i];
    }
    if (total < price)
        return Purchase::Short;
    // The units and the purchase go together: a failure undoes both.
    Savepoint transaction(*this, "buy");
    // A price of 0 or less leaves nothing due: no units are taken and the purchase is still
    // recorded.
    qint64 due = std::max(price, 0);
    for (int i = 0; i < 3 && due > 0; ++i) {
        // Each kind is emptied before the next is touched. With a price of 10 and balances of 4, 3
        // and 8, it takes 4, 3 and 3, which leaves 0, 0 and 5.
        const qint64 take = std::min(due, available[i]);
        if (take > 0 && !deductLocked(accountId, QString::fromLatin1(kinds[i]), take))
            return Purchase::Short;
        due -= take;
    }
    Use u(prepare("INSERT OR IGNORE INTO purchases(account_id, subscriber_id, at) VALUES(?,?,?)"));
    sqlite3_bind_int64(u.st, 1, accountId);
    sqlite3_bind_int64(u.st, 2, subscriberId);
    BindText(u.st, 3, Now());
    write(u.st, "achat d'une fiche détaillée");
    transaction.release();
    return Purchase::Bought;
}

bool Store::hasBought(qint64 accountId, qint64 subscriberId)
{
    // Accounts are numbered from 1, so such an id can own nothing and the database need not be
    // asked.
    if (accountId <= 0)
        return false;
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT 1 FROM purchases WHERE account_id=? AND subscriber_id=?"));
    sqlite3_bind_int64(u.st, 1, accountId);
    sqlite3_bind_int64(u.st, 2, subscriberId);
    return sqlite3_step(u.st) == SQLITE_ROW;
}

// Records the purchase without taking any units, unlike buyDetails. Repeating it changes nothing:
// the existing row stays, with the time of the first purchase.
void Store::recordPurchase(qint64 accountId, qint64 subscriberId)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("INSERT OR IGNORE INTO purchases(account_id, subscriber_id, at) VALUES(?,?,?)"));
    sqlite3_bind_int64(u.st, 1, accountId);
    sqlite3_bind_int64(u.st, 2, subscriberId);
    BindText(u.st, 3, Now());
    write(u.st, "achat d'une fiche détaillée");
}

// Several records may share a number, and they come in id order. len is part of the key: 0123 and
// 123 have the same value, 123, but lengths 4 and 3.
QList<Subscriber> Store::recordsOf(int len, qint64 value)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT " SUBSCRIBER_COLUMNS " FROM subscribers WHERE len=? AND value=? ORDER BY id"));
    sqlite3_bind_int(u.st, 1, len);
    sqlite3_bind_int64(u.st, 2, value);
    QList<Subscriber> out;
    while (sqlite3_step(u.st) == SQLITE_ROW)
        out << ReadSubscriber(u.st);
    return out;
}

// Finds the max numbers of the same length closest to value, leaving out value itself, and returns
// one record for each, nearest first. Each side is asked for up to max numbers because all the
// closest may lie on the same side. DISTINCT keeps a number with several records from taking
// several places.
QList<Subscriber> Store::nearest(int len, qint64 value, int max)
{
    std::lock_guard lock(m_mutex);
    QList<qint64> below, above;
    {
        Use u(prepare("SELECT DISTINCT value FROM subscribers WHERE len=? AND value<? ORDER BY value DESC LIMIT ?"));
        sqlite3_bind_int(u.st, 1, len);
        sqlite3_bind_int64(u.st, 2, value);
        sqlite3_bind_int(u.st, 3, max);
        while (sqlite3_step(u.st) == SQLITE_ROW)
            below << sqlite3_column_int64(u.st, 0);
    }
    {
        Use u(prepare("SELECT DISTINCT value FROM subscribers WHERE len=? AND value>? ORDER BY value ASC LIMIT ?"));
        sqlite3_bind_int(u.st, 1, len);
        sqlite3_bind_int64(u.st, 2, value);
        sqlite3_bind_int(u.st, 3, max);
        while (sqlite3_step(u.st) == SQLITE_ROW)
            above << sqlite3_column_int64(u.st, 0);
    }
    // Merge by distance; on a tie the lower number comes first.
    QList<qint64> chosen;
    int b = 0, a = 0;
    // Both lists start with their closest number, so comparing their heads is enough. For value
    // 100 with 98, 95 below, 101, 102 above and max 3: 101 is taken at distance 1, then 98 wins
    // the tie with 102 at distance 2, then 102 follows. When one side runs out, the other fills
    // the rest.
    while (chosen.size() < max && (b < below.size() || a < above.size())) {
        if (a >= above.size() || (b < below.size() && value - below[b] <= above[a] - value))
            chosen << below[b++];
        else
            chosen << above[a++];
    }
    QList<Subscriber> out;
    // A number with several records is represented by the one with the lowest id.
    Use u(prepare("SELECT " SUBSCRIBER_COLUMNS " FROM subscribers WHERE len=? AND value=? ORDER BY id LIMIT 1"));
    for (const qint64 v : chosen) {
        sqlite3_bind_int(u.st, 1, len);
        sqlite3_bind_int64(u.st, 2, v);
        if (sqlite3_step(u.st) == SQLITE_ROW)
            out << ReadSubscriber(u.st);
        sqlite3_reset(u.st);
    }
    return out;
}

QList<FormerHolder> Store::formerHolders(qint64 subscriberId)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT name, address, postcode, town FROM former_holders WHERE subscriber_id=? ORDER BY pos"));
    sqlite3_bind_int64(u.st, 1, subscriberId);
    QList<FormerHolder> out;
    while (sqlite3_step(u.st) == SQLITE_ROW)
        out << FormerHolder{ColumnText(u.st, 0), ColumnText(u.st, 1), ColumnText(u.st, 2), ColumnText(u.st, 3)};
    return out;
}

// Returns the reference under which order() finds the payment again. A failed insert throws, so no
// reference is returned for a payment that was not stored.
QString Store::createOrder(qint64 subscriberId, int idx, const QString &digits, qint64 accountId)
{
    // The reference is what proves the payment on the confirmation page: it
    // must not be guessable, unlike the scrambled token beside it.
    quint32 words[4];
    // Four 32-bit words from the operating system's generator make 128 random bits, written as 32
    // hexadecimal digits. This is done before taking the lock, as it needs nothing from the
    // database.
    QRandomGenerator::system()->fillRange(words);
    const QString ref = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    std::lock_guard lock(m_mutex);
    Use u(prepare("INSERT INTO orders(ref, subscriber_id, idx, digits, account_id, at) VALUES(?,?,?,?,?,?)"));
    BindText(u.st, 1, ref);
    sqlite3_bind_int64(u.st, 2, subscriberId);
    sqlite3_bind_int(u.st, 3, idx);
    BindText(u.st, 4, digits);
    sqlite3_bind_int64(u.st, 5, accountId);
    BindText(u.st, 6, Now());
    write(u.st, "enregistrement d'un paiement");
    return ref;
}

// The reference alone selects the order; the account id is returned with it and is not checked
// here. An unknown reference gives nullopt.
std::optional<Order> Store::order(const QString &ref)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT ref, subscriber_id, idx, digits, account_id FROM orders WHERE ref=?"));
    BindText(u.st, 1, ref);
    if (sqlite3_step(u.st) != SQLITE_ROW)
        return std::nullopt;
    return Order{ColumnText(u.st, 0), sqlite3_column_int64(u.st, 1), sqlite3_column_int(u.st, 2),
                 ColumnText(u.st, 3), sqlite3_column_int64(u.st, 4)};
}

void Store::addOutbox(const QString &login, const QString &recipient, const QString &resultat,
                      const QString &body)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("INSERT INTO outbox(at, login, recipient, resultat, body) VALUES(?,?,?,?,?)"));
    BindText(u.st, 1, Now());
    BindText(u.st, 2, login);
    BindText(u.st, 3, recipient);
    BindText(u.st, 4, resultat);
    BindText(u.st, 5, body);
    write(u.st, "boîte d'envoi");
}

// Newest first, by id and not by time, so messages of the same second keep their order. The
// resultat column is stored by addOutbox but not read back here.
QList<OutboxMessage> Store::outbox(int limit)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("SELECT at, login, recipient, body FROM outbox ORDER BY id DESC LIMIT ?"));
    sqlite3_bind_int(u.st, 1, limit);
    QList<OutboxMessage> out;
    while (sqlite3_step(u.st) == SQLITE_ROW)
        out << OutboxMessage{ColumnText(u.st, 0), ColumnText(u.st, 1), ColumnText(u.st, 2), ColumnText(u.st, 3)};
    return out;
}

void Store::addReport(const QString &kind, const QString &email, const QString &message)
{
    std::lock_guard lock(m_mutex);
    Use u(prepare("INSERT INTO reports(at, kind, email, message) VALUES(?,?,?,?)"));
    BindText(u.st, 1, Now());
    BindText(u.st, 2, kind);
    BindText(u.st, 3, email);
    BindText(u.st, 4, message);
    write(u.st, "signalement");
}
