// trivane-cli lookup: one search, as the search button sends it, or the
// details of one result, as "Infos +" asks for them.
#include "CliCommon.h"

#include "account/Options.h"
#include "lookup/GesNum.h"
#include "lookup/NumeroTransmis.h"
#include "lookup/Outcome.h"
#include "lookup/RequeteNumero.h"
#include "results/Records.h"
#include "settings/Config.h"
#include "http/InetControl.h"
#include "shell/Internet.h"
#include "http/MessageEchec.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The details a restricted record says are held (fields 8 to 16), with the
// captions of the result panel.
struct DetailField {
    int field;
    const char *key;
    QString caption;      // restricted panel
    QString valueCaption; // full panel
};

const QList<DetailField> &DetailFields()
{
    static const QList<DetailField> fields = {
        {8, "email", QStringLiteral("Email"), QStringLiteral("Email :")},
        {9, "siret", QStringLiteral("Siret"), QStringLiteral("Siret :")},
        {10, "naf", QStringLiteral("Code NAF"), QStringLiteral("Code NAF :")},
        {11, "operateur", QStringLiteral("Opérateur"), QStringLiteral("Opérateur :")},
        {12, "dateMaj", QStringLiteral("Date de MAJ"), QStringLiteral("Date de MAJ :")},
        {13, "designation", QStringLiteral("Désignation compl."), QStringLiteral("Dés. compl. :")},
        {14, "typeAbonnement", QStringLiteral("Type abonnement"), QStringLiteral("Type abo. :")},
        {15, "nombreRecherches", QStringLiteral("Nb Recherche"), QStringLiteral("Nb Recherche :")},
        {16, "anciensProprietaires", QStringLiteral("Anciens propriét."), QString()},
    };
    return fields;
}

QStringList AddressLines(const QStringList &f)
{
    return AddressBlock(f).split(kCrLf);
}

// A former-holder field: name, then its address lines.
QStringList HolderLines(const QString &field)
{
    return field.split(kCrLf);
}

QString ActivityValue(const QStringList &f)
{
    return ActivityLine(f).isEmpty() ? QString() : Field(f, 7);
}

QString RecordText(const QStringList &f, int position, const QString &grouped, bool near)
{
    QString t;
    const auto line = [&t](const QString &caption, const QString &value) {
        t += caption + QLatin1Char(' ') + value + QLatin1Char('\n');
    };
    line(QStringLiteral("Nom :"), Field(f, 1));
    const QStringList address = AddressLines(f);
    const QString indent(QStringLiteral("Adresse :").size() + 1, QLatin1Char(' '));
    for (int i = 0; i < address.size(); ++i)
        t += (i == 0 ? QStringLiteral("Adresse : ") : indent) + address.at(i) + QLatin1Char('\n');
    line(QStringLiteral("Téléphone :"), Field(f, 5));
    if (FaxCaptionShown(f))
        line(QStringLiteral("Fax :"), Field(f, 6));
    if (!ActivityLine(f).isEmpty())
        t += ActivityLine(f) + QLatin1Char('\n');
    if (FieldInt16(f, 18) > 0)
        t += QStringLiteral("Opposé au marketing direct\n");

    if (IsRestricted(f)) {
        QStringList held;
        for (const DetailField &d : DetailFields())
            if (FlagTrue(f, d.field))
                held << d.caption;
        line(QStringLiteral("Autres informations disponibles :"),
             held.isEmpty() ? QStringLiteral("aucune") : held.join(QStringLiteral(", ")));
        const int cost = FieldInt16(f, 17);
        if (cost > 0)
            t += QStringLiteral("Infos + : ") + QString::number(cost)
                + QStringLiteral(" unités (trivane-cli lookup \"") + grouped
                + (near ? QStringLiteral("\" --near --details ") : QStringLiteral("\" --details "))
                + QString::number(position) + QStringLiteral(")\n");
        return t;
    }
    for (const DetailField &d : DetailFields()) {
        if (d.valueCaption.isEmpty() || Field(f, d.field).isEmpty())
            continue;
        line(d.valueCaption, Field(f, d.field));
    }
    if (f.size() > 19) {
        t += QStringLiteral("Anciens propriétaires :\n");
        for (int i = 19; i < f.size(); ++i) {
            const QStringList holder = HolderLines(f.at(i));
            for (int j = 0; j < holder.size(); ++j)
                t += (j == 0 ? QStringLiteral("  - ") : QStringLiteral("    ")) + holder.at(j) + QLatin1Char('\n');
        }
    }
    return t;
}

