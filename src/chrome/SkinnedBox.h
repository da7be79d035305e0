#pragma once
// What the program's own boxes share (the message box, the proxy login):
// the brushed-metal skin of 401 x 161 pixels cut to its outline, centred over
// the main window, shown modally while the rest of the program keeps running
// its events, and buttons that keep their hover face until the pointer
// crosses the box.
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

class ImageButton;

class SkinnedBox : public QWidget {
    Q_OBJECT

public:
    // Shows the box modally and returns once it is closed.
    void Exec();
    bool IsClosed() const { return m_closed; }

signals:
    void closed();

protected:
    // `owner` is the window the box is centred over (and stays above); without
    // one, or while it is hidden, the box is centred on its screen.
    SkinnedBox(QWidget *owner, const QString &name, const QString &title);

    // The box is on screen, its modal wait not begun: its focus and the
    // tests' hook. The box may be closed, even deleted, on return.
    virtual void Shown() = 0;

    // A button of the box with its two faces. A choice button draws its
    // caption on the skin's button; it is focusable and pressed with Space,
    // Return or Enter.
    void AddButton(ImageButton *button);
    ImageButton *ChoiceButton(const QString &caption, const QString &name, int x);

    // Arial (Liberation Sans) at a size in pixels.
    static QFont BoxFont(int px, bool bold);

    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Centre();

    QWidget *m_owner;
    QList<QPointer<ImageButton>> m_buttons; // a question's buttons may be replaced
    bool m_closed = false;
};

// The main window ("frmMain") when it is on screen, else null.
QWidget *MainWindowOnScreen();
