#include "ResultColumn.h"

#include "Records.h"

namespace {

// Labels break lines at "\n"; the records write them CR LF.
QString ForLabel(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

ResultHead HeadOf(const QStringList &fields, int marqueur)
{
    ResultHead head;
    head.shown = true;
    head.nom = Field(fields, 1);
    head.adresse = ForLabel(AddressBlock(fields));
    head.num = Field(fields, 5);
    head.fax = Field(fields, 6);
    head.faxLibVisible = FaxCaptionShown(fields);
    head.marqueur = marqueur;
    return head;
}

// The value labels of the full panel that also carry their value as tooltip:
// those whose value may not fit (e-mail, operator, designation, subscription).
constexpr bool kValeurEnTip[8] = {true, false, false, true, false, true, true, false};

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
        const QStringList r1 = SplitFields(ResultList.at(first));
        // The first record of the page decides the title; the second is not looked at.
        s.vue = Field(r1, 0) == QLatin1String("PROCHE") ? VueListeProches : VueListe;
        s.plan = true;
        s.planAdresse = MapAddressText(r1);
        s.planNumero = 1;
        s.paging = ResultPagingFor(ResultList, first);
        s.lignes[0] = HeadOf(r1, FaceMarqueur1);
        if (first + 1 < n)
            s.lignes[1] = HeadOf(SplitFields(ResultList.at(first + 1)), FaceMarqueur2);
        return s;
    }

    // One record in detail.
    const int at = Index >= 0 ? Index : ResultIndex;
    if (at < 0 || at >= ResultList.size())
        return s;
    const QStringList fields = SplitFields(ResultList.at(at));
    if (!IsSubscriberKind(fields))
        return s;

    // The second record of the current page is place 2 on the map; pages
    // begin at even indexes, so an odd one wears marker 2.
    s.plan = true;
    s.planAdresse = MapAddressText(fields);
    s.planNumero = Index != -1 && Index == ResultIndex + 1 ? 2 : 1;
    ResultDetail &d = s.detail;
    d.head = HeadOf(fields, Index != -1 && Index % 2 == 1 ? FaceMarqueur2 : FaceMarqueur1);
    d.activite = ActivityLine(fields);
    d.retourVisible = n > 1 && Index != -1;
    d.antiProspectionVisible = FieldInt16(fields, 18) > 0;

    if (IsRestricted(fields)) {
        s.vue = VueFicheRestreinte;
        for (int i = 0; i < 9; ++i)
            d.coches[i] = FlagTrue(fields, 8 + i);
        d.infoPlusVisible = fields.size() > 17 && FieldInt16(fields, 17) > 0;
        if (d.infoPlusVisible)
            d.nbCreditPlus = QStringLiteral(
                                 "Pour consulter ces informations complémentaires, cliquez  sur  le bouton  “Infos +”. "
                                 "Débit  : ")
                + Field(fields, 17) + QStringLiteral(" unités. (Unités \"Jour\" Gratuites non acceptées)");
        return s;
    }

    s.vue = VueFicheComplete;
    for (int i = 0; i < 8; ++i) {
        const QString value = Field(fields, 8 + i);
        d.coches[i] = !value.isEmpty();
        d.valeurs[i] = value;
        d.valeursTip[i] = kValeurEnTip[i] ? value : QString();
    }
    d.coches[8] = fields.size() > 19;
    for (int i = 0; i < 2; ++i) {
        if (fields.size() <= 19 + i)
            continue;
        const QString holder = fields.at(19 + i);
        d.anciens[i] = holder.section(QLatin1String("\r\n"), 0, 0) + QStringLiteral("\nVoir l'adresse...");
        d.anciensTexte[i] = holder;
    }
    return s;
}
