#pragma once
// The three actions on a shown result -- copy, print, send by e-mail -- as
// texts and addresses built from what the single-record panel shows. The
// window reads its labels into these structures; nothing here knows a widget.
#include <QString>

// What the full-record panel PIC_1P shows, caption by caption.
struct FullPanelCaptions {
    QString nom;         // lbl_1P_Nom, possibly shortened with "..."
    QString designation; // lbl_1P_Designation
    QString adresse;     // lbl_1P_Adresse (several lines)
    QString num;         // lbl_1P_Num
    QString fax;         // lbl_1P_Fax
    QString mail;        // lbl_1P_Mail
    QString activite;    // lbl_1P_Activite ("" or "Activité : ...")
    bool activiteVisible = true;
    QString siret, naf, operateur, typeAbo, nbRecherche, maj;
    // The whole former-holder fields kept with lbl_1P_Anciens1 and 2, not
    // their shortened captions.
    QString anciens1, anciens2;
};

// What the restricted-record panel Pic_1R shows.
struct RestrictedPanelCaptions {
    QString nom, adresse, num, fax, activite;
    bool activiteVisible = true;
};

// The clipboard text of each panel, lines ended by CR LF.
QString CopieTexte(const FullPanelCaptions &p);
QString CopieTexte(const RestrictedPanelCaptions &p);

// Position of the shown record in the result list, counted from 1: the
// place marker 2 means the second record of the page.
int PositionAffichee(int resultIndex, bool marker2);

// Plain DATAS value of the print page: the number's digits as displayed
// (spaces removed), "_", the position, "_P" (full) or "_S" (restricted).
QString ImpressionDatas(const QString &numCaption, int position, bool fullPanel);
// The print page for a plain DATAS value, scrambled with key (-1: a fresh
// random key at every call).
QString ImpressionAddress(const QString &serviceBase, const QString &plainDatas, int key = -1);

// The e-mail page for the stored login and the record's whole text. Both
// values are percent-encoded whole (UTF-8), so "&", "+", "#", "%" and line
// breaks reach the page as the record holds them.
QString EnvoyerMailAddress(const QString &serviceBase, const QString &login, const QString &record);