QJsonObject RecordJson(const QStringList &f, int position)
{
    QJsonObject o;
    o.insert(QStringLiteral("position"), position);
    o.insert(QStringLiteral("type"), Field(f, 0));
    o.insert(QStringLiteral("nom"), Field(f, 1));
    QString street = Field(f, 2);
    street.replace(QStringLiteral("<br />"), kCrLf);
    o.insert(QStringLiteral("adresse"), QJsonArray::fromStringList(street.split(kCrLf)));
    o.insert(QStringLiteral("codePostal"), Field(f, 3));
    o.insert(QStringLiteral("ville"), Field(f, 4));
    o.insert(QStringLiteral("telephone"), Field(f, 5));
    o.insert(QStringLiteral("fax"), FaxCaptionShown(f) ? Field(f, 6) : QString());
    o.insert(QStringLiteral("activite"), ActivityValue(f));
    o.insert(QStringLiteral("oppositionMarketing"), FieldInt16(f, 18) > 0);
    const bool restricted = IsRestricted(f);
    o.insert(QStringLiteral("complet"), !restricted);
    if (restricted) {
        QJsonObject held;
        for (const DetailField &d : DetailFields())
            held.insert(QLatin1String(d.key), FlagTrue(f, d.field));
        o.insert(QStringLiteral("disponibles"), held);
        o.insert(QStringLiteral("coutDetails"), FieldInt16(f, 17));
        return o;
    }
    for (const DetailField &d : DetailFields())
        if (!d.valueCaption.isEmpty())
            o.insert(QLatin1String(d.key), Field(f, d.field));
    QJsonArray holders;
    for (int i = 19; i < f.size(); ++i) {
        QStringList lines = HolderLines(f.at(i));
        QJsonObject h;
        h.insert(QStringLiteral("nom"), lines.takeFirst());
        h.insert(QStringLiteral("adresse"), QJsonArray::fromStringList(lines));
        holders.append(h);
    }
    o.insert(QStringLiteral("anciensProprietaires"), holders);
    return o;
}

void PrintJson(const QJsonObject &doc)
{
    Out(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented)));
}

// An error of the command: a message on standard error, and with --json a
// document that says the same.
int Fail(bool json, const QString &num, const QString &state, const QString &title, const QString &body, int code)
{
    if (json) {
        QJsonObject doc;
        doc.insert(QStringLiteral("numero"), num);
        doc.insert(QStringLiteral("statut"), state);
        doc.insert(QStringLiteral("titre"), title);
        doc.insert(QStringLiteral("message"), QString(body).replace(kCrLf, QStringLiteral("\n")));
        doc.insert(QStringLiteral("resultats"), QJsonArray());
        PrintJson(doc);
    }
    Message(title, body);
    return code;
}

