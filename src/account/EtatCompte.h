#pragma once
// The account status ("verifuser.asp") and the rotating display of units.
#include <QString>
#include <QStringList>

enum class StatusReplyKind { Units, Compte, Confirmation, Unusable };
StatusReplyKind ClassifyStatusReply(const QString &reply);
// EtatCompte from a reply: the unit lines, or "COMPTE;0", "CONFIRMATION;0", ";".
QStringList EtatCompteFromReply(const QString &reply);

// Address of the status request; "" when mode is empty (no request is sent).
QString VerifUserAddress(const QString &serviceBase, const QString &mode, const QString &login);
// Address of the account confirmation page; the login is query-encoded like
// every other value the program puts in an address.
QString ConfirmationAddress(const QString &serviceBase, const QString &login);

struct CreditLabels {
    QString credit;  // sCredit
    QString units;   // sCreditNb
    QString finAbo;  // sFinAbo
    bool finAboVisible = false;
};
// One step of the display: advances indexCredit and gives the three labels.
// Lines of "ESSAI" or "GRATUIT" units are passed over while the account has
// other units; at most one pass over the list is made, after which the labels
// are blank. A units field that is not a whole number gives blank labels.
CreditLabels AfficheCredit(const QStringList &etatCompte, int &indexCredit);
// Whole number with French thousands grouping ("1 500"); "" when not a number.
QString FormatUnits(const QString &field);

// Units a batch run may spend: the sum of "COMMANDE" and "ABONNEMENT" lines.
// accountMissing is set when a line is exactly "COMPTE;0".
qint64 BatchUnits(const QStringList &etatCompte, bool *accountMissing);
