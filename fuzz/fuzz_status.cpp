// The account status reply on any input: EtatCompte is always one of its
// forms, the rotating display never runs away and never fails.
#include "FuzzCheck.h"

#include "account/EtatCompte.h"
#include "shell/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = FromCp1252(FuzzBytes(data, size));

    const StatusReplyKind kind = ClassifyStatusReply(reply);
    const QStringList etat = EtatCompteFromReply(reply);
    FUZZ_CHECK(!etat.isEmpty());
    switch (kind) {
    case StatusReplyKind::Compte:
        FUZZ_CHECK(etat == QStringList{QStringLiteral("COMPTE;0")});
        break;
    case StatusReplyKind::Confirmation:
        FUZZ_CHECK(etat == QStringList{QStringLiteral("CONFIRMATION;0")});
        break;
    case StatusReplyKind::Unusable:
        FUZZ_CHECK(etat == QStringList{QStringLiteral(";")});
        break;
    case StatusReplyKind::Units:
        break;
    }

    // Several turns of the display, from every starting index: the index
    // always lands on a line of the list.
    for (int start = -1; start <= int(etat.size()) + 1; ++start) {
        int index = start;
        for (int step = 0; step < 3; ++step) {
            (void)AfficheCredit(etat, index);
            FUZZ_CHECK(index >= 0 && index < etat.size());
        }
    }
    // Units shown with French grouping: digits in groups of three, an optional sign.
    for (const QString &line : etat) {
        const QString shown = FormatUnits(line.section(QLatin1Char(';'), 1, 1));
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QChar c = shown.at(i);
            FUZZ_CHECK(c.isDigit() || c == QLatin1Char(' ') || (i == 0 && c == QLatin1Char('-')));
        }
    }

    bool missing = false;
    const qint64 units = BatchUnits(etat, &missing);
    FUZZ_CHECK(!missing || etat.contains(QStringLiteral("COMPTE;0")));
    (void)units;
    return 0;
}
