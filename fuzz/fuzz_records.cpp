// The record readers on any reply: the list, each record, the merge of a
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
        const SubscriberRecord r = ReadRecord(record);
        // Whatever is read comes from this line, never from another record.
        for (const QString &field :
             {r.kind, r.name, r.street, r.postcode, r.town, r.number, r.fax, r.activity, r.detailCostText})
            FUZZ_CHECK(record.contains(field));
        for (const QString &value : r.values)
            FUZZ_CHECK(record.contains(value));
        for (const FormerHolder &holder : r.formerHolders)
            FUZZ_CHECK(record.contains(holder.text));
        FUZZ_CHECK(r.detailCost >= -32768 && r.detailCost <= 32767);
        FUZZ_CHECK(r.marketingOptOut >= -32768 && r.marketingOptOut <= 32767);
        FUZZ_CHECK(r.restricted || !r.hasDetailCost);
        FUZZ_CHECK(r.mapAddress().endsWith(QStringLiteral(",France")));
        (void)r.addressBlock();
        (void)r.activityLine();
        (void)IsRowRecord(record);
        const QString holder = FormerHolderField(record);
        FUZZ_CHECK(record.count(QLatin1Char(';')) >= 4 || holder.isEmpty());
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
