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

QString CopieTexte(const SubscriberRecord &r)
{
    QString t = r.name + kCrLf;
    if (r.restricted) {
        t += r.addressBlock() + kCrLf + kCrLf + QStringLiteral("Tel : ") + r.number + kCrLf;
        AppendLine(t, QStringLiteral("Fax : "), r.fax);
        t += kCrLf + r.activityLine() + kCrLf;
        return CrLf(t);
    }
    const auto value = [&r](RecordDetail d) { return r.values[size_t(d)]; };
    if (!value(DetailDesignation).isEmpty())
        t += value(DetailDesignation) + kCrLf;
    t += r.addressBlock() + kCrLf + kCrLf + QStringLiteral("Tel : ") + r.number + kCrLf;
    AppendLine(t, QStringLiteral("Fax : "), r.fax);
    // The e-mail has no line end of its own: the one that opens the activity
    // closes it, and without an e-mail leaves an empty line instead.
    t += value(DetailMail);
    t += kCrLf + r.activityLine() + kCrLf;
    AppendLine(t, QStringLiteral("SIRET : "), value(DetailSiret));
    AppendLine(t, QStringLiteral("Code NAF : "), value(DetailNaf));
    AppendLine(t, QStringLiteral("Opérateur : "), value(DetailOperateur));
    AppendLine(t, QStringLiteral("Type d'abonnement : "), value(DetailTypeAbo));
    AppendLine(t, QStringLiteral("Nombre de recherche : "), value(DetailNbRecherche),
               QStringLiteral(" (Depuis le 01/01/2010)"));
    AppendLine(t, QStringLiteral("Dernière MAJ : "), value(DetailMaj));
    // Two former holders at most, as the panel shows them.
    if (!r.formerHolders.isEmpty())
        t += kCrLf + QStringLiteral("Ancien(s) propriétaire(s) :") + kCrLf + r.formerHolders.at(0).text + kCrLf;
    if (r.formerHolders.size() > 1)
        t += kCrLf + kCrLf + r.formerHolders.at(1).text + kCrLf;
    return CrLf(t);
}

int PositionAffichee(int resultIndex, bool marker2)
{
    return resultIndex + (marker2 ? 2 : 1);
}

QString ImpressionDatas(const QString &number, int position, bool fullPanel)
{
    QString digits = number;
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
