#pragma once
// What a lookup reply means: a status word and the service page that explains
// it, or records.
#include <QString>
#include <QStringList>

struct LookupOutcome {
    bool isStatus = false; // false: the reply is records
    QString word;          // "COMPTE", "CREDIT", "IP" or "NONE" (upper case)
    QString page;          // page name and query, to append to the service base address
    QString title;         // title line shown above the page
};

// login and password are the stored values (password in clear); they are
// encoded here where the page needs them.
LookupOutcome ClassifyLookupReply(const QString &reply, const QString &num, bool bProche, int idx,
                                  const QString &login, const QString &password);

// The "plus" value of a detail lookup of entry idx (counted from 1): 1 for a
// "PROCHE" entry, idx otherwise; -1 for idx below 1.
int DetailPlusValue(const QStringList &resultList, int idx);