int TransferFailure(bool json, const QString &num, const LookupReply &reply)
{
    // A known cause is named; only a failure of no known cause is left to the
    // connection in general.
    const MessageEchec known = MessagePourEchec(reply.why);
    if (!known.titre.isEmpty())
        return Fail(json, num, QStringLiteral("ERREUR_TRANSFERT"), known.titre, known.texte, ExitService);
    return Fail(json, num, QStringLiteral("ERREUR_TRANSFERT"), QStringLiteral("Perte de connexion"),
                QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro ") + num + QStringLiteral(" (")
                    + reply.error + QStringLiteral(").\r\n\r\nVeuillez vérifier votre connexion au réseau Internet "
                                                  "avant de renouveler votre recherche."),
                ExitService);
}

// A status word: its title line and what it means here. The service pages
// that the window opens are not printed: some carry the password.
int StatusOutcome(bool json, const QString &num, const LookupOutcome &outcome, bool near, int idx)
{
    QString body;
    int code = ExitOk;
    if (outcome.word == QLatin1String("COMPTE")) {
        body = QStringLiteral("Votre compte n'a pas été trouvé. Veuillez vérifier vos données d'identification "
                              "(trivane-cli login LOGIN ou trivane-cli ip-mode).");
        code = ExitAccount;
    } else if (outcome.word == QLatin1String("IP")) {
        body = QStringLiteral("Le service ne reconnaît pas l'adresse IP de ce poste comme celle d'un compte.");
        code = ExitAccount;
    } else if (outcome.word == QLatin1String("CREDIT")) {
        body = idx >= 1 ? QStringLiteral("Votre compte ne dispose pas d'assez d'unités pour ces informations "
                                         "complémentaires.")
                        : QStringLiteral("Votre compte ne dispose plus d'assez d'unités pour cette recherche.");
        code = ExitUnits;
    } else {
        body = QStringLiteral("Aucun abonné n'est répertorié sous le numéro ") + num + QLatin1Char('.');
        if (!near && outcome.page.startsWith(QLatin1String("err_proche.asp")))
            body += QStringLiteral(" Les numéros les plus proches peuvent être recherchés avec --near.");
        code = ExitNone;
    }
    if (json) {
        QJsonObject doc;
        doc.insert(QStringLiteral("numero"), num);
        doc.insert(QStringLiteral("statut"), outcome.word);
        doc.insert(QStringLiteral("titre"), outcome.title);
        doc.insert(QStringLiteral("message"), body);
        doc.insert(QStringLiteral("resultats"), QJsonArray());
        PrintJson(doc);
    } else {
        Out(outcome.title + QLatin1Char('\n') + body + QLatin1Char('\n'));
    }
    return code;
}

int RunLookup(QCommandLineParser &parser, const QStringList &args)
{
    const bool json = parser.isSet(QStringLiteral("json"));
    const bool near = parser.isSet(QStringLiteral("near"));
    int position = -1;
    if (parser.isSet(QStringLiteral("details"))) {
        bool ok = false;
        position = parser.value(QStringLiteral("details")).toInt(&ok);
        if (!ok || position < 1) {
            Err(QStringLiteral("--details attend la position d'un résultat, à partir de 1.\n"));
            return ExitUsage;
        }
    }

    // "lookup 01 23 45 67 89" without quotes reads as one number; the forms a
    // link gives (tel:, +33, separators) are read as the window reads them.
    const QString typed = args.join(QLatin1Char(' '));
    const NumeroTransmis given = LireNumeroTransmis(typed);
    const QString num = given.numero;
    if (!given.valide())
        return Fail(json, typed.left(kNumeroTransmisMax), QStringLiteral("NUMERO_INVALIDE"),
                    QStringLiteral("Le numéro saisi n'est pas correct !"), TexteRefusNumero(given, typed), ExitUsage);
    if (!ConnexionActive())
        return Fail(json, num, QStringLiteral("HORS_LIGNE"), QStringLiteral("Perte de connexion"),
                    QStringLiteral("Il semble que vous ne soyez plus connecté à internet.\r\n\r\nVeuillez Vérifier "
                                   "votre connexion au réseau Internet avant de renouveler votre recherche."),
                    ExitService);

    const Identification id = ReadIdentification(Config().settingsFile);
    InetControl http;

    // The plain lookup, as the search button sends it (or the nearest-numbers page).
    const LookupReply reply = RequeteNumero(http, num, near, -1);
    if (!reply.transferOk)
        return TransferFailure(json, num, reply);
    const LookupOutcome outcome = ClassifyLookupReply(reply.text, num, near, -1, id.login, id.password);
    if (outcome.isStatus)
        return StatusOutcome(json, num, outcome, near, -1);
    QStringList list = BuildResultList(reply.text);
    const int count = RecordCount(list);

    QList<int> shown;
    if (position >= 1) {
        // "Infos +" on entry `position`: the detail lookup of its own number,
        // merged into the entry.
        if (position > count)
            return Fail(json, num, QStringLiteral("POSITION_INVALIDE"), QStringLiteral("Position hors de la liste"),
                        QStringLiteral("La recherche a donné ") + QString::number(count)
                            + QStringLiteral(" résultat(s) : --details doit être compris entre 1 et ")
                            + QString::number(qMax(count, 1)) + QLatin1Char('.'),
                        ExitUsage);
        QString entryDigits = Field(SplitFields(list.at(position - 1)), 5);
        const QString entryNum = FormateNumero(entryDigits);
        if (entryNum.isEmpty())
            return Fail(json, num, QStringLiteral("NUMERO_INVALIDE"), QStringLiteral("Le numéro saisi n'est pas correct !"),
                        QStringLiteral("Le résultat ") + QString::number(position)
                            + QStringLiteral(" ne porte pas de numéro de téléphone valide."),
                        ExitUsage);
        const int plus = DetailPlusValue(list, position);
        const LookupReply detail = RequeteNumero(http, entryNum, false, plus);
        if (!detail.transferOk)
            return TransferFailure(json, entryNum, detail);
        const LookupOutcome detailOutcome =
            ClassifyLookupReply(detail.text, entryNum, false, position, id.login, id.password);
        if (detailOutcome.isStatus)
            return StatusOutcome(json, entryNum, detailOutcome, false, position);
        list[position - 1] = MergeDetail(list.at(position - 1), detail.text);
        shown << position;
    } else {
        for (int i = 1; i <= count; ++i)
            shown << i;
    }

    QJsonArray results;
    QString text;
    int subscribers = 0;
    for (int pos : shown) {
        const QStringList f = SplitFields(list.at(pos - 1));
        if (!IsSubscriberKind(f))
            continue;
        ++subscribers;
        if (json) {
            results.append(RecordJson(f, pos));
            continue;
        }
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        if (position >= 1)
            text += QStringLiteral("Informations détaillées du résultat ") + QString::number(pos) + QStringLiteral(" :\n");
        else if (count > 1)
            text += QStringLiteral("[") + QString::number(pos) + QLatin1Char('/') + QString::number(count)
                + QStringLiteral("]\n");
        text += RecordText(f, pos, num, near);
    }
    if (json) {
        QJsonObject doc;
        doc.insert(QStringLiteral("numero"), num);
        QString state = QStringLiteral("TROUVE");
        if (subscribers > 0 && Field(SplitFields(list.at(shown.first() - 1)), 0) == QLatin1String("PROCHE"))
            state = QStringLiteral("PROCHE");
        if (subscribers == 0)
            state = QStringLiteral("AUCUN_RESULTAT");
        doc.insert(QStringLiteral("statut"), state);
        if (state == QLatin1String("PROCHE"))
            doc.insert(QStringLiteral("titre"), QStringLiteral("Numéros les plus proches"));
        doc.insert(QStringLiteral("nombre"), count);
        doc.insert(QStringLiteral("resultats"), results);
        PrintJson(doc);
        return subscribers > 0 ? ExitOk : ExitNone;
    }
    if (subscribers == 0) {
        // A reply without a single record: nothing to show, as the window shows nothing.
        Out(QStringLiteral("Aucun résultat pour le numéro ") + num + QStringLiteral(".\n"));
        return ExitNone;
    }
    if (Field(SplitFields(list.at(shown.first() - 1)), 0) == QLatin1String("PROCHE") && position < 1)
        text.prepend(QStringLiteral("Numéros les plus proches de ") + num + QStringLiteral(" :\n\n"));
    Out(text);
    return ExitOk;
}

} // namespace

