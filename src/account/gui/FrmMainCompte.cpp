// The account side of frmMain: the status request and the units display, the
// options panel, and the links to the account's pages on the site.
#include "shell/gui/FrmMain.h"

#include "account/EtatCompte.h"
#include "account/Options.h"
#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"
#include "http/InetControl.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/Config.h"
#include "shell/Internet.h"
#include "shell/desktop/OuvrirLien.h"
#include "shell/gui/FormControls.h"
#include "shell/gui/PictureBox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// This is the same line EtatCompteFromReply can give for a status reply. CreditRestant also stores
// it when no request can be made, and Bt_Valider_Click compares the first line of EtatCompte with
// it, so the text must match exactly. BatchUnits looks for the same line.
const QString kCompteInconnu = QStringLiteral("COMPTE;0");

// The rectangle is relative to the parent. Radio buttons that share a parent exclude each other,
// so both options must be made with the same parent for SelectIdent to work.
QRadioButton *MakeOption(QWidget *parent, const QString &name, const QRect &rect, const QString &text)
{
    auto *option = new QRadioButton(text, parent);
    option->setObjectName(name);
    option->setGeometry(rect);
    option->setFont(ArialFont(9, true));
    QPalette pal = option->palette();
    // Black on white is set explicitly, because the panel behind is always white. With the desktop
    // palette, a dark theme would put light text on that background.
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Window, Qt::white);
    option->setPalette(pal);
    return option;
}

QLineEdit *MakeBox(QWidget *parent, const QString &name, const QRect &rect, const QString &accessibleName)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(rect);
    box->setFont(ArialFont(8.25));
    box->setAccessibleName(accessibleName);
    return box;
}

// Enter in the login boxes validates, whatever modifier keys are held.
class EnterValidates : public QObject {
public:
    EnterValidates(QObject *parent, std::function<void()> validate) : QObject(parent), m_validate(std::move(validate))
    {
    }

protected:
    // Only key presses are examined, which is also what makes the cast to QKeyEvent valid. key()
    // leaves the modifiers out, so Shift+Enter matches as well. Key_Enter is the keypad's key.
    // Returning true consumes the key, so the box itself does not handle it; everything else
    // passes through untouched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_validate();
        return true;
    }

private:
    std::function<void()> m_validate;
};

} // namespace

// ---------------------------------------------------------------------------
// The options panel

