#include "FrmMain.h"

#include "FormControls.h"
#include "PictureBox.h"

#include "account/Cryptage.h"
#include "batch/gui/BatchPanel.h"
#include "chrome/Accessibilite.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/FrmSplash.h"
#include "chrome/ImageButton.h"
#include "chrome/OwnVisual.h"
#include "chrome/SkinImages.h"
#include "chrome/WindowDrag.h"
#include "chrome/core/DecoupeForm.h"
#include "http/InetControl.h"
#include "instance/CanalInstance.h"
#include "instance/gui/InstanceUnique.h"
#include "lookup/NumeroTransmis.h"
#include "results/Records.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/Config.h"
#include "settings/FichiersINI.h"
#include "shell/Banner.h"
#include "shell/Cp1252.h"
#include "shell/Internet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace {

// The batch button draws its one picture from its own source, whatever the
// number; any number but 0 (nothing shown) picks it.
constexpr int kImageSeule = 1;

const QColor kGrey(0x80, 0x80, 0x80);

// How long the batch button keeps asking for the status of an account that
// awaits its confirmation before it gives up.
constexpr qint64 kBatchButtonBoundMs = 10000;

// A light card under the banner lines, so that their black and grey text
// reads on the orange bar. It takes no mouse input: the bar stays the
// window's background for hover and drag.
class BannerCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(r.translated(0, 1), 5, 5);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, QColor(255, 255, 255, 246));
        fill.setColorAt(1, QColor(244, 245, 247, 246));
        p.setBrush(fill);
        p.setPen(QPen(QColor(190, 96, 20, 150), 1));
        p.drawRoundedRect(r, 5, 5);
    }
};

} // namespace

FrmMain::FrmMain(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    InstallAccessibleInterfaces();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Trivane"));
    setWindowIcon(ProgramIcon());
    setFixedSize(MainWindowSize);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Messages, balloons and dialogs are shown over it.
    UseOwnVisual(this);

    Inet = new InetControl(this);
    Inet->setObjectName(QStringLiteral("InetControl"));

    BuildSkin();
    BuildTopBar();
    BuildNumberRow();
    BuildResultColumn();
    BuildRightPane();
    BuildOptionsPanel();
    PIC_Traitement = new BatchPanel(Picture1);

    TimerPhone = new QTimer(this);
    TimerPhone->setObjectName(QStringLiteral("TimerPhone"));
    TimerPhone->setInterval(400);
    TimerCredit = new QTimer(this);
    TimerCredit->setObjectName(QStringLiteral("TimerCredit"));
    TimerCredit->setInterval(5000);
    TimerCreditRestant = new QTimer(this);
    TimerCreditRestant->setObjectName(QStringLiteral("TimerCreditRestant"));
    TimerCreditRestant->setInterval(60000);
    connect(TimerPhone, &QTimer::timeout, this, [this] { btRechercher->setVisible(btRechercher->isHidden()); });
    connect(TimerCredit, &QTimer::timeout, this, &FrmMain::AfficheCredit);
    connect(TimerCreditRestant, &QTimer::timeout, this, [this] {
        // A tick that comes while the window's one client waits for another
        // reply (a lookup, a batch line) would only fail as "busy" and blank
        // the units for a minute: the next tick asks again.
        if (Inet->StillExecuting())
            return;
        CreditRestant();
    });

    // Numbers handed by a second start of the program.
    m_canal = new CanalInstance(this);
    connect(m_canal, &CanalInstance::numeroRecu, this, [this](const QString &numero) {
        if (bFermeture)
            return;
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        DemandeRecherche(numero);
    });
    m_attenteNumero = new QTimer(this);
    m_attenteNumero->setObjectName(QStringLiteral("AttenteNumero"));
    m_attenteNumero->setInterval(100);
    connect(m_attenteNumero, &QTimer::timeout, this, &FrmMain::TraiteNumeroEnAttente);

    WireHover();
    WireCommands();
    NommeControles();
    SetTabOrder();
    WireRaccourcis();
}

