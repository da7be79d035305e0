#pragma once
// The program's own box that asks for the login of a company proxy: the
// message box's skin, a login and a password, "Valider" and "Annuler". Shown
// modally over the main window while the rest of the program keeps running
// its events; every question gets a freshly built box.
//
// Tests reach the boxes through a hook called as soon as a box is on screen:
// it may fill the two fields and press a button, or close the box.
#include "SkinnedBox.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class ImageButton;

struct ProxyLoginAnswer {
    QString user;
    QString password;
};

class FrmProxyLogin : public SkinnedBox {
    Q_OBJECT

public:
    explicit FrmProxyLogin(const QString &proxyName, QWidget *owner = nullptr);
    ~FrmProxyLogin() override;

    QLabel *lblTitre() const { return m_titre; }
    QLabel *lblTexte() const { return m_texte; }
    QLineEdit *txtLogin() const { return m_login; }
    QLineEdit *txtMdp() const { return m_mdp; }
    ImageButton *btValider() const { return m_valider; }
    ImageButton *btAnnuler() const { return m_annuler; }

    // Valider with a login typed: the answer; Annuler, Escape or a close
    // without one: none.
    void Valider();
    std::optional<ProxyLoginAnswer> Reponse() const { return m_reponse; }

protected:
    void Shown() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_titre, *m_texte;
    QLineEdit *m_login, *m_mdp;
    ImageButton *m_valider, *m_annuler;
    std::optional<ProxyLoginAnswer> m_reponse;
};

// Asks for the login of the proxy named proxyName ("host:port"); none when
// the user declined.
std::optional<ProxyLoginAnswer> DemandeLoginProxy(const QString &proxyName, QWidget *owner = nullptr);

// ----- Seam -----

using ProxyLoginHook = std::function<void(FrmProxyLogin *box)>;
// Called with every box right after it is shown; an empty hook removes it.
// Returns the hook it replaces.
ProxyLoginHook SetProxyLoginHook(ProxyLoginHook onShown);
