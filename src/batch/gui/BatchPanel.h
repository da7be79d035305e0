#pragma once
// The batch panel PIC_Traitement: the source and result files, the progress
// bar, the counts and the three buttons of a run. It shows the
// BatchPanelState the batch engine reports and says which button was pressed.
#include "batch/BatchEngine.h"
#include "shell/gui/PictureBox.h"

class ImageButton;
class QLabel;
class QProgressBar;

class BatchPanel final : public PictureBox {
    Q_OBJECT
public:
    explicit BatchPanel(QWidget *parent);

    void showState(const BatchPanelState &state);
    // What the panel shows (the state last given).
    const BatchPanelState &state() const { return m_state; }

    // The buttons in reading order, for the window's Tab order and focus.
    QList<QWidget *> commands() const;
    // The close button, when it is shown.
    bool closeShown() const;

signals:
    void openResultAsked(); // bt_AccederResultat
    void stopAsked();       // bt_StopperTraitement
    void closeAsked();      // bt_Trait_Fermer

private:
    void showErrorRow(bool visible);

    BatchPanelState m_state;
    QLabel *m_fichier = nullptr, *m_resultat = nullptr, *m_etat = nullptr;
    QProgressBar *m_barre = nullptr;
    QLabel *m_aTraiter = nullptr, *m_invalide = nullptr, *m_traite = nullptr, *m_ok = nullptr, *m_trouve = nullptr,
           *m_ko = nullptr, *m_reste = nullptr, *m_erreur = nullptr;
    QLabel *m_erreurLib = nullptr;
    ImageButton *m_acceder = nullptr, *m_stopper = nullptr, *m_fermer = nullptr;
};