void FrmMain::BuildOptionsPanel()
{
    // The controls below are children of this panel: their coordinates are relative to it, and it
    // deletes them with itself. The panel is 386 by 282, and the last row (the spin box, 255 + 19
    // = 274) ends 8 pixels above the bottom edge. The panel stays hidden until btOptions_Click
    // fills it and asks for its view.
    frmOptions = new PictureBox(Picture1, QStringLiteral("frmOptions"));
    frmOptions->setGeometry(492, 146, 386, 282);
    frmOptions->setBackground(Qt::white);
    frmOptions->hide();
    QWidget *p = frmOptions;

    Label9 = MakeLabel(p, QStringLiteral("Label9"), 4, 10, QStringLiteral("Mode d'identification du compte"),
                       ArialFont(12, true), BgrColour(SkinOrange));
    Ident_Login = MakeOption(p, QStringLiteral("Ident_Login"), QRect(16, 39, 169, 17),
                             QStringLiteral("Par Login et mot de passe"));
    Ident_Login->setChecked(true);
    Label7 = MakeLabel(p, QStringLiteral("Label7"), 33, 59, QStringLiteral("Votre login :"), ArialFont(8.25));
    Login = MakeBox(p, QStringLiteral("Login"), QRect(93, 56, 89, 19), QStringLiteral("Votre login"));
    Label6 = MakeLabel(p, QStringLiteral("Label6"), 186, 59, QStringLiteral("Votre mot de passe :"), ArialFont(8.25));
    MDP = MakeBox(p, QStringLiteral("MDP"), QRect(289, 56, 89, 19), QStringLiteral("Votre mot de passe"));
    MDP->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*", shown for each typed character. It only has an effect
    // together with the Password echo mode set above.
    MDP->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    Label7->setBuddy(Login);
    Label6->setBuddy(MDP);
    Label10 = MakeBoxLabel(
        p, QStringLiteral("Label10"), QRect(33, 79, 349, 42),
        QStringLiteral("Mode d’identification le plus courant. Il vous suffit de préciser votre "
                       "login et mot de passe pour pouvoir utiliser votre compte Olmero Pro à partir "
                       "de n’importe quel poste, n’importe où dans le monde."),
        ArialFont(8.25), Qt::black, true);
    Ident_IP = MakeOption(p, QStringLiteral("Ident_IP"), QRect(16, 132, 129, 17), QStringLiteral("Par Adresse IP"));
    Label5 = MakeBoxLabel(p, QStringLiteral("Label5"), QRect(33, 148, 349, 72),
                          QStringLiteral("Vous devez disposer d’une IP fixe pour pouvoir utiliser ce mode "
                                         "d’identification. Celui-ci permet de sécuriser l’utilisation de votre compte "
                                         "Olmero Pro qui ne peut être sollicité qu’à partir du lieu disposant de l’IP "
                                         "fixe. Il est nécessaire au préalable de préciser cette IP dans votre espace "
                                         "“Mon Compte”."),
                          ArialFont(8.25), Qt::black, true);
    Label11 = MakeLabel(p, QStringLiteral("Label11"), 33, 234, QStringLiteral("Vous n'êtes pas encore inscrit :"),
                        ArialFont(8.25));
    auto *inscription = MakeLinkLabel(p, QStringLiteral("lbl_OptionInscription"), 190, 234,
                                      QStringLiteral("Cliquez ici"), ArialFont(8.25, true, true), QColor(64, 64, 64));
    inscription->setAccessibleName(QStringLiteral("Cliquez ici pour vous inscrire"));
    connect(inscription, &ClickLabel::clicked, this, &FrmMain::lbl_OptionInscription_Click);
    lbl_OptionInscription = inscription;

    lbl_Simultanees = MakeLabel(p, QStringLiteral("lbl_Simultanees"), 33, 258,
                                QStringLiteral("Recherches simultanées (traitement d'un fichier) :"), ArialFont(8.25));
    Simultanees = new QSpinBox(p);
    Simultanees->setObjectName(QStringLiteral("Simultanees"));
    // These are the bounds ReadLookupsInFlight and WriteLookupsInFlight apply, so the box can show
    // whatever they return: a stored 100 appears as 64, a stored 0 as 1, and text that is not a
    // number as the default 4.
    Simultanees->setRange(kMinLookupsInFlight, kMaxLookupsInFlight);
    Simultanees->setValue(kDefaultLookupsInFlight);
    Simultanees->setGeometry(289, 255, 50, 19);
    Simultanees->setFont(ArialFont(8.25));
    Simultanees->setAccessibleName(QStringLiteral("Recherches simultanées"));
    // The "1 à 64" in this text is written out by hand and must be changed along with
    // kMinLookupsInFlight and kMaxLookupsInFlight.
    Simultanees->setToolTip(QStringLiteral("Nombre de numéros recherchés en même temps pendant le traitement d'un "
                                           "fichier (de 1 à 64)"));
    lbl_Simultanees->setBuddy(Simultanees);

    // clicked is emitted for a user's action but not by setChecked, so SelectIdent can check the
    // buttons itself without being called again.
    connect(Ident_Login, &QRadioButton::clicked, this, [this] { SelectIdent(true); });
    connect(Ident_IP, &QRadioButton::clicked, this, [this] { SelectIdent(false); });
    // One filter serves the three boxes and belongs to the window. It calls the button's own
    // handler, so Enter obeys the same bTraitement test and the same close or validate choice as a
    // click.
    auto *enter = new EnterValidates(this, [this] { Bt_Valider_Click(); });
    Login->installEventFilter(enter);
    MDP->installEventFilter(enter);
    Simultanees->installEventFilter(enter);
}

