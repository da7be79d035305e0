#include "ResultColumn.h"

#include "Records.h"

namespace {

// Labels break lines at "\n"; the records write them CR LF.
QString ForLabel(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

ResultHead HeadOf(const SubscriberRecord &r, int marqueur)
{
    ResultHead head;
    head.shown = true;
    head.nom = r.name;
    head.adresse = ForLabel(r.addressBlock());
    head.num = r.number;
    head.fax = r.fax;
    head.faxLibVisible = r.faxShown();
    head.marqueur = marqueur;
    return head;
}

} // namespace

ResultPaging ResultPagingFor(const QStringList &ResultList, int ResultIndex)
{
    const int n = RecordCount(ResultList);
    ResultPaging p;
    p.nbResultats = QString::number(n) + QStringLiteral(" Résultats");
    p.nbResultatsVisible = n > 1;
    p.precedentVisible = ResultIndex > 0;
    p.suivantVisible = ResultIndex + 1 < n - 1;
    p.separateurVisible = p.precedentVisible && p.suivantVisible;
    return p;
}

ResultColumnState ResultColumnFor(const QStringList &ResultList, int ResultIndex, int Index)
{
    ResultColumnState s;
    s.resultIndex = ResultIndex;
    // An empty reply, or a block of one line without its final CR LF, holds
    // no record to show.
    const int n = RecordCount(ResultList);
    if (n < 1)
        return s;

    // A list: the page that holds the current record, brought into range.
    if (n != 1 && Index == -1) {
        int first = ResultIndex;
        if (first >= n)
            first = n - 1;
        if (first < 0)
            first = 0;
        s.resultIndex = first;
        const SubscriberRecord r1 = ReadRecord(ResultList.at(first));
        // The first record of the page decides the title; the second is not looked at.
        s.vue = r1.isNear() ? VueListeProches : VueListe;
        s.plan = true;
        s.planAdresse = r1.mapAddress();
        s.planNumero = 1;
        s.paging = ResultPagingFor(ResultList, first);
        s.lignes[0] = HeadOf(r1, FaceMarqueur1);
        if (first + 1 < n)
            s.lignes[1] = HeadOf(ReadRecord(ResultList.at(first + 1)), FaceMarqueur2);
        return s;
    }

    // One record in detail.
    const int at = Index >= 0 ? Index : ResultIndex;
    if (at < 0 || at >= ResultList.size())
        return s;
    const SubscriberRecord r = ReadRecord(ResultList.at(at));
    if (!r.isSubscriber())
        return s;

    // The second record of the current page is place 2 on the map; pages
    // begin at even indexes, so an odd one wears marker 2.
    s.plan = true;
    s.planAdresse = r.mapAddress();
    s.planNumero = Index != -1 && Index == ResultIndex + 1 ? 2 : 1;
    s.detailIndex = at;
    ResultDetail &d = s.detail;
    d.head = HeadOf(r, Index != -1 && Index % 2 == 1 ? FaceMarqueur2 : FaceMarqueur1);
    d.activite = r.activityLine();
    d.retourVisible = n > 1 && Index != -1;
    d.antiProspectionVisible = r.opposedToMarketing();

    if (r.restricted) {
        s.vue = VueFicheRestreinte;
        for (int i = 0; i < kRecordDetailCount; ++i)
            d.coches[i] = r.held[size_t(i)];
        d.infoPlusVisible = r.hasDetailCost && r.detailCost > 0;
        if (d.infoPlusVisible)
            d.nbCreditPlus = QStringLiteral(
                                 "Pour consulter ces informations complémentaires, cliquez  sur  le bouton  “Infos +”. "
                                 "Débit  : ")
                + r.detailCostText + QStringLiteral(" unités. (Unités \"Jour\" Gratuites non acceptées)");
        return s;
    }

    s.vue = VueFicheComplete;
    const auto &captions = DetailCaptions();
    for (int i = 0; i < kRecordValueCount; ++i) {
        const QString &value = r.values[size_t(i)];
        d.coches[i] = r.held[size_t(i)];
        d.valeurs[i] = value;
        d.valeursTip[i] = captions[size_t(i)].valueTooltip ? value : QString();
    }
    d.coches[DetailAncienProprio] = r.held[DetailAncienProprio];
    for (int i = 0; i < 2 && i < r.formerHolders.size(); ++i) {
        const FormerHolder &holder = r.formerHolders.at(i);
        d.anciens[i] = holder.name() + QStringLiteral("\nVoir l'adresse...");
        d.anciensTexte[i] = holder.text;
    }
    return s;
}
