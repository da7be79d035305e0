#pragma once
// frmMain: the program's one working window. Borderless, cut to the outline
// of its skin, every control placed on the skin picture Picture1. The window
// owns every piece of state that outlives one event (form-level variables
// below, named as the rest of the program knows them).
#include "results/Vues.h"
#include "shell/ImageList1.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BatchPanel;
class CanalInstance;
class CBalloonToolTip;
class EmbeddedBrowser;
class FrmSplash;
class ImageButton;
class InetControl;
class InstanceUnique;
class PictureBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTimer;
class ResultColumnView;

class FrmMain : public QWidget {
    Q_OBJECT
public:
    explicit FrmMain(QWidget *parent = nullptr);
    ~FrmMain() override;

    // The start-up sequence. False when another instance runs: the message
    // has been shown (or the number handed to the running window) and the
    // program must end without showing the window. numeroTransmis is the
    // number of the command line or of a tel: link, "" for none; it is
    // searched once the start-up is over.
    bool Form_Load(const QString &numeroTransmis = QString());
    // The instance lock, taken by the program before it built this window;
    // Form_Load then keeps it instead of asking again.
    void AdopteInstance(std::unique_ptr<InstanceUnique> instance);

    // A number handed from outside (command line, link, a second start): put
    // in the box and searched as if typed and validated with Enter, as soon
    // as the window is free; a text that is not a French number brings a
    // message instead. Only the last number handed while busy waits.
    void DemandeRecherche(const QString &texte);
    // A lookup, a batch run, a search waiting for the client, a modal window
    // or the start-up itself holds the window: a handed number waits.
    bool FenetreOccupee() const;

    // What the three display areas show (a VueId).
    void ManageView(int TypeVue);

    // Account status and the units display.
    void CreditRestant();
    void AfficheCredit();
    // Banner lines and new-version notice.
    void ChargeTextes();
    void VerifVersion();

    // Shows the record at Index in detail, or the current page for -1.
    void AfficheResultat(int Index);

    // ---- Form-level state ----
    QString sFicOptions;
    bool bTraitement = false;
    bool bAncienProprio = false;
    QStringList EtatCompte;
    int IndexCredit = 0;
    QStringList ResultList;
    int ResultIndex = 0;
    InetControl *Inet = nullptr; // InetControl, the window's one HTTP client
    std::unique_ptr<CBalloonToolTip> ttPbSaisie;
    std::unique_ptr<CBalloonToolTip> ttAncienProprio;

    // ---- Timers ----
    QTimer *TimerPhone = nullptr;
    QTimer *TimerCredit = nullptr;
    QTimer *TimerCreditRestant = nullptr;

    // ---- Event handlers (public so that keyboard, pages and tests reach the same code) ----
    void btQuitter_Click();
    void btReduire_Click();
    void btAccueil_Click();
    void btApropos_Click();
    void btMentions_Click();
    void btPartager_Click();
    void btSignaler_Click();
    void btCompte_Click();
    void btCredits_Click();
    void lbl_AccederSite_Click();
    void lbl_OptionInscription_Click();
    void btOptions_Click();
    void btTexte_Click();
    void Bt_Valider_Click();

    // Hover rules.
    void Picture1_MouseMove();
    void Picture1_MouseDown();
    void ResetTopButtons();

    // Embedded pages.
    void WB_Plan_DocumentComplete(const QString &address);
    void WB_Erreur_DocumentComplete(const QString &address);
    void WB_SV_DownloadComplete(const QString &address);

    // ---- Searching (number box, lookup, results, map) ----
    // One lookup from the number to what the window shows (idx -1: the box's
    // number; 1 or more: details of that entry of ResultList, counted from 1).
    void RechercheNumero(bool bMessages, bool bProche, int idx);
    void btRechercher_Click();
    // Map and street view of an address text (street,postcode town,France).
    void AffichePlan(const QString &Adresse, int ResultNum);
    // Events of the number box and of the result panels.
    void sNumero_Change();
    void sNumero_KeyDown(int KeyCode);
    void sNumero_GotFocus();
    void Img_1R_InfoPlus_Click();
    void lbl_EnregPrecedent_Click();
    void lbl_EnregSuivant_Click();
    void Img_R_Num_Click(int ResultNum); // place marker of list panel 1 or 2
    // The pointer over a former holder's label: its balloon, at `at` in the
    // full panel, for the label's whole former-holder field.
    void lbl_1P_Anciens_MouseMove(const QString &holder, const QPoint &at);
    void PIC_1P_MouseMove();
    // A lookup of RechercheNumero waits for its reply.
    bool bRechercheEnCours = false;
    // The window is closing: nothing new starts, the program ends.
    bool bFermeture = false;

    // ---- Result actions ----
    void Img_Copie_Click();
    void Img_Impr_Click();
    void Img_Envoyer_Click();

    // ---- Batch run ----
    // Asks for the source file, then runs the batch engine in the panel.
    void TraitementFichier(bool bPremierSeul);
    void bt_StopperTraitement_Click();
    void bt_Trait_Fermer_Click();
    void bt_AccederResultat_Click();