FrmMain::~FrmMain()
{
    // The balloons are top-level popups owned by nobody: take them down with the window.
    ttPbSaisie.reset();
    ttAncienProprio.reset();
    if (m_splash)
        delete m_splash.data();
}

QString FrmMain::ServicePage(const QString &page)
{
    return Config().serviceUrl + page;
}

// ---------------------------------------------------------------------------
// Building the window

void FrmMain::BuildSkin()
{
    Picture1 = new PictureBox(this, QStringLiteral("Picture1"));
    Picture1->setGeometry(0, 0, MainSkinSize.width(), MainSkinSize.height());
    // The skin is painted under every control that changes: converted once
    // per pixel ratio, not at each paint (a copy of the whole window).
    Picture1->setSkin([pixmap = QPixmap(), ratio = 0.0](qreal dpr) mutable {
        if (pixmap.isNull() || ratio != dpr) {
            pixmap = QPixmap::fromImage(MainSkinImage(dpr));
            ratio = dpr;
        }
        return pixmap;
    });
    Picture1->setTracking(true);
}

void FrmMain::BuildTopBar()
{
    auto *card = new BannerCard(Picture1);
    card->setObjectName(QStringLiteral("BannerCard"));
    card->setGeometry(241, 5, 303, 46);
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblTopLigne1 = MakeLabel(Picture1, QStringLiteral("lblTopLigne1"), 246, 8,
                             QStringLiteral("Olmero Pro - L'annuaire Inversé Instantané"), ArialFont(8.25), Qt::black);
    lblTopLigne2 = MakeLabel(Picture1, QStringLiteral("lblTopLigne2"), 246, 20,
                             QStringLiteral("Leader en France de la recherche inversée depuis 10 ans"), ArialFont(8.25),
                             kGrey);
    lblTopLigne3 = MakeLabel(Picture1, QStringLiteral("lblTopLigne3"), 246, 33,
                             QStringLiteral("10 recherches GRATUITES par jour avec Olmero Pro"), ArialFont(8.25),
                             kGrey);
    auto *site = MakeLinkLabel(Picture1, QStringLiteral("lbl_AccederSite"), 770, 9,
                               QStringLiteral("> Accéder au site Olmero"), ArialFont(6.75), Qt::white);
    site->setAccessibleName(QStringLiteral("Accéder au site Olmero"));
    connect(site, &ClickLabel::clicked, this, &FrmMain::lbl_AccederSite_Click);
    lbl_AccederSite = site;

    btReduire = MakeImage(Picture1, QStringLiteral("btRéduire"), 879, 6, FaceReduire, QSize(15, 15));
    btQuitter = MakeImage(Picture1, QStringLiteral("btQuitter"), 898, 6, FaceQuitter, QSize(15, 15));
    btAccueil = MakeImage(Picture1, QStringLiteral("btAccueil"), 551, 36, FaceAccueil, QSize(23, 21));
    btOptions = MakeImage(Picture1, QStringLiteral("btOptions"), 574, 36, FaceOptions, QSize(54, 21));
    btMentions = MakeImage(Picture1, QStringLiteral("btMentions"), 628, 36, FaceMentions, QSize(98, 21));
    btSignaler = MakeImage(Picture1, QStringLiteral("btSignaler"), 726, 36, FaceSignaler, QSize(108, 21));
    btPartager = MakeImage(Picture1, QStringLiteral("btPartager"), 834, 36, FacePartager, QSize(60, 21));
    btApropos = MakeImage(Picture1, QStringLiteral("btApropos"), 894, 36, FaceApropos, QSize(20, 21));
}