// Checking one option unchecks the other through their shared parent. The boxes are only disabled
// in IP mode, not emptied, so a typed login comes back when the user returns to the login option.
void FrmMain::SelectIdent(bool byLogin)
{
    (byLogin ? Ident_Login : Ident_IP)->setChecked(true);
    Login->setEnabled(byLogin);
    MDP->setEnabled(byLogin);
}

void FrmMain::btOptions_Click()
{
    if (bTraitement)
        return;
    const Identification id = ReadIdentification(sFicOptions);
    // Only "1" selects IP. Mode "2" and the empty mode of a file never set both select the login
    // option, which leaves the boxes enabled for a first entry.
    SelectIdent(id.mode != QLatin1String("1"));
    Login->setText(id.login);
    MDP->setText(id.password);
    // All fields are reloaded from the settings file at each opening, so text typed earlier but
    // never validated is dropped.
    Simultanees->setValue(ReadLookupsInFlight(sFicOptions));
    ManageView(VueOptions);
}

void FrmMain::Bt_Valider_Click()
{
    if (bTraitement)
        return;
    DestroyInputBalloon();

    // Close face: back to the home view and the record shown before.
    if (!m_btValiderValide) {
        ManageView(VueAccueil);
        AfficheResultat(ResultIndex);
        return;
    }

    // In IP mode the validation cannot fail, and it empties the stored login and password. In
    // login mode a value made only of spaces counts as empty. On either error nothing has been
    // written, and the balloon points at the box concerned.
    const bool ipMode = Ident_IP->isChecked();
    const OptionsError error = ValidateAndWriteOptions(sFicOptions, ipMode, Login->text(), MDP->text());
    if (error == OptionsError::LoginEmpty) {
        ShowInputBalloon(Login, OptionsErrorTitle(error));
        return;
    }
    if (error == OptionsError::PasswordEmpty) {
        ShowInputBalloon(MDP, OptionsErrorTitle(error));
        return;
    }
    // The file received the login in capitals; the box is brought in line with it.
    if (!ipMode)
        Login->setText(Login->text().toUpper());
    // This comes after the error returns, so a refused login or password leaves the stored count
    // unchanged too.
    WriteLookupsInFlight(sFicOptions, Simultanees->value());

    // CreditRestant reads the identification back from the settings file, not from the boxes, so
    // it must follow the write. It leaves its result in EtatCompte, which the next test reads.
    CreditRestant();
    if (EtatCompte.value(0) != kCompteInconnu) {
        ManageView(VueAccueil);
        // The home view kept the map of the result on screen: the result
        // column keeps that result too, whichever panel shows it. (Showing
        // the restricted panel here would bring back whatever record it last
        // held, a full record's or a list's neighbour.)
        if (lblPlan7->text() != QLatin1String("Plan")) {
            ManageView(VueResultatVide);
        } else {
            // Opening the panel hid the page area's page and title; what
            // stands there now over that result is an unknown account's,
            // tried earlier in this open panel, and it goes with its error.
            WB_Erreur->hide();
            pWB_Erreur->hide();
            lbl_ResultatMsg->hide();
        }
        // When TimerCredit is already running, CreditRestant replaces EtatCompte without touching
        // the labels. This call shows the new account's status without waiting.
        AfficheCredit();
        return;
    }
    // The account is unknown, but the settings have already been written and stay so. No view is
    // changed here, so the user can correct the login and validate again.
    WB_Erreur->Navigate(ServicePage(QStringLiteral("err_compte_inexistant.asp?num=")));
    WB_Erreur->show();
    pWB_Erreur->show();
    SetCaption(lbl_ResultatMsg, QStringLiteral("Compte inexistant"));
    lbl_ResultatMsg->show();
    NommePages();
    Dit(lbl_ResultatMsg->text());
}

// ---------------------------------------------------------------------------
// Account status and units

