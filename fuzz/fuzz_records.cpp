// The record parsers on any reply: the list, its fields, the merge of a
// detail reply and the 16-bit numbers never fail and stay in range.
#include "FuzzCheck.h"

#include "results/Records.h"
#include "shell/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = FromCp1252(FuzzBytes(data, size));

    const QStringList list = BuildResultList(reply);
    const int count = RecordCount(list);
    FUZZ_CHECK(count >= 0 && count <= list.size());
    FUZZ_CHECK(reply.isEmpty() ? list.isEmpty() : list.join(QStringLiteral("\r\n")) == reply);

    for (const QString &record : list) {
        const QStringList fields = SplitFields(record);
        FUZZ_CHECK(fields.join(QLatin1Char(';')) == record);
        for (int i = -1; i <= fields.size() + 1; ++i) {
            const int n = FieldInt16(fields, i);
            FUZZ_CHECK(n >= -32768 && n <= 32767);
            FUZZ_CHECK(Field(fields, i) == (i >= 0 && i < fields.size() ? fields.at(i) : QString()));
        }
        (void)IsSubscriberKind(fields);
        (void)IsRestricted(fields);
        (void)FlagTrue(fields, 12);
        (void)AddressBlock(fields);
        (void)ActivityLine(fields);
        (void)FaxCaptionShown(fields);
        (void)MapAddressText(fields);
        const QString holder = FormerHolderField(fields);
        FUZZ_CHECK(fields.size() >= 5 || holder.isEmpty());
    }

    // The reply as the details of an entry, and as the entry itself.
    const QString entry = list.value(0);
    const QString merged = MergeDetail(entry, reply);
    if (!reply.section(QStringLiteral("\r\n"), 0, 0).contains(QLatin1Char(';')))
        FUZZ_CHECK(merged == entry);
    const QString proche = QStringLiteral("PROCHE;Nom;Rue;75001;PARIS;01 23 45 67 89;;;1;0;1;0;1;0;1;0;1;2;0");
    const QString mergedProche = MergeDetail(proche, reply);
    FUZZ_CHECK(mergedProche == proche || mergedProche.startsWith(QStringLiteral("PROCHE;")));
    return 0;
}