CliCommand LookupCommand()
{
    CliCommand c;
    c.name = QStringLiteral("lookup");
    c.syntax = QStringLiteral("NUMERO [--near] [--details POS] [--json]");
    c.description = QStringLiteral("Recherche l'abonné d'un numéro de téléphone.");
    c.help = QStringLiteral(
        "Recherche l'abonné d'un numéro de 4, 6 ou 10 chiffres, comme le bouton de recherche.\n"
        "Le numéro peut aussi s'écrire sous sa forme internationale (+33 1 23 45 67 89) ou en\n"
        "lien tel: (tel:+33123456789).\n"
        "Avec --details POS, fait comme « Infos + » : la recherche, puis les informations\n"
        "complémentaires du résultat POS (des unités sont débitées).\n"
        "Codes de sortie : 0 trouvé, 1 non répertorié, 2 numéro invalide, 3 compte inconnu,\n"
        "4 unités épuisées, 5 service injoignable.");
    c.minArgs = 1;
    // Ten digits in pairs, with "+33" and "(0)" as words of their own.
    c.maxArgs = 12;
    c.setup = [](QCommandLineParser &p) {
        p.addPositionalArgument(QStringLiteral("numero"), QStringLiteral("Numéro de téléphone (4, 6 ou 10 chiffres)."));
        p.addOption({QStringLiteral("near"),
                     QStringLiteral("Demande les numéros les plus proches quand le numéro n'est pas répertorié.")});
        p.addOption({QStringLiteral("details"),
                     QStringLiteral("Informations complémentaires (« Infos + ») du résultat à cette position."),
                     QStringLiteral("position")});
        p.addOption({QStringLiteral("json"), QStringLiteral("Écrit un document JSON.")});
    };
    c.run = RunLookup;
    return c;
}