void FrmMain::CreditRestant()
{
    const Identification id = ReadIdentification(sFicOptions);
    // An empty address means that no identification mode was ever stored. No request is sent, and
    // the account is treated as unknown.
    const QString address = VerifUserAddress(Config().serviceUrl, id.mode, id.login);
    if (address.isEmpty()) {
        EtatCompte = QStringList{kCompteInconnu};
        return;
    }
    Txt_URL->setText(address);
    const QString reply = OpenURL(Txt_URL->text());

    // The page is looked up at each call, because the ManageView below may change what WB_Plan
    // shows between two calls.
    const auto confirmationShown = [this] {
        return WB_Plan->LocationURL().contains(QLatin1String("confirmation.asp"), Qt::CaseInsensitive);
    };
    // The confirmation page leaves as soon as the account no longer needs it.
    if (confirmationShown() && reply != QLatin1String("CONFIRMATION\r\n"))
        ManageView(VueAccueil);

    // Only a Units reply goes on to the display code after the switch. The other kinds store their
    // status line and return, without starting the timer or refreshing the labels.
    switch (ClassifyStatusReply(reply)) {
    case StatusReplyKind::Compte:
    case StatusReplyKind::Unusable: EtatCompte = EtatCompteFromReply(reply); return;
    case StatusReplyKind::Confirmation:
        if (!confirmationShown())
            WB_Plan->Navigate(ConfirmationAddress(Config().serviceUrl, id.login));
        // The view is requested at every confirmation reply, but the page is loaded only when it
        // is not already there, so repeated status requests do not reload it under the user.
        ManageView(VueValidationCompte);
        EtatCompte = EtatCompteFromReply(reply);
        return;
    case StatusReplyKind::Units: break;
    }
    // The list is replaced even while the rotation runs, and IndexCredit is not reset. The first
    // labels are drawn before the timer starts, so they do not wait for its first interval.
    EtatCompte = EtatCompteFromReply(reply);
    if (!TimerCredit->isActive()) {
        AfficheCredit();
        TimerCredit->start();
    }
}

void FrmMain::AfficheCredit()
{
    // The leading :: is required: inside the member, the plain name would find the member itself
    // and not the function of EtatCompte.h. IndexCredit is passed by reference and advanced, so
    // each call moves the display one step and is not a mere repaint.
    const CreditLabels labels = ::AfficheCredit(EtatCompte, IndexCredit);
    SetCaption(sCredit, labels.credit);
    SetCaption(sCreditNb, labels.units);
    SetCaption(sFinAbo, labels.finAbo);
    sFinAbo->setVisible(labels.finAboVisible);
}

// ---------------------------------------------------------------------------
// The account's pages on the site

namespace {

// The identification comes from the settings file at the time of the click, so text still
// unvalidated in the options panel is not used. With no stored login there is no account to open,
// and the registration page is opened in place of the requested one.
void OpenAccountPage(const QString &settingsFile, const QString &page)
{
    const Identification id = ReadIdentification(settingsFile);
    if (id.login.isEmpty()) {
        OuvrirLien(Config().siteUrl + QStringLiteral("pro/inscription.asp"));
        return;
    }
    OuvrirLien(Config().siteUrl + page + QStringLiteral("?login=") + EncodeURL(id.login) + QStringLiteral("&mdp=")
               + EncodeURL(id.password));
}

} // namespace

void FrmMain::btCompte_Click()
{
    if (bTraitement)
        return;
    OpenAccountPage(sFicOptions, QStringLiteral("pro/espacepro.asp"));
}

void FrmMain::btCredits_Click()
{
    if (bTraitement)
        return;
    OpenAccountPage(sFicOptions, QStringLiteral("pro/commande.asp"));
}

// Unlike the two account buttons, this link goes to the registration page whatever login is
// stored.
void FrmMain::lbl_OptionInscription_Click()
{
    if (bTraitement)
        return;
    OuvrirLien(Config().siteUrl + QStringLiteral("pro/inscription.asp"));
}

void FrmMain::lbl_AccederSite_Click()
{
    if (bTraitement)
        return;
    OuvrirLien(Config().siteUrl);
}