void FrmMain::BuildNumberRow()
{
    lblNumFic7 = MakeLabel(Picture1, QStringLiteral("lblNumFic(7)"), 18, 72, QStringLiteral("Numéro de téléphone :"),
                           ArialFont(9, true));
    sNumero = new QLineEdit(Picture1);
    sNumero->setObjectName(QStringLiteral("sNumero"));
    sNumero->setGeometry(151, 69, 113, 21);
    sNumero->setFont(ArialFont(9.75, true));
    sNumero->setAccessibleName(QStringLiteral("Numéro de téléphone"));
    lblNumFic7->setBuddy(sNumero);

    btTexte = new ImageButton(Picture1);
    btTexte->setObjectName(QStringLiteral("btTexte"));
    btTexte->setPictureSource([](int, qreal dpr) { return BatchButtonImage(dpr); });
    btTexte->setPicture(kImageSeule);
    btTexte->setGeometry(275, 69, 17, 20);
    btTexte->setCaption(QStringLiteral("Traitement automatique de fichier"));

    btRechercher = MakeImage(Picture1, QStringLiteral("btRechercher"), 306, 58, FaceRechercher, QSize(139, 43));

    sCredit = MakeLabel(Picture1, QStringLiteral("sCredit"), 478, 76, QStringLiteral("Unités \"jour\" abonnement :"),
                        ArialFont(8.25, true));
    sCreditNb = MakeLabel(Picture1, QStringLiteral("sCreditNb"), 633, 73, QStringLiteral("999 999"),
                          ArialFont(11.25, true));
    sFinAbo = MakeLabel(Picture1, QStringLiteral("sFinAbo"), 480, 89, QStringLiteral("Fin abonnement 99/99/99"),
                        ArialFont(6.75));
    btCompte = MakeImage(Picture1, QStringLiteral("btCompte"), 707, 68, FaceCompte, QSize(94, 26));
    btCredits = MakeImage(Picture1, QStringLiteral("btCredits"), 811, 68, FaceCredits, QSize(94, 26));

    // The status request passes its address through this box; it is never shown.
    Txt_URL = new QLineEdit(Picture1);
    Txt_URL->setObjectName(QStringLiteral("Txt_URL"));
    Txt_URL->hide();
}

void FrmMain::BuildRightPane()
{
    lblPlan7 = MakeLabel(Picture1, QStringLiteral("lblPlan(7)"), 486, 120, QStringLiteral("Informations"),
                         ArialFont(11.25, true));
    lblAidePlan = MakeLabel(Picture1, QStringLiteral("lblAidePlan"), 520, 124,
                            QStringLiteral("(Déplacez-vous dans le plan en cliquant avec la souris)"), ArialFont(8.25),
                            QColor(0x40, 0x40, 0x40));
    lblAidePlan->hide();
    Bt_Valider = MakeImage(Picture1, QStringLiteral("Bt_Valider"), 785, 116, FaceValider, QSize(84, 24));
    Bt_Valider->setFaces(FaceValider, FaceValiderSurvol);
    Bt_Valider->hide();

    WB_Plan = new EmbeddedBrowser(Picture1);
    WB_Plan->setObjectName(QStringLiteral("WB_Plan"));
    WB_Plan->setGeometry(MainPaneRect);
    WB_Plan->hide();

    lblPlan0 = MakeLabel(Picture1, QStringLiteral("lblPlan(0)"), 23, 452, QStringLiteral("Vue 3D"),
                         ArialFont(11.25, true));
    lblAideSV = MakeLabel(Picture1, QStringLiteral("lblAideSV"), 76, 455,
                          QStringLiteral("(Déplacez-vous en 3D en cliquant avec la souris)"), ArialFont(8.25),
                          QColor(0x40, 0x40, 0x40));
    lblAideSV->hide();
    WB_SV = new EmbeddedBrowser(Picture1);
    WB_SV->setObjectName(QStringLiteral("WB_SV"));
    WB_SV->setGeometry(23, 472, 868, 254);
    WB_SV->hide();
}

