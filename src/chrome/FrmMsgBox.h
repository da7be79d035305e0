#pragma once
// The program's own message box, frmMsgBox: a skinned, borderless box of
// 401 x 161 pixels with a title, a body and one button, shown modally over the
// main window while the rest of the program keeps running its events. Every
// message gets a freshly built box; closing it destroys it.
//
// AfficheMessage(title, body) is the one entry point. Tests and tools reach the
// boxes through the seam below: a hook called as soon as a box is on screen
// (it may read the box and close it), and a record of every message shown.
#include "SkinnedBox.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QLabel;
class ImageButton;

class FrmMsgBox : public SkinnedBox {
    Q_OBJECT

public:
    // `owner` is the window the box is centred over (and stays above); without
    // one, or while it is hidden, the box is centred on the screen.
    explicit FrmMsgBox(QWidget *owner = nullptr);
    ~FrmMsgBox() override;

    QString Titre() const;
    void SetTitre(const QString &title);
    // The body as given; "\r\n" pairs break lines (two make an empty line).
    QString Texte() const;
    void SetTexte(const QString &body);

    QLabel *lblTitre() const { return m_titre; }
    QLabel *lblTexte() const { return m_texte; }
    ImageButton *btQuitter() const { return m_quitter; }

    // Turns the box into a question: one button per caption in place of
    // "Fermer", each named "bt" + its caption's letters ("btReprendre").
    // Tab moves between them, Space or Enter presses the one with the focus,
    // Escape closes the box without a choice.
    void SetChoix(const QStringList &captions);
    QList<ImageButton *> Choix() const { return m_choix; }
    // The button pressed, from 0; -1 while none was (or the box was closed).
    int Choisi() const { return m_choisi; }

protected:
    void Shown() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_titre;
    QLabel *m_texte;
    ImageButton *m_quitter;
    QList<ImageButton *> m_choix;
    int m_choisi = -1;
};

// Shows `body` under `title` in a new message box and waits until the user
// closes it. Without an owner the box is centred over the main window
// ("frmMain") when it is on screen.
void AfficheMessage(const QString &title, const QString &body, QWidget *owner = nullptr);

// Asks a question in the same box, with one button per caption; returns the
// index of the button pressed, or -1 when the box was closed without one.
int AfficheChoix(const QString &title, const QString &body, const QStringList &captions, QWidget *owner = nullptr);

// ----- Seam -----

using MessageBoxHook = std::function<void(FrmMsgBox *box)>;

// Called with every box right after it is shown, before the wait starts. The
// hook may close the box at once (box->close()), or later from a timer; it
// must not delete it. An empty hook removes it.
void SetMessageBoxHook(MessageBoxHook onShown);

// Title and body of the messages shown, oldest first (the last 256).
QList<QPair<QString, QString>> RecentMessages();
void ClearRecentMessages();

// Installs a hook for its lifetime (closing every box at once unless told
// otherwise) and starts a fresh record of messages; the previous hook comes
// back when it goes.
class MessageBoxSeam
{
public:
    explicit MessageBoxSeam(MessageBoxHook onShown = &MessageBoxSeam::CloseAtOnce);
    ~MessageBoxSeam();
    MessageBoxSeam(const MessageBoxSeam &) = delete;
    MessageBoxSeam &operator=(const MessageBoxSeam &) = delete;

    QList<QPair<QString, QString>> Messages() const { return RecentMessages(); }
    QStringList Titles() const;

    static void CloseAtOnce(FrmMsgBox *box);

private:
    MessageBoxHook m_previous;
};
