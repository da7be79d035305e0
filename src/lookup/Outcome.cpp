/*
 * Turns the service's reply to a lookup into either a status with its explanatory page and title,
 * or a default outcome meaning records. ClassifyLookupReply picks the page from the word, the
 * number's prefix and the entry asked for. DetailPlusValue works on the records themselves, giving
 * the value a detail request sends for one entry.
 */
#include "Outcome.h"

#include "results/Records.h"

#include "shell/Internet.h"

namespace {

LookupOutcome Status(const QString &word, const QString &page, const QString &title)
{
    LookupOutcome o;
    o.isStatus = true;
    o.word = word;
    o.page = page;
    o.title = title;
    return o;
}

} // namespace

LookupOutcome ClassifyLookupReply(const QString &reply, const QString &num, bool bProche, int idx,
                                  const QString &login, const QString &password)
{
    // The whole reply must be the word: " NONE" or "NONE\r\n" is a (useless)
    // block of records, not a status.
    const QString word = reply.toUpper();
    // Only the CREDIT pages carry the account; the other status pages get the number alone.
    const QString account =
        QStringLiteral("&login=") + EncodeURL(login) + QStringLiteral("&mdp=") + EncodeURL(password);

    if (word == QLatin1String("COMPTE"))
        return Status(word, QStringLiteral("err_compte_inexistant.asp?num=") + num,
                      QStringLiteral("Compte inexistant"));

    if (word == QLatin1String("CREDIT")) {
        // Tested before idx, so a near lookup gets this page whatever entry was asked for.
        if (bProche)
            return Status(word, QStringLiteral("err_compte_epuise_proche.asp?num=") + num + account,
                          QStringLiteral("Compte épuisé - Abonné localisé !"));
        if (idx < 1)
            return Status(word, QStringLiteral("err_compte_epuise.asp?num=") + num + account,
                          QStringLiteral("Compte épuisé - Abonné identifié !"));
        // A real entry leads to the order page: idx 2 gives "commande.asp?type=plus&idx=2&num="
        // and so on.
        return Status(word,
                      QStringLiteral("commande.asp?type=plus&idx=") + QString::number(idx) + QStringLiteral("&num=")
                          + num + account,
                      QStringLiteral("Crédit insuffisant"));
    }

    if (word == QLatin1String("IP"))
        return Status(word, QStringLiteral("err_compte_ip.asp?num=") + num,
                      QStringLiteral("Erreur d'identification de compte"));

    if (word == QLatin1String("NONE")) {
        // The grouped form keeps its first two digits together, so "06 12 34 56 78" matches here,
        // while "01 23 45 67 89" falls through to the last page.
        if (num.startsWith(QLatin1String("06")) || num.startsWith(QLatin1String("07")))
            return Status(word, QStringLiteral("err_portable_introuvable.asp?num=") + num,
                          QStringLiteral("Numéro non repertorié"));
        if (num.startsWith(QLatin1String("08")) || num.startsWith(QLatin1String("09")))
            return Status(word, QStringLiteral("err_fixe_introuvable.asp?num=") + num,
                          QStringLiteral("Numéro non repertorié"));
        return Status(word, QStringLiteral("err_proche.asp?num=") + num,
                      QStringLiteral("Numéro non répertorié - Abonné localisable !"));
    }

    // isStatus stays false for anything else, an empty reply or an unknown word included.
    return LookupOutcome();
}

int DetailPlusValue(const QStringList &resultList, int idx)
{
    // RequeteNumeroAddress adds "plus" only above zero, so -1 leaves it out of the address.
    if (idx < 1)
        return -1;
    // An entry that is not there reads as an ordinary one.
    if (idx <= resultList.size() && ReadRecord(resultList.at(idx - 1)).isNear())
        return 1;
    return idx;
}
