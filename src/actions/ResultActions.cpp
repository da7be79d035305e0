#include "ResultActions.h"

#include "account/Cryptage.h"
#include "shell/Internet.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// "Label : value" line, only for a value shown.
void AppendLine(QString &text, const QString &label, const QString &value, const QString &tail = QString())
{
    if (!value.isEmpty())
        text += label + value + tail + kCrLf;
}

// Every line ends with CR LF, also the lines of a caption that a label
// holds broken at bare LF (a label breaks its lines there).
QString CrLf(QString text)
{
    text.replace(kCrLf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), kCrLf);
    return text;
}

} // namespace

QString CopieTexte(const FullPanelCaptions &p)
{
    QString t = p.nom + kCrLf;
    if (!p.designation.isEmpty())
        t += p.designation + kCrLf;
    t += p.adresse + kCrLf + kCrLf + QStringLiteral("Tel : ") + p.num + kCrLf;
    AppendLine(t, QStringLiteral("Fax : "), p.fax);
    // The e-mail has no line end of its own: the one that opens the activity
    // closes it, and without an e-mail leaves an empty line instead.
    t += p.mail;
    if (p.activiteVisible)
        t += kCrLf + p.activite + kCrLf;
    AppendLine(t, QStringLiteral("SIRET : "), p.siret);
    AppendLine(t, QStringLiteral("Code NAF : "), p.naf);
    AppendLine(t, QStringLiteral("Opérateur : "), p.operateur);
    AppendLine(t, QStringLiteral("Type d'abonnement : "), p.typeAbo);
    AppendLine(t, QStringLiteral("Nombre de recherche : "), p.nbRecherche, QStringLiteral(" (Depuis le 01/01/2010)"));
    AppendLine(t, QStringLiteral("Dernière MAJ : "), p.maj);
    if (!p.anciens1.isEmpty())
        t += kCrLf + QStringLiteral("Ancien(s) propriétaire(s) :") + kCrLf + p.anciens1 + kCrLf;
    if (!p.anciens2.isEmpty())
        t += kCrLf + kCrLf + p.anciens2 + kCrLf;
    return CrLf(t);
}

QString CopieTexte(const RestrictedPanelCaptions &p)
{
    QString t = p.nom + kCrLf + p.adresse + kCrLf + kCrLf + QStringLiteral("Tel : ") + p.num + kCrLf;
    AppendLine(t, QStringLiteral("Fax : "), p.fax);
    if (p.activiteVisible)
        t += kCrLf + p.activite + kCrLf;
    return CrLf(t);
}

int PositionAffichee(int resultIndex, bool marker2)
{
    return resultIndex + (marker2 ? 2 : 1);
}

QString ImpressionDatas(const QString &numCaption, int position, bool fullPanel)
{
    QString digits = numCaption;
    digits.remove(QLatin1Char(' '));
    return digits + QLatin1Char('_') + QString::number(position) + (fullPanel ? QStringLiteral("_P") : QStringLiteral("_S"));
}

QString ImpressionAddress(const QString &serviceBase, const QString &plainDatas, int key)
{
    // The three-digit form is digits only: it needs no further encoding.
    return serviceBase + QStringLiteral("print.asp?DATAS=") + CrypteXor(plainDatas, key);
}

QString EnvoyerMailAddress(const QString &serviceBase, const QString &login, const QString &record)
{
    return serviceBase + QStringLiteral("envoyer_mail.asp?login=") + EncodeQueryUtf8(login)
        + QStringLiteral("&resultat=") + EncodeQueryUtf8(record);
}
