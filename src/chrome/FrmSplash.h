#pragma once
// The splash window frmSplash shown while the program starts: borderless, cut
// to its skin, centred on the screen, listed in the task bar with the
// program's icon under the title "Démarrage de Trivane". It takes no input;
// the start-up hides it when the main window is ready.
#include <QWidget>

class FrmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit FrmSplash(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
};
