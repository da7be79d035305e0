/*
 * Builds the batch panel once, at fixed positions, and then redraws it from one state at a time.
 * showState() keeps the state it is given, copies its texts into the labels, lets showErrorRow()
 * arrange the count lines, moves the bar through SetProgression() and shows or hides the buttons.
 * Nothing is counted or decided here: the figures arrive ready as text, and a click only leaves as
 * a signal for others to act on.
 */
#include "BatchPanel.h"

#include "FrmMainTraitement.h"

#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"
#include "shell/gui/FormControls.h"

#include <QLabel>
#include <QProgressBar>

#include <climits>

BatchPanel::BatchPanel(QWidget *parent) : PictureBox(parent, QStringLiteral("PIC_Traitement"))
{
    setGeometry(522, 143, 325, 269);
    setBackground(Qt::white);
    setTracking(true);
    hide();
    setAccessibleName(QStringLiteral("Traitement automatique de fichier"));

    MakeBoxLabel(this, QStringLiteral("Label35"), QRect(4, 8, 318, 19),
                 QStringLiteral("Traitement automatique de fichier"), ArialFont(12, true), BgrColour(SkinOrange), false,
                 Qt::AlignHCenter | Qt::AlignTop);
    MakeLabel(this, QStringLiteral("Label42"), 15, 40, QStringLiteral("Fichier source : "), ArialFont(9));
    m_fichier = MakeBoxLabel(this, QStringLiteral("lbl_Trait_Fichier"), QRect(101, 40, 209, 15), QString(),
                             ArialFont(9, true));
    MakeLabel(this, QStringLiteral("Label39"), 15, 57, QStringLiteral("Fichier traité : "), ArialFont(9));
    m_resultat = MakeBoxLabel(this, QStringLiteral("lbl_Trait_Resultat"), QRect(101, 57, 209, 15), QString(),
                              ArialFont(9, true));
    m_barre = new QProgressBar(this);
    m_barre->setObjectName(QStringLiteral("pbTraitement"));
    m_barre->setAccessibleName(QStringLiteral("Progression du traitement"));
    m_barre->setGeometry(10, 74, 305, 17);
    m_barre->setTextVisible(false);
    // The platform style paints its own accent colour; the skin wants its orange.
    m_barre->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid rgb(190,190,190); border-radius: 2px; background: white; }"
                       "QProgressBar::chunk { background: rgb(232,119,22); }"));
    m_barre->setRange(0, 100);
    m_barre->setValue(0);
    m_etat = MakeBoxLabel(this, QStringLiteral("lbl_Trait_Etat"), QRect(10, 91, 305, 14),
                          QStringLiteral("(Analyse du fichier en cours)"), ArialFont(8.25), Qt::black, false,
                          Qt::AlignHCenter | Qt::AlignTop);

    // count is the address of the panel's own label pointer, so the loop below can create each
    // label and store it in its member.
    struct Row {
        const char *caption;
        const char *captionName;
        const char *countName;
        int x, y;
        QLabel **count;
    };
    // The last two rows share y 210: the error row starts hidden, and showErrorRow() spreads the
    // lines before it appears. The captions hold accents and are read as UTF-8, the object names
    // are plain ASCII.
    const Row rows[] = {
        {"- Numéros valides à traiter :", "Label41", "lbl_Trait_ATraiter", 32, 115, &m_aTraiter},
        {"- Numéros invalides (non traités) :", "Label37", "lbl_Trait_Invalide", 32, 131, &m_invalide},
        {"- Numéros traités :", "Label3", "lbl_Trait_Traite", 32, 147, &m_traite},
        {"- Requêtes abouties :", "Label4", "lbl_Trait_Ok", 52, 163, &m_ok},
        {"- Abonnés identifiés :", "Label38", "lbl_Trait_Trouve", 52, 178, &m_trouve},
        {"- Requêtes non abouties :", "Label13", "lbl_Trait_Ko", 52, 194, &m_ko},
        {"- Numéros restants à traiter :", "Label31", "lbl_Trait_Reste", 32, 210, &m_reste},
        {"- Requêtes en erreur :", "Label_Trait_Erreur", "lbl_Trait_Erreur", 52, 210, &m_erreur},
    };
    for (const Row &row : rows) {
        QLabel *caption = MakeLabel(this, QString::fromLatin1(row.captionName), row.x, row.y,
                                    QString::fromUtf8(row.caption), ArialFont(9));
        *row.count = MakeBoxLabel(this, QString::fromLatin1(row.countName), QRect(222, row.y, 73, 19),
                                  QStringLiteral("0"), ArialFont(9, true), Qt::black, false,
                                  Qt::AlignRight | Qt::AlignTop);
        // The error row's caption is kept as well, because it is hidden and shown together with
        // its count.
        if (row.count == &m_erreur)
            m_erreurLib = caption;
    }
    m_erreurLib->hide();
    m_erreur->hide();

    // The first two buttons overlap: one spans x 10 to 150, the other 91 to 231, where the third
    // begins. A state that shows both of them would draw one over the other.
    m_acceder = MakeImage(this, QStringLiteral("bt_AccederResultat"), 10, 235, FaceAccederResultat, QSize(140, 24));
    m_stopper = MakeImage(this, QStringLiteral("bt_StopperTraitement"), 91, 235, FaceStopperTraitement, QSize(140, 24));
    m_fermer = MakeImage(this, QStringLiteral("bt_Trait_Fermer"), 231, 235, FaceTraitFermer, QSize(84, 24));
    m_acceder->setFaces(FaceAccederResultat, FaceAccederResultatSurvol);
    m_stopper->setFaces(FaceStopperTraitement, FaceStopperTraitementSurvol);
    m_fermer->setFaces(FaceTraitFermer, FaceTraitFermerSurvol);
    m_fermer->setShortcutText(QStringLiteral("Échap"));
    for (ImageButton *button : {m_acceder, m_stopper, m_fermer}) {
        button->setFocusable(true);
        // The skin's rule: a button keeps its hover face until the pointer
        // crosses the panel.
        connect(this, &PictureBox::MouseMove, button, &ImageButton::leaveHover);
    }
    connect(m_acceder, &ImageButton::clicked, this, &BatchPanel::openResultAsked);
    connect(m_stopper, &ImageButton::clicked, this, &BatchPanel::stopAsked);
    connect(m_fermer, &ImageButton::clicked, this, &BatchPanel::closeAsked);
}

