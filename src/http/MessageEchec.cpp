#include "MessageEchec.h"

namespace {

const QString kParagraph = QStringLiteral("\r\n\r\n");

MessageEchec Message(const QString &titre, const QString &texte)
{
    return MessageEchec{titre, texte};
}

} // namespace

MessageEchec MessagePourEchec(const FailureInfo &why)
{
    const QString host = why.host.isEmpty() ? QStringLiteral("?") : why.host;
    switch (why.cause) {
    case FailureCause::HostNotFound:
        return Message(QStringLiteral("Service introuvable"),
                       QStringLiteral("Le nom du service « ") + host
                           + QStringLiteral(" » est introuvable : il n'a pas pu être résolu.") + kParagraph
                           + QStringLiteral("Vérifiez l'adresse du service et, en entreprise, le proxy du réseau "
                                            "(variable http_proxy)."));
    case FailureCause::ConnectionRefused:
        return Message(QStringLiteral("Connexion refusée"),
                       QStringLiteral("Le serveur ") + host
                           + QStringLiteral(" a refusé la connexion : le service Olmero n'y répond pas.") + kParagraph
                           + QStringLiteral("Le service est peut-être arrêté : réessayez dans quelques instants."));
    case FailureCause::ProxyUnreachable:
        return Message(QStringLiteral("Proxy injoignable"),
                       QStringLiteral("Le proxy ") + host + QStringLiteral(" est introuvable ou refuse la connexion.")
                           + kParagraph
                           + QStringLiteral("Vérifiez l'adresse du proxy de votre réseau (variables http_proxy et "
                                            "https_proxy)."));
    case FailureCause::ProxyLoginNeeded:
        return Message(QStringLiteral("Identification au proxy requise"),
                       QStringLiteral("Le proxy ") + host
                           + QStringLiteral(" demande un identifiant et un mot de passe.") + kParagraph
                           + QStringLiteral("Indiquez-les dans l'adresse du proxy : "
                                            "http://identifiant:motdepasse@proxy:port."));
    case FailureCause::ProxyLoginRefused:
        return Message(QStringLiteral("Identification au proxy refusée"),
                       QStringLiteral("Le proxy ") + host
                           + QStringLiteral(" a refusé l'identifiant et le mot de passe donnés.") + kParagraph
                           + QStringLiteral("Vérifiez-les auprès du service informatique de votre entreprise."));
    case FailureCause::Certificate:
        return Message(QStringLiteral("Certificat du service non reconnu"),
                       QStringLiteral("Le certificat présenté par ") + host + QStringLiteral(" n'est pas reconnu : ")
                           + (why.detail.isEmpty() ? QStringLiteral("raison inconnue") : why.detail) + QLatin1Char('.')
                           + kParagraph
                           + QStringLiteral("L'autorité de certification de votre entreprise doit être installée "
                                            "dans le magasin de certificats du système."));
    case FailureCause::TimedOut:
        return Message(QStringLiteral("Le service ne répond pas"),
                       QStringLiteral("Le service ") + host + QStringLiteral(" n'a pas répondu dans le délai de ")
                           + (why.detail.isEmpty() ? QStringLiteral("?") : why.detail) + QStringLiteral(" s.")
                           + kParagraph + QStringLiteral("Réessayez dans quelques instants."));
    case FailureCause::None:
    case FailureCause::Other: break;
    }
    return {};
}
