#pragma once
// The running window's door for numbers: a local socket next to the instance
// lock, open to the same user only. A second start of the window with a
// number hands it through here and ends at once; the running window searches
// it.
//
// One exchange per connection: the client sends the line
// "NUMERO <grouped number>\n" (kCanalLigneMax bytes at most, newline
// included) within kCanalDelaiMs of connecting; the window answers "OK\n" and
// closes. Everything else is dropped without an answer: a peer of another
// user, no whole line in time, a longer line, a line of another form, a text
// that is not a valid number. Nothing received is ever used but as a number.
//
// The lock and the socket live in a folder that only the user can enter: the
// session's runtime folder, else one of our own under the user's cache or
// state folder. Never in a shared temporary folder, where another user could
// take the name first and keep the window from ever starting.
#include "platform/InstanceChannel.h"

#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

constexpr int kCanalLigneMax = 256;
constexpr int kCanalDelaiMs = 2000;
// Connections read at the same time; a newer one takes the place of the one
// that has waited longest, so that connections saying nothing never keep a
// number out.
constexpr int kCanalConnexionsMax = 8;
// How long a second start keeps trying to hand its number over while the
// running window's door is busy or not open yet.
constexpr int kCanalEssaisMs = 5000;

class CanalInstance : public QObject {
    Q_OBJECT
public:
    explicit CanalInstance(QObject *parent = nullptr);
    ~CanalInstance() override;

    // Listens at name, first removing a socket a dead window left there: the
    // caller holds the instance lock, so no live window owns it. False when
    // the socket cannot be made (the window then simply takes no numbers).
    bool Ouvrir(const QString &name);
    // Stops listening and drops the connections being read.
    void Fermer();
    bool Ouvert() const;

signals:
    // A valid number, in grouped form, from a client of the same user.
    void numeroRecu(const QString &numero);

private:
    void Accepter();
    void Lire(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    // The connections being read, oldest first.
    QList<QLocalSocket *> m_lectures;
};

// Hands numero (a valid number; grouped form) to the window listening at
// name. True once the window acknowledged it; false when nobody listens,
// the listener is another user's, or no answer came within timeoutMs. The
// wait turns the event loop, so a window of the same process can answer.
// One attempt: TransmetNumeroInstance tries again.
bool EnvoyerNumero(const QString &name, const QString &numero, int timeoutMs = 1000);
