#pragma once
// Pictures of the main window's image list ImageList1, by the number the skin
// gives them (SkinImage). A button's hover look is the number after its
// normal one; 9, 10, 23 and 34 hold no picture.

// A table: each button's two faces on one line.
// clang-format off
enum FaceId : int {
    FaceAucune = 0, // an image control showing nothing

    // Buttons of the top bar and the account area, with their hover looks.
    FaceCredits = 1, FaceCreditsSurvol = 2,     // btCredits
    FaceCompte = 5, FaceCompteSurvol = 6,       // btCompte
    FaceOptions = 7, FaceOptionsSurvol = 8,     // btOptions
    FaceRechercher = 11, FaceRechercherSurvol = 12, // btRechercher
    FaceQuitter = 13, FaceQuitterSurvol = 14,   // btQuitter
    FaceReduire = 15, FaceReduireSurvol = 16,   // btRéduire
    FaceApropos = 17, FaceAproposSurvol = 18,   // btApropos
    FaceAccueil = 39, FaceAccueilSurvol = 40,   // btAccueil
    FaceMentions = 45, FaceMentionsSurvol = 46, // btMentions
    FacePartager = 47, FacePartagerSurvol = 48, // btPartager
    FaceSignaler = 49, FaceSignalerSurvol = 50, // btSignaler

    // The two faces of Bt_Valider: the face shown tells its two clicks apart.
    FaceFermer = 19, FaceFermerSurvol = 20,   // close face, "X Fermer"
    FaceValider = 21, FaceValiderSurvol = 22, // validate face, "Valider"

    // Result panels and actions.
    FaceNumeroPrecedent = 3, // PIC_R1_Precedent, "< Numéro précédent"
    FaceNumeroSuivant = 4,   // PIC_R2_NumSuivant, "Numéro suivant >"
    FaceImprimer = 25,       // Img_Impr
    FaceLoupe = 26,          // magnifier of a list panel
    FaceMarqueur1 = 27,      // place marker 1
    FaceMarqueur2 = 28,      // place marker 2: the second record of its page
    FaceCoche = 29,          // tick of an available or held detail
    FaceInfoPlus = 30, FaceInfoPlusSurvol = 31, // "Infos +"
    FaceCopie = 32,          // Img_Copie
    FaceRetour = 33,         // back arrow of a detail panel
    FaceEnvoyer = 37,        // Img_Envoyer
    FaceAntiProspection = 38, // prohibition sign: opposed to direct marketing

    // Batch panel buttons.
    FaceAccederResultat = 35, FaceAccederResultatSurvol = 36,
    FaceStopperTraitement = 41, FaceStopperTraitementSurvol = 42,
    FaceTraitFermer = 43, FaceTraitFermerSurvol = 44,

    FaceMain = 24, // the hand pointer of clickable items
};
// clang-format on