// Pictures and pointers given at load, as the skin's image list numbers them.
void FrmMain::GiveSkinPictures()
{
    // Each button with its hover face; the panels give their own.
    const std::pair<ImageButton *, std::pair<int, int>> faces[] = {
        {btCredits, {FaceCredits, FaceCreditsSurvol}},    {btCompte, {FaceCompte, FaceCompteSurvol}},
        {btOptions, {FaceOptions, FaceOptionsSurvol}},    {btRechercher, {FaceRechercher, FaceRechercherSurvol}},
        {btQuitter, {FaceQuitter, FaceQuitterSurvol}},    {btReduire, {FaceReduire, FaceReduireSurvol}},
        {btApropos, {FaceApropos, FaceAproposSurvol}},    {btAccueil, {FaceAccueil, FaceAccueilSurvol}},
        {btMentions, {FaceMentions, FaceMentionsSurvol}}, {btPartager, {FacePartager, FacePartagerSurvol}},
        {btSignaler, {FaceSignaler, FaceSignalerSurvol}},
    };
    for (const auto &[button, face] : faces)
        button->setFaces(face.first, face.second);
    Img_Impr->setPicture(FaceImprimer);
    Img_Copie->setPicture(FaceCopie);
    Img_Envoyer->setPicture(FaceEnvoyer);

    const QCursor hand = HandCursor();
    for (QLabel *link : {lbl_AccederSite, lbl_OptionInscription})
        link->setCursor(hand);
    for (ImageButton *image : {btTexte, Img_Copie, Img_Impr, Img_Envoyer})
        image->setHandPointer(true);
}

// ---------------------------------------------------------------------------
// Start-up

void FrmMain::StartupMessage(const QString &title, const QString &body)
{
    AfficheMessage(title, body, this);
}

void FrmMain::AdopteInstance(std::unique_ptr<InstanceUnique> instance)
{
    m_instance = std::move(instance);
}

bool FrmMain::Form_Load(const QString &numeroTransmis)
{
    // One window per user; the program itself took the lock before building
    // this window (AdopteInstance).
    if (!m_instance)
        m_instance = std::make_unique<InstanceUnique>();
    if (!m_instance->Acquire()) {
        const QString lock = m_instance->path();
        m_instance.reset();
        DemarrageSecond(numeroTransmis, lock, this);
        return false;
    }
    // The lock is ours: a socket left beside it by a window that died is
    // replaced. Without the socket the window works, it only takes no numbers.
    if (!m_canal->Ouvrir(NomCanalInstance(m_instance->path())))
        qWarning("trivane: the socket for numbers from a second start could not be opened");
    TimerCreditRestant->start();

    // The splash paints while the rest loads.
    m_splash = new FrmSplash();
    m_splash->show();
    QCoreApplication::processEvents();

    // The skin is drawn once; its magenta corners are cut from the window.
    setMask(DecoupeRegion(MainSkinImage(1.0), SkinKeyColour));

    sFicOptions = Config().settingsFile;

    GiveSkinPictures();

    // The views are silent by construction.
    for (EmbeddedBrowser *view : {WB_Erreur, WB_Plan, WB_SV})
        view->Navigate(QStringLiteral("about:blank"));

    ManageView(VueAccueil);
    ManageView(VueResultatVide);

    // First launch: nothing works before the account is known, so ask for it.
    if (LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), sFicOptions).isEmpty()) {
        StartupMessage(QStringLiteral("Premier lancement de l'application"),
                       QStringLiteral("Vous venez de lancer pour la première fois Trivane.\r\n\r\n"
                                      "Afin de pouvoir utiliser ce service, veuillez tout d'abord saisir les données "
                                      "d'identification (Login et Mot de passe) de votre compte OlmeroPro."));
        ManageView(VueOptions);
        SelectIdent(true);
    }

    // Off line the window still opens, and says why nothing will answer.
    if (ConnexionActive()) {
        VerifVersion();
        CreditRestant();
        AfficheCredit();
        ChargeTextes();
    } else {
        StartupMessage(QStringLiteral("Problème de Connexion Internet"),
                       QStringLiteral("Il semble que votre ordinateur ne soit pas connecté à Internet. Veuillez "
                                      "vérifier votre connexion.\r\n\r\n"
                                      "Si vous êtes toutefois connecté à Internet et que ce message s'affiche, nous "
                                      "vous invitons à contacter notre support technique par email : ")
                           + SupportEmail());
    }

    bAncienProprio = false;
    bTraitement = false;

    if (m_splash)
        m_splash->hide();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    m_demarre = true;
    // Searched once the window is on screen and free.
    if (!numeroTransmis.trimmed().isEmpty())
        DemandeRecherche(numeroTransmis);
    return true;
}

