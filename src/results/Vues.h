#pragma once
// The views of the main window: what ManageView(TypeVue) is asked to show.
// The numbers are the view numbers every caller and every page flow knows;
// the two groups change independently (a view of one leaves the other's
// area as it was).

enum VueId : int {
    // Right pane and street-view strip; the result column stays as it is.
    VueMentions = 0,          // "Mentions légales", close face
    VueOptions = 1,           // "Options": the options panel, validate face
    VuePlan = 2,              // "Plan" and "Vue 3D": map and street view
    VueAllopass = 3,          // "Allopass": a payment order
    VueApropos = 4,           // "A propos", close face
    VueTraitementAuto = 5,    // "Traitement automatique d'un fichier": the batch form
    VueSignaler = 6,          // "Signaler - Suggérer", close face
    VueAccueil = 7,           // "Informations": the home pages (the map if a result's street view is up)
    VueDroiteVide = 8,        // right pane and street view hidden, titles kept
    VueEnvoiMail = 9,         // "Envoyer le résultat par email"
    VueValidationCompte = 10, // "Validation de compte", close face
    VuePartager = 11,         // "Partager Trivane", close face
    VueTraitement = 18,       // the batch panel PIC_Traitement

    // Result column; the right pane and the street view stay as they are.
    VueFicheRestreinte = 12, // restricted record panel Pic_1R and the actions
    VueFicheComplete = 13,   // full record panel PIC_1P and the actions (resets nothing)
    VueListe = 14,           // a page of a list, with its paging line
    VueListeProches = 15,    // a page of nearest numbers under "Numéros les plus proches"
    VueResultatVide = 17,    // the column emptied
};
