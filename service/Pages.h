#pragma once
// Every page of olmero-service, independent of the HTTP library: a request
// is its path, its query and the caller's address; a reply is a status, a
// content type, a body and, for redirects, a location.
#include "Html.h"
#include "Store.h"

#include <QByteArray>
#include <QString>

struct ServiceOptions
{
    int port = 8080;
    QString bind = QStringLiteral("127.0.0.1");
    QString db = QStringLiteral("olmero-demo.db");
    int subscribers = 5000;
    bool subscribersGiven = false;
    int latencyMs = 0;
    bool plain = false;
    QString versionPage = QStringLiteral("3.00.0006");
    QString ipAddress = QStringLiteral("127.0.0.1");
};

struct PageRequest
{
    QString path;        // decoded path, "/ResultatBox.asp"
    QByteArray target;   // raw request target, path and query as sent
    Query query;
    QString remoteAddr;
};

struct PageReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray location; // set for a redirect
};

// One record of a reply, fields 0 to 18 (restricted or full form).
QString RecordLine(const Subscriber &s, const QString &kind, bool full);
// An "ANCIEN" line of a detail reply.
QString AncienLine(const FormerHolder &f);
// The full record with one field per former holder, as the client stores it
// once a detail reply is merged.
QString MergedRecord(const Subscriber &s, const QString &kind, const QList<FormerHolder> &former);
// Digits of a number sent with its grouping spaces; "" unless 4, 6 or 10 digits.
QString NumberDigits(const QString &num);

// The demo payment codes.
bool IsValidAllopassCode(const QString &code);

class Pages
{
public:
    Pages(Store &store, const ServiceOptions &options);
    // Never throws: a failure inside a page becomes a French error page.
    PageReply handle(const PageRequest &request);

private:
    enum class Ident { Ok, Unknown, WrongAddress, AwaitingConfirmation };
    struct Identity
    {
        Ident status = Ident::Unknown;
        Account account;
    };
    // strictLogin: a "login" parameter, even empty, asks for login mode (the
    // lookup); otherwise an empty login falls back to the caller's address.
    Identity identify(const PageRequest &r, bool strictLogin);

    PageReply dispatch(const PageRequest &r);
    PageReply lookupReply(const QString &text) const;

    PageReply resultatBox(const PageRequest &r);
    PageReply verifUser(const PageRequest &r);
    PageReply confirmation(const PageRequest &r);
    PageReply errorPage(const QString &page, const PageRequest &r);
    PageReply commande(const PageRequest &r);
    PageReply allopass(const PageRequest &r);
    PageReply allopassOk(const PageRequest &r);
    PageReply traitementAuto(const PageRequest &r);
    PageReply envoyerMail(const PageRequest &r);
    PageReply boiteEnvoi(const PageRequest &r);
    PageReply print(const PageRequest &r);
    PageReply map(const PageRequest &r);
    PageReply streetView(const PageRequest &r);
    PageReply homeMap(const PageRequest &r);
    PageReply homeStreet(const PageRequest &r);
    PageReply about(const PageRequest &r);
    PageReply legal(const PageRequest &r);
    PageReply share(const PageRequest &r);
    PageReply report(const PageRequest &r);
    PageReply index(const PageRequest &r);

    PageReply siteHome(const PageRequest &r);
    PageReply siteSpace(const PageRequest &r);
    PageReply siteOrder(const PageRequest &r);
    PageReply siteSignUp(const PageRequest &r);

    // The record a page about (num, idx) refers to: the idx-th record of the
    // number, or its first one when idx is past them (a nearest number).
    bool orderedRecord(const QString &digits, int idx, Subscriber *s, QString *kind);

    Store &m_store;
    const ServiceOptions m_options;
};
