#pragma once
// The service's database: subscribers and their former holders, accounts with
// their units and bought details, payment orders and the outbox. SQLite with
// prepared statements only; one connection shared by the server's threads
// behind a mutex, so that unit accounting is never interleaved.
#include "Password.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

struct Subscriber
{
    qint64 id = 0;
    int len = 10;          // 4, 6 or 10 digits
    qint64 value = 0;      // the digits read as a number
    QString name;
    QString address;       // lines joined by "<br />"
    QString postcode;
    QString town;
    QString fax;
    QString activity;
    QString email;
    QString siret;
    QString naf;
    QString operatorName;
    QString updated;       // dd/MM/yyyy or ""
    QString designation;
    QString subscription;
    int searches = 0;      // 0: none held
    int price = 1;         // units the details cost
    int opposition = 0;
    int formerCount = 0;

    QString digits() const;
    QString grouped() const;
};

struct FormerHolder
{
    QString name;
    QString address;
    QString postcode;
    QString town;
};

struct Account
{
    qint64 id = 0;
    QString login;
    QString ip;            // declared address of an IP-mode account
    bool confirmed = true;
    bool hasPassword = false;
};

struct UnitLine
{
    QString kind;          // COMMANDE, ABONNEMENT, ESSAI, GRATUIT
    qint64 units = 0;
    QString endDate;       // ABONNEMENT only, dd/MM/yyyy
};

struct Order
{
    QString ref;
    qint64 subscriberId = 0;
    int idx = 1;
    QString digits;
    qint64 accountId = 0;  // 0: paid without an identified account
};

struct OutboxMessage
{
    QString at;
    QString login;
    QString recipient;
    QString body;
};

// A write the database refused (a full disk, a read-only file, a lock held
// too long...). It is never swallowed: a page answers it with an error.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Every write below either succeeds or throws StoreError, with what it had
// begun undone; the reads return nothing on failure.
class Store
{
public:
    Store() = default;
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool open(const QString &path, QString *error);
    bool isSeeded();
    qint64 subscriberCount();

    // Seeding: everything between begin and commit is one transaction.
    bool beginSeed(QString *error);
    qint64 insertSubscriber(const Subscriber &s, const QList<FormerHolder> &former);
    // No password: an account identified by its address only. 0 when the
    // account could not be created (its login taken meanwhile, a refused write).
    qint64 insertAccount(const QString &login, const std::optional<PasswordRecord> &password, const QString &ip,
                         const QString &email, bool confirmed, const QList<UnitLine> &units);
    bool commitSeed(qint64 subscribers, QString *error);
    void rollbackSeed();

    // Accounts. Logins are stored and compared in upper case.
    std::optional<Account> accountByLogin(const QString &login);
    std::optional<Account> accountByIp(const QString &ip);
    // A good password kept in an older or weaker form is stored again in the
    // current one.
    bool checkPassword(qint64 accountId, const QString &password);
    bool confirmAccount(qint64 accountId);
    void setDeclaredAddress(const QString &login, const QString &ip);
    // Units as the account holds them, in the order COMMANDE, ABONNEMENT, ESSAI, GRATUIT.
    QList<UnitLine> units(qint64 accountId);
    void addUnits(qint64 accountId, const QString &kind, qint64 units);
    qint64 purchaseCount(qint64 accountId);

    // One unit of any kind (COMMANDE, ABONNEMENT, GRATUIT, then ESSAI); false when none is left.
    bool chargeLookup(qint64 accountId);
    enum class Purchase { Bought, AlreadyOwned, Short };
    // Buys the details of a record with COMMANDE, ABONNEMENT or GRATUIT units,
    // never trial units; nothing is charged for details already bought.
    Purchase buyDetails(qint64 accountId, qint64 subscriberId, int price);
    bool hasBought(qint64 accountId, qint64 subscriberId);
    void recordPurchase(qint64 accountId, qint64 subscriberId);

    // Subscribers.
    QList<Subscriber> recordsOf(int len, qint64 value);
    // First record of each of the nearest listed numbers of the same length.
    QList<Subscriber> nearest(int len, qint64 value, int max);
    QList<FormerHolder> formerHolders(qint64 subscriberId);

    // Payment orders, outbox and reports.
    QString createOrder(qint64 subscriberId, int idx, const QString &digits, qint64 accountId);
    std::optional<Order> order(const QString &ref);
    void addOutbox(const QString &login, const QString &recipient, const QString &resultat,
                   const QString &body);
    QList<OutboxMessage> outbox(int limit);
    void addReport(const QString &kind, const QString &email, const QString &message);

private:
    class Savepoint;

    sqlite3_stmt *prepare(const char *sql);
    bool exec(const char *sql, QString *error = nullptr);
    // Runs a statement that writes, throwing StoreError when it fails.
    void write(sqlite3_stmt *st, const char *what);
    bool migrate(QString *error);
    qint64 unitsOfKindLocked(qint64 accountId, const char *kind, QString *endDate);
    bool usableLocked(const QString &kind, const QString &endDate) const;
    bool deductLocked(qint64 accountId, const QString &kind, qint64 units);

    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
    std::map<std::string, sqlite3_stmt *> m_statements;
    VerifiedPasswords m_verified;
};