// ---------------------------------------------------------------------------
// Fetches of the window's one client

QString FrmMain::OpenURL(const QString &address)
{
    // A request still in flight after the fetch is ours and gets cancelled;
    // but when the client was already busy (a timer tick inside another
    // fetch), ours was refused and the request in flight is someone else's.
    const bool busyBefore = Inet->StillExecuting();
    const QString body = Inet->OpenURL(address);
    if (!busyBefore && Inet->StillExecuting())
        Inet->Cancel();
    return body;
}

// ---------------------------------------------------------------------------
// Banner and version notice

void FrmMain::ChargeTextes()
{
    const QString body = OpenURL(ServicePage(QStringLiteral("textes.htm")));
    const BannerLines lines = ParseTextes(body);
    if (lines.line1)
        SetCaption(lblTopLigne1, *lines.line1);
    if (lines.line2)
        SetCaption(lblTopLigne2, *lines.line2);
    if (lines.line3)
        SetCaption(lblTopLigne3, *lines.line3);
}

void FrmMain::VerifVersion()
{
    // A failed fetch reads as an empty page, which names no version.
    const QString page = OpenURL(ServicePage(QStringLiteral("version.htm")));
    if (VersionIsNewer(page, VersionMajor(), VersionMinor(), VersionRevision()))
        AfficheMessage(VersionNoticeTitle(), VersionNoticeBody(page), this);
}

// ---------------------------------------------------------------------------
// Caption buttons and the busy flag

void FrmMain::btQuitter_Click()
{
    if (bTraitement)
        return;
    close();
}

void FrmMain::btReduire_Click()
{
    if (bTraitement)
        return;
    showMinimized();
}