    // The page of a service address.
    static QString ServicePage(const QString &page);
    // Body of a page as text ("" on failure), through the window's client.
    QString OpenURL(const QString &address);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // ---- Controls on the skin ----
    PictureBox *Picture1 = nullptr;
    QLabel *lblTopLigne1 = nullptr, *lblTopLigne2 = nullptr, *lblTopLigne3 = nullptr;
    QLabel *lbl_AccederSite = nullptr;
    ImageButton *btReduire = nullptr; // "btRéduire"
    ImageButton *btQuitter = nullptr;
    ImageButton *btAccueil = nullptr, *btOptions = nullptr, *btMentions = nullptr, *btSignaler = nullptr,
                *btPartager = nullptr, *btApropos = nullptr;
    QLabel *lblNumFic7 = nullptr; // "lblNumFic(7)"
    QLineEdit *sNumero = nullptr;
    ImageButton *btTexte = nullptr;
    ImageButton *btRechercher = nullptr;
    QLabel *sCredit = nullptr, *sCreditNb = nullptr, *sFinAbo = nullptr;
    ImageButton *btCompte = nullptr, *btCredits = nullptr;
    QLabel *Label1_6 = nullptr; // "Label1(6)"
    ImageButton *Img_Envoyer = nullptr, *Img_Copie = nullptr, *Img_Impr = nullptr;
    QLabel *lbl_ResultatMsg = nullptr;
    QWidget *pWB_Erreur = nullptr;
    EmbeddedBrowser *WB_Erreur = nullptr;
    QLabel *lblPlan7 = nullptr; // "lblPlan(7)"
    QLabel *lblAidePlan = nullptr;
    ImageButton *Bt_Valider = nullptr;
    EmbeddedBrowser *WB_Plan = nullptr;
    QLabel *lblPlan0 = nullptr; // "lblPlan(0)"
    QLabel *lblAideSV = nullptr;
    EmbeddedBrowser *WB_SV = nullptr;
    QLineEdit *Txt_URL = nullptr;

    // Options panel.
    PictureBox *frmOptions = nullptr;
    QLabel *Label9 = nullptr, *Label7 = nullptr, *Label6 = nullptr, *Label10 = nullptr, *Label5 = nullptr,
           *Label11 = nullptr;
    QRadioButton *Ident_Login = nullptr, *Ident_IP = nullptr;
    QLineEdit *Login = nullptr, *MDP = nullptr;
    QLabel *lbl_OptionInscription = nullptr;
    // Lookups a batch run keeps in flight at once.
    QLabel *lbl_Simultanees = nullptr;
    QSpinBox *Simultanees = nullptr;

    // The batch panel, and the result column with its record panels.
    BatchPanel *PIC_Traitement = nullptr;
    ResultColumnView *m_colonne = nullptr;

    // What the single-record panel shows, for the result actions: its view
    // (VueFicheRestreinte or VueFicheComplete; VueResultatVide when none is
    // on screen), the entry of ResultList and its place marker.
    struct FicheAffichee {
        int vue = VueResultatVide;
        int index = -1;
        bool marqueur2 = false;
    };
    FicheAffichee m_fiche;
    // Which face Bt_Valider shows: it validates the options, or it closes a page.
    bool m_btValiderValide = false;
    // The number box rewrites its text: the change it raises is its own.
    bool m_numeroReecrit = false;

    void BuildSkin();
    void BuildTopBar();
    void BuildNumberRow();
    void BuildResultColumn();
    void BuildRightPane();
    void BuildOptionsPanel();
    // Bt_Valider's face: validates the options (true) or closes a page.
    void FaceBtValider(bool valide);
    void WireHover();
    void WireCommands();
    void WireSearch();
    void ShowNumberBalloon();
    void SetTabOrder();
    // Names, roles and focus of the controls for keyboard and screen-reader
    // users, and the window's keyboard shortcuts.
    void NommeControles();
    void NommePages();
    void WireRaccourcis();
    // Escape: the options panel, a page with its close button or a finished
    // batch run's panel closes.
    void FermeVolet();
    // A focused control that hides hands the focus to the next sensible
    // control of its area, or to the number box, once the change of view is
    // over (ChangementVue).
    void FocusPerdu(QWidget *old);
    void RecupereFocus();
    // Has a screen reader say texte: at once, or at the end of the search
    // under way, once the focus is back in the number box.
    void Dit(const QString &texte);
    void GiveSkinPictures();
    void SelectIdent(bool byLogin);
    void ShowInputBalloon(QWidget *box, const QString &title);
    void DestroyInputBalloon();
    bool BalloonShown() const;
    void StartupMessage(const QString &title, const QString &body);

    // The lookup of RechercheNumero for the text saisie (the box's text when
    // the search was asked for); fin runs when it is over, however it ends.
    void RechercheNumero(bool bMessages, bool bProche, int idx, const QString &saisie,
                         const std::function<void()> &fin);
    // Keys to the window do nothing while on (nested calls count).
    void BloqueClavier(bool on);
    void TraiteNumeroEnAttente();

    // Held while the window changes what it shows: a focus lost meanwhile
    // is given back when the outermost change is over.
    class ChangementVue {
    public:
        explicit ChangementVue(FrmMain *w) : m_w(w) { ++m_w->m_changementVue; }
        ~ChangementVue()
        {
            if (--m_w->m_changementVue == 0)
                m_w->RecupereFocus();
        }
        ChangementVue(const ChangementVue &) = delete;
        ChangementVue &operator=(const ChangementVue &) = delete;

    private:
        FrmMain *m_w;
    };
    int m_changementVue = 0;
    QPointer<QWidget> m_focusPerdu;
    QStringList m_aDire; // what a search has to say when it is over

    std::unique_ptr<InstanceUnique> m_instance;
    CanalInstance *m_canal = nullptr;
    QPointer<FrmSplash> m_splash;
    bool m_demarre = false;
    std::optional<QString> m_numeroEnAttente;
    QTimer *m_attenteNumero = nullptr;
    QObject *m_clavierInerte = nullptr;
    int m_clavierBloque = 0;
};
