#pragma once
// The batch panel of frmMain: the window's side of the batch engine (the
// engine trivane-cli drives too). The handlers are members of FrmMain; this
// header holds the seams through which tools and tests answer the file
// dialog and follow the panel.
#include "batch/BatchEngine.h"

#include <QString>
#include <QStringList>

#include <functional>

class FrmMain;
class QProgressBar;
class QWidget;

// The source file dialog as the run asks for it.
struct FichierSourceDemande {
    QWidget *owner = nullptr;
    QString title;       // "Sélectionnez le fichier source"
    QStringList filters; // "Fichier TXT(*.txt)", then every file ("Tous (*)")
    int selectedFilter = 0;
};

// Returns the chosen path, or a null QString when the user cancels. The
// default shows a file dialog; a null chooser restores it. Returns the
// chooser it replaces, for a caller that puts it back.
using FichierSourceChooser = std::function<QString(const FichierSourceDemande &request)>;
FichierSourceChooser SetFichierSourceChooser(FichierSourceChooser chooser);

// The batch panel's controls follow the run ten times a second; the run's
// beginning and end (its buttons) show at once.
constexpr int kPanelRefreshMs = 100;

// Called after every change the run makes to the panel, with the state the
// run reports (tests click Stop, spend units, ... from here); the controls
// may show it up to kPanelRefreshMs later. Null: none. Returns the observer
// it replaces.
using BatchPanelObserver = std::function<void(FrmMain &window, const BatchPanelState &state)>;
BatchPanelObserver SetBatchPanelObserver(BatchPanelObserver observer);

// Shows 64-bit progress values on a bar that holds ints: as they are when
// they fit, else scaled to the bar's range.
void SetProgression(QProgressBar *bar, qint64 minimum, qint64 maximum, qint64 value);

// The result of the window's last run (NotStarted before any).
BatchRunResult DernierTraitement(FrmMain &window);