void FrmMain::closeEvent(QCloseEvent *event)
{
    // Quitting is refused while a batch run works, whichever way it is asked.
    if (bTraitement) {
        event->ignore();
        return;
    }
    DestroyInputBalloon();
    ttAncienProprio.reset();
    event->accept();

    // Quitting ends the program at once, whatever waits: the request in
    // flight is cancelled (and any later one refused), the timers stop, and
    // the socket and the lock go, so that a new start finds the way clear
    // while the calls on the stack unwind.
    bFermeture = true;
    m_numeroEnAttente.reset();
    m_attenteNumero->stop();
    TimerPhone->stop();
    TimerCredit->stop();
    TimerCreditRestant->stop();
    m_canal->Fermer();
    Inet->Shutdown();
    if (m_instance)
        m_instance->Release();
    // (quit, not exit: outside the application's loop it does nothing, where
    // exit would leave every later event loop of the thread unable to run.)
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------
// Hover highlights and window drag

void FrmMain::ResetTopButtons()
{
    for (ImageButton *button : {btCompte, btCredits, btOptions, btRechercher, btQuitter, btReduire, btAccueil,
                                btApropos, btMentions, btPartager, btSignaler, Bt_Valider})
        button->leaveHover();
}

void FrmMain::Picture1_MouseMove()
{
    ResetTopButtons();
}

void FrmMain::Picture1_MouseDown()
{
    DestroyInputBalloon();
}

void FrmMain::WireHover()
{
    connect(Picture1, &PictureBox::MouseMove, this, &FrmMain::Picture1_MouseMove);
    new WindowDrag(
        Picture1, [this] { Picture1_MouseDown(); }, this);

    // Touching buttons of the top bar and the account area: the mouse passes
    // from one to the next without crossing the background, so each one
    // first takes the highlight away from the others.
    for (ImageButton *button :
         {btAccueil, btOptions, btMentions, btSignaler, btPartager, btApropos, btCompte, btCredits})
        connect(button, &ImageButton::mouseMoved, this, &FrmMain::ResetTopButtons);
}

// ---------------------------------------------------------------------------
// Commands

void FrmMain::WireCommands()
{
    connect(btQuitter, &ImageButton::clicked, this, &FrmMain::btQuitter_Click);
    connect(btReduire, &ImageButton::clicked, this, &FrmMain::btReduire_Click);
    connect(btAccueil, &ImageButton::clicked, this, &FrmMain::btAccueil_Click);
    connect(btApropos, &ImageButton::clicked, this, &FrmMain::btApropos_Click);
    connect(btMentions, &ImageButton::clicked, this, &FrmMain::btMentions_Click);
    connect(btPartager, &ImageButton::clicked, this, &FrmMain::btPartager_Click);
    connect(btSignaler, &ImageButton::clicked, this, &FrmMain::btSignaler_Click);
    connect(btCompte, &ImageButton::clicked, this, &FrmMain::btCompte_Click);
    connect(btCredits, &ImageButton::clicked, this, &FrmMain::btCredits_Click);
    connect(btOptions, &ImageButton::clicked, this, &FrmMain::btOptions_Click);
    connect(btTexte, &ImageButton::clicked, this, &FrmMain::btTexte_Click);
    connect(Bt_Valider, &ImageButton::clicked, this, &FrmMain::Bt_Valider_Click);
    WireSearch();

    connect(Img_Copie, &ImageButton::clicked, this, &FrmMain::Img_Copie_Click);
    connect(Img_Impr, &ImageButton::clicked, this, &FrmMain::Img_Impr_Click);
    connect(Img_Envoyer, &ImageButton::clicked, this, &FrmMain::Img_Envoyer_Click);
    connect(PIC_Traitement, &BatchPanel::stopAsked, this, &FrmMain::bt_StopperTraitement_Click);
    connect(PIC_Traitement, &BatchPanel::closeAsked, this, &FrmMain::bt_Trait_Fermer_Click);
    connect(PIC_Traitement, &BatchPanel::openResultAsked, this, &FrmMain::bt_AccederResultat_Click);

    connect(WB_Plan, &EmbeddedBrowser::DocumentComplete, this, &FrmMain::WB_Plan_DocumentComplete);
    connect(WB_Erreur, &EmbeddedBrowser::DocumentComplete, this, &FrmMain::WB_Erreur_DocumentComplete);
    connect(WB_SV, &EmbeddedBrowser::DownloadComplete, this, &FrmMain::WB_SV_DownloadComplete);
}

void FrmMain::btAccueil_Click()
{
    if (bTraitement)
        return;
    ManageView(VueAccueil);
    // Always the home pages, even when the home view kept the map of the last result.
    lblAidePlan->hide();
    lblAideSV->hide();
    SetCaption(lblPlan7, QStringLiteral("Informations"));
    SetCaption(lblPlan0, QStringLiteral("Informations"));
    WB_Plan->Navigate(ServicePage(QStringLiteral("accueil_gm.asp")));
    WB_SV->Navigate(ServicePage(QStringLiteral("accueil_sv.asp")));
}

void FrmMain::btApropos_Click()
{
    if (bTraitement)
        return;
    WB_Plan->Navigate(ServicePage(
        QStringLiteral("apropos.asp?v=%1.%2.%3").arg(VersionMajor()).arg(VersionMinor()).arg(VersionRevision())));
    ManageView(VueApropos);
}

void FrmMain::btMentions_Click()
{
    if (bTraitement)
        return;
    WB_Plan->Navigate(ServicePage(QStringLiteral("mentionslegales.asp")));
    ManageView(VueMentions);
}

void FrmMain::btPartager_Click()
{
    if (bTraitement)
        return;
    WB_Plan->Navigate(ServicePage(QStringLiteral("partager.asp")));
    ManageView(VuePartager);
}

void FrmMain::btSignaler_Click()
{
    if (bTraitement)
        return;
    WB_Plan->Navigate(ServicePage(QStringLiteral("signalerprobleme.asp")));
    ManageView(VueSignaler);
}

void FrmMain::btTexte_Click()
{
    // Tried again after every status request that lifted the confirmation,
    // or that answered for an account never asked about yet. A status still
    // unknown after one request (the service does not answer) ends it, and
    // a service whose answers keep changing cannot hold the button longer
    // than the bound.
    const QDeadlineTimer deadline(kBatchButtonBoundMs);
    bool askedUnknown = false;
    while (!bTraitement && !deadline.hasExpired()) {
        if (EtatCompte.isEmpty()) {
            if (askedUnknown)
                return;
            askedUnknown = true;
            CreditRestant();
            continue;
        }
        if (EtatCompte.value(0) == QLatin1String("CONFIRMATION;0")) {
            CreditRestant();
            if (EtatCompte.value(0) == QLatin1String("CONFIRMATION;0"))
                return;
            continue;
        }
        WB_Plan->Navigate(ServicePage(QStringLiteral("traitement_auto.asp")));
        ManageView(VueTraitementAuto);
        return;
    }
}

// ---------------------------------------------------------------------------
// Embedded pages

void FrmMain::WB_Plan_DocumentComplete(const QString &address)
{
    if (address.contains(Config().serviceUrl + QStringLiteral("allopass_ok.asp"))) {
        // A payment was accepted: the page carries the bought record (or a
        // whole list). A token or a record that cannot be read replaces nothing.
        const qsizetype datas = address.indexOf(QLatin1String("DATAS="));
        QString token;
        if (datas >= 0) {
            token = address.mid(datas + 6);
            const qsizetype amp = token.indexOf(QLatin1Char('&'));
            if (amp >= 0)
                token.truncate(amp);
        }
        QByteArray plainToken;
        const QStringList parts = !token.isEmpty() && DecrypteXorBytes(token.toLatin1(), &plainToken)
            ? FromCp1252(plainToken).split(QLatin1Char('_'))
            : QStringList();
        if (parts.size() >= 3) {
            // The page's HTML may come back later (from a web engine's script):
            // by then the view may hold another page.
            QPointer<EmbeddedBrowser> view = WB_Plan;
            WB_Plan->ReadHtml([this, view, address, parts](const QString &html) {
                    // Nothing when the page (or the window) went meanwhile.
                    if (html.isEmpty() || !view || view->LocationURL() != address)
                        return;
                    const qsizetype marker = html.indexOf(QLatin1String("<!--1036"));
                    const qsizetype close = marker < 0 ? -1 : html.indexOf(QLatin1String("//-->"), marker + 8);
                    QByteArray plain;
                    if (close < 0 || !DecrypteXorBytes(html.mid(marker + 8, close - marker - 8).toLatin1(), &plain))
                        return;
                    QString records = FromCp1252(plain);
                    if (parts.at(0) == QLatin1String("plus")) {
                        // One entry of the list, stored as list entries are: without its CR LF.
                        if (records.endsWith(QLatin1String("\r\n")))
                            records.chop(2);
                        bool ok = false;
                        const int k = parts.at(2).toInt(&ok) - 1;
                        if (!ok || k < 0 || k >= RecordCount(ResultList))
                            return;
                        ResultList[k] = records;
                        AfficheResultat(k);
                    } else {
                        ResultList = BuildResultList(records);
                        ResultIndex = 0;
                        AfficheResultat(-1);
                    }
                });
        }
    } else if (address.contains(QLatin1String("traitement_auto.asp"), Qt::CaseInsensitive)
               && address.contains(QLatin1String("OK=OK"), Qt::CaseInsensitive)) {
        WB_Plan->SetBodyScroll(QStringLiteral("no"));
        // "first=1" asks for every record of each reply, its absence for the first only.
        TraitementFichier(!address.contains(QLatin1String("first=1"), Qt::CaseInsensitive));
    } else if (address.contains(QLatin1String("envoyer_mail.asp"), Qt::CaseInsensitive)
               && (address.contains(QLatin1String("KO=KO"), Qt::CaseInsensitive)
                   || address.contains(QLatin1String("OK=OK"), Qt::CaseInsensitive))) {
        AfficheResultat(ResultIndex);
    }

    // Titles and scroll bars: an information page reached through a link
    // gets its title and close button; the home page, the sharing form and
    // the information pages keep their scroll bars.
    if (address.contains(QLatin1String("mentionslegales.asp"), Qt::CaseInsensitive)) {
        ManageView(VueMentions);
        return;
    }
    if (address.contains(QLatin1String("apropos.asp"), Qt::CaseInsensitive)) {
        ManageView(VueApropos);
        return;
    }
    if (address.contains(QLatin1String("signalerprobleme.asp"), Qt::CaseInsensitive)) {
        ManageView(VueSignaler);
        return;
    }
    if (address.contains(QLatin1String("accueil_gm.asp"), Qt::CaseInsensitive)
        || address.contains(QLatin1String("partager.asp"), Qt::CaseInsensitive))
        return;
    WB_Plan->SetBodyScroll(QStringLiteral("no"));
}

void FrmMain::WB_Erreur_DocumentComplete(const QString &address)
{
    WB_Erreur->SetBodyScroll(QStringLiteral("no"));
    // The markers are matched with their letter case here.
    if (address.contains(QLatin1String("err_proche.asp?")) && address.contains(QLatin1String("OK=OK"))) {
        RechercheNumero(true, true, -1);
        return;
    }
    if (address.contains(QLatin1String("commande.asp?")) && address.contains(QLatin1String("Show=Allopass"))) {
        WB_Plan->Navigate(QString(address).replace(QLatin1String("commande.asp?"), QLatin1String("allopass.asp?")));
        ManageView(VueAllopass);
        SetCaption(lblPlan7, QStringLiteral("Code Allopass"));
    }
}

void FrmMain::WB_SV_DownloadComplete(const QString &)
{
    WB_SV->SetBodyScroll(QStringLiteral("no"));
}

// ---------------------------------------------------------------------------
// Balloons

bool FrmMain::BalloonShown() const
{
    return ttPbSaisie && ttPbSaisie->Popup();
}

void FrmMain::DestroyInputBalloon()
{
    if (ttPbSaisie)
        ttPbSaisie->Destroy();
}

void FrmMain::ShowInputBalloon(QWidget *box, const QString &title)
{
    if (!ttPbSaisie)
        ttPbSaisie = std::make_unique<CBalloonToolTip>();
    ttPbSaisie->SetStyle(1);
    ttPbSaisie->SetIcon(0);
    ttPbSaisie->SetTitle(title);
    ttPbSaisie->SetTipText(QStringLiteral("Veuillez saisir cette information."));
    ttPbSaisie->SetPopupOnDemand(true);
    ttPbSaisie->CreateToolTip(box);
    ttPbSaisie->Show(box, 10, 18);
    Dit(title + QLatin1Char('\n') + ttPbSaisie->TipText());
}