void BatchPanel::showState(const BatchPanelState &s)
{
    // The whole state is kept, not just what the labels show: bt_AccederResultat_Click() takes the
    // folder to open from its fichierTip.
    m_state = s;
    // A label whose text has not moved is left alone, since a caption set again would cost a
    // repaint for nothing.
    const auto show = [](QLabel *label, const QString &text) {
        if (label->text() != text)
            SetCaption(label, text);
    };
    show(m_fichier, s.fichier);
    m_fichier->setToolTip(s.fichierTip);
    show(m_resultat, s.resultat);
    m_resultat->setToolTip(s.resultatTip);
    show(m_etat, s.etat);
    show(m_aTraiter, s.aTraiter);
    show(m_invalide, s.invalide);
    show(m_traite, s.traite);
    show(m_ok, s.ok);
    show(m_trouve, s.trouve);
    show(m_ko, s.ko);
    show(m_reste, s.reste);
    show(m_erreur, s.erreurs);
    // Called once m_erreur has its new text, so the row does not appear with an old count.
    showErrorRow(s.erreursVisible());
    // The bar repaints at once when its value moves, a recomposition of
    // the window of its own: held, it is drawn with the labels.
    m_barre->setUpdatesEnabled(false);
    SetProgression(m_barre, s.progressMinimum, s.progressMaximum, s.progressValue);
    m_barre->setUpdatesEnabled(true);
    m_stopper->setVisible(s.stopVisible);
    m_fermer->setVisible(s.closeVisible);
    m_acceder->setVisible(s.accederVisible);
}

// The count of numbers in error takes a line under "Requêtes non
// abouties" only while there are some: the lines below it close up so
// that the last one still clears the buttons.
void BatchPanel::showErrorRow(bool visible)
{
    // showState() comes here at every update; when both labels are already as asked, no line is
    // moved.
    if (m_erreur->isVisible() == visible && m_erreurLib->isVisible() == visible)
        return;
    struct Line {
        QLabel *caption, *count;
        int normal, packed;
    };
    // The captions without a member are found by the names the constructor gave them, so a name
    // changed there must change here too. Packed, the five lines stand 14 pixels apart, from 161
    // to 217; without the error row the other four return to the constructor's positions, with
    // m_reste back at 210.
    const Line lines[] = {
        {findChild<QLabel *>(QStringLiteral("Label4")), m_ok, 163, 161},
        {findChild<QLabel *>(QStringLiteral("Label38")), m_trouve, 178, 175},
        {findChild<QLabel *>(QStringLiteral("Label13")), m_ko, 194, 189},
        {m_erreurLib, m_erreur, 210, 203},
        {findChild<QLabel *>(QStringLiteral("Label31")), m_reste, 210, 217},
    };
    for (const Line &line : lines) {
        const int y = visible ? line.packed : line.normal;
        // A caption that is not found is skipped, and its count still moves.
        if (line.caption)
            line.caption->move(line.caption->x(), y);
        line.count->move(line.count->x(), y);
    }
    m_erreurLib->setVisible(visible);
    m_erreur->setVisible(visible);
}

QList<QWidget *> BatchPanel::commands() const
{
    return {m_acceder, m_stopper, m_fermer};
}

// isVisible() is also false while the panel itself, or a parent of it, is hidden.
bool BatchPanel::closeShown() const
{
    return m_fermer->isVisible();
}

void SetProgression(QProgressBar *bar, qint64 minimum, qint64 maximum, qint64 value)
{
    if (!bar)
        return;
    // qBound() needs its lower limit not above its upper one, so a maximum below the minimum is
    // raised to it first. The value is then held inside: with limits 0 and 10, 12 shows as 10.
    maximum = qMax(maximum, minimum);
    value = qBound(minimum, value, maximum);
    // The value lies between the two limits by now, so checking them is enough for all three casts
    // to int.
    if (minimum >= INT_MIN && maximum <= INT_MAX) {
        // The range goes first: QProgressBar ignores a value outside the range it has at that
        // moment.
        bar->setRange(int(minimum), int(maximum));
        bar->setValue(int(value));
        return;
    }
    // A file of more lines than an int counts: the bar shows the proportion.
    constexpr int kScale = 1 << 30;
    // Converted before subtracting, so that limits far apart cannot overflow a qint64.
    const long double span = static_cast<long double>(maximum) - static_cast<long double>(minimum);
    const long double done = static_cast<long double>(value) - static_cast<long double>(minimum);
    bar->setRange(0, kScale);
    // With limits 0 and 3,000,000,000, a value of 750,000,000 gives 0.25, hence 268,435,456 out of
    // 1,073,741,824: a quarter of the bar. The full scale, 2 to the power 30, still fits in an
    // int.
    bar->setValue(int(done / span * kScale));
}
