#pragma once
// What the result column shows for the result list: the decisions of
// AfficheResultat (which panel, its captions, ticks and tooltips, the paging
// line, the map place and the marker) as one value. The window applies it to
// its widgets; everything here is plain data, so it is tested without them.
#include "results/Records.h"
#include "results/Vues.h"
#include "shell/ImageList1.h"

#include <QString>
#include <QStringList>

// The paging line under a list page (views VueListe and VueListeProches).
struct ResultPaging {
    QString nbResultats;             // lbl_NbResultats: N followed by " Résultats"
    bool nbResultatsVisible = false; // only when N > 1
    bool precedentVisible = false;   // lbl_EnregPrecedent: a page before this one
    bool suivantVisible = false;     // lbl_EnregSuivant: a record after the page's two
    bool separateurVisible = false;  // lbl_PrecSuivSep: both page labels shown

    bool operator==(const ResultPaging &) const = default;
};

// The head every record panel shows (list panels and detail panels alike).
struct ResultHead {
    bool shown = false;
    QString nom;                  // the name, before AjusteNom fits it into its label
    QString adresse;              // the address block, lines broken at "\n" as labels break them
    QString num;                  // the subscriber's number
    QString fax;                  // the fax as it comes
    bool faxLibVisible = false;   // the "Fax :" caption: a fax that is not only spaces
    int marqueur = FaceMarqueur1; // place marker, Img_*_Num

    bool operator==(const ResultHead &) const = default;
};

// A record in detail: the restricted panel Pic_1R or the full panel PIC_1P.
struct ResultDetail {
    ResultHead head;
    QString activite;                    // lbl_*_Activite, "" for none
    bool retourVisible = false;          // the back arrow (FaceRetour), only from a list
    bool antiProspectionVisible = false; // opposed to direct marketing
    // Restricted panel: the availability flags. Full panel: each detail
    // given, then the former-holder tick (RecordDetail order).
    bool coches[kRecordDetailCount] = {};

    // Restricted panel: the "Infos +" offer, both the button and the debit
    // text. nbCreditPlus is "" when the offer is hidden: the label keeps its text.
    bool infoPlusVisible = false;
    QString nbCreditPlus;

    // Full panel: value labels lbl_1P_Mail to lbl_1P_NbRecherche and their
    // tooltips ("" for the short values), then the former
    // holders: caption of lbl_1P_Anciens1/2 and the associated text (the
    // whole field, "" when the label holds none).
    QString valeurs[kRecordValueCount];
    QString valeursTip[kRecordValueCount];
    QString anciens[2];
    QString anciensTexte[2];

    bool operator==(const ResultDetail &) const = default;
};

struct ResultColumnState {
    // VueResultatVide: nothing to show, the column stays empty. Otherwise the
    // view the window asks for: VueListe or VueListeProches for a list page,
    // VueFicheRestreinte or VueFicheComplete for a record in detail.
    int vue = VueResultatVide;
    int resultIndex = 0; // ResultIndex afterwards (a list page brings it into range)
    // The entry of ResultList shown in detail, -1 for a list page or nothing.
    int detailIndex = -1;

    // The map and street view asked for, of the page's first record or of the
    // record in detail; planNumero is the place number (2 for the second
    // record of its page).
    bool plan = false;
    QString planAdresse;
    int planNumero = 1;

    // List page: the paging line and the two panels Pic_R1, Pic_R2.
    ResultPaging paging;
    ResultHead lignes[2];

    // Record in detail.
    ResultDetail detail;

    bool operator==(const ResultColumnState &) const = default;
};

// The paging line of the page that starts at ResultIndex.
ResultPaging ResultPagingFor(const QStringList &ResultList, int ResultIndex);

// What AfficheResultat(Index) shows: Index -1 asks for the current page (or
// the only record when the list holds one), 0 or more for that record in
// detail. A list with no record, an index outside it or a record of another
// kind than "TROUVE" or "PROCHE" shows nothing.
ResultColumnState ResultColumnFor(const QStringList &ResultList, int ResultIndex, int Index);
