// trivane-cli lookup: one search, as the search button sends it, or the
// details of one result, as "Infos +" asks for them.
#include "CliCommon.h"

#include "account/Options.h"
#include "http/InetControl.h"
#include "http/MessageEchec.h"
#include "lookup/GesNum.h"
#include "lookup/NumeroTransmis.h"
#include "lookup/Outcome.h"
#include "lookup/RequeteNumero.h"
#include "results/Records.h"
#include "settings/Config.h"
#include "shell/Internet.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Writes one record for the terminal. A restricted record ends early, with the names of the
// details that can be asked for and their price; a complete one goes on to the values and the
// former holders. position, grouped and near serve just to spell out the command that fetches the
// details.
QString RecordText(const SubscriberRecord &r, int position, const QString &grouped, bool near)
{
    QString t;
    const auto line = [&t](const QString &caption, const QString &value) {
        t += caption + QLatin1Char(' ') + value + QLatin1Char('\n');
    };
    line(QStringLiteral("Nom :"), r.name);
    const QStringList address = r.addressLines();
    // "Adresse :" is 9 characters long, so the indent is 10 spaces and the following lines start
    // under the first one.
    const QString indent(QStringLiteral("Adresse :").size() + 1, QLatin1Char(' '));
    for (int i = 0; i < address.size(); ++i)
        t += (i == 0 ? QStringLiteral("Adresse : ") : indent) + address.at(i) + QLatin1Char('\n');
    line(QStringLiteral("Téléphone :"), r.number);
    if (r.faxShown())
        line(QStringLiteral("Fax :"), r.fax);
    if (!r.activityLine().isEmpty())
        t += r.activityLine() + QLatin1Char('\n');
    if (r.opposedToMarketing())
        t += QStringLiteral("Opposé au marketing direct\n");

    const auto &captions = DetailCaptions();
    if (r.restricted) {
        QStringList held;
        for (int i = 0; i < kRecordDetailCount; ++i)
            if (r.held[size_t(i)])
                held << captions[size_t(i)].shortName;
        line(QStringLiteral("Autres informations disponibles :"),
             held.isEmpty() ? QStringLiteral("aucune") : held.join(QStringLiteral(", ")));
        // For number N at position 2 of a nearest-numbers search, the hint reads lookup "N" --near
        // --details 2. --near has to be repeated because the position counts in the list of that
        // same search, which RunLookup sends again before it picks the entry. The quotes keep a
        // number with spaces as one argument.
        if (r.detailCost > 0)
            t += QStringLiteral("Infos + : ") + QString::number(r.detailCost)
                + QStringLiteral(" unités (trivane-cli lookup \"") + grouped
                + (near ? QStringLiteral("\" --near --details ") : QStringLiteral("\" --details "))
                + QString::number(position) + QStringLiteral(")\n");
        return t;
    }
    // This loop has a bound of its own, kRecordValueCount, as the former holders are a list rather
    // than one value and are printed separately below.
    for (int i = 0; i < kRecordValueCount; ++i)
        if (!r.values[size_t(i)].isEmpty())
            line(captions[size_t(i)].caption, r.values[size_t(i)]);
    if (!r.formerHolders.isEmpty()) {
        t += captions[DetailAncienProprio].caption + QLatin1Char('\n');
        for (const FormerHolder &holder : r.formerHolders) {
            t += QStringLiteral("  - ") + holder.name() + QLatin1Char('\n');
            for (const QString &l : holder.addressLines())
                t += QStringLiteral("    ") + l + QLatin1Char('\n');
        }
    }
    return t;
}

// The JSON counterpart of RecordText. "complet" tells a reader which keys follow: "disponibles"
// and "coutDetails" when it is false, the detail values and "anciensProprietaires" when it is
// true.
QJsonObject RecordJson(const SubscriberRecord &r, int position)
{
    QJsonObject o;
    o.insert(QStringLiteral("position"), position);
    o.insert(QStringLiteral("type"), r.kind);
    o.insert(QStringLiteral("nom"), r.name);
    // removeLast needs a list that is not empty, and the last line is taken to be the postcode and
    // town: three address lines leave two in "adresse".
    QStringList street = r.addressLines();
    street.removeLast(); // postcode and town have keys of their own
    o.insert(QStringLiteral("adresse"), QJsonArray::fromStringList(street));
    o.insert(QStringLiteral("codePostal"), r.postcode);
    o.insert(QStringLiteral("ville"), r.town);
    o.insert(QStringLiteral("telephone"), r.number);
    // The key is written even when no fax is shown, with an empty string.
    o.insert(QStringLiteral("fax"), r.faxShown() ? r.fax : QString());
    o.insert(QStringLiteral("activite"), r.shownActivity());
    o.insert(QStringLiteral("oppositionMarketing"), r.opposedToMarketing());
    o.insert(QStringLiteral("complet"), !r.restricted);
    const auto &captions = DetailCaptions();
    if (r.restricted) {
        QJsonObject held;
        // Details that are not held get a key too, unlike the text form, which names just those
        // held.
        for (int i = 0; i < kRecordDetailCount; ++i)
            held.insert(QLatin1String(captions[size_t(i)].key), r.held[size_t(i)]);
        o.insert(QStringLiteral("disponibles"), held);
        o.insert(QStringLiteral("coutDetails"), r.detailCost);
        return o;
    }
    // Empty values are kept here, so complete records share the same set of keys; RecordText
    // leaves them out.
    for (int i = 0; i < kRecordValueCount; ++i)
        o.insert(QLatin1String(captions[size_t(i)].key), r.values[size_t(i)]);
    QJsonArray holders;
    for (const FormerHolder &holder : r.formerHolders) {
        QJsonObject h;
        h.insert(QStringLiteral("nom"), holder.name());
        h.insert(QStringLiteral("adresse"), QJsonArray::fromStringList(holder.addressLines()));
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
        // replace() works in place, so a copy of the const body is taken. Message gets the
        // original and converts its line breaks itself.
        doc.insert(QStringLiteral("message"), QString(body).replace(kCrLf, QStringLiteral("\n")));
        doc.insert(QStringLiteral("resultats"), QJsonArray());
        PrintJson(doc);
    }
    Message(title, body);
    return code;
}

// Both paths give the state ERREUR_TRANSFERT and ExitService, so a script has one case to test
// whatever the cause. num is the number of the request that failed, which for a detail lookup is
// the entry's own number.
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
    // Unlike Fail, this writes the text form to standard output: the service did answer, and its
    // answer is the result of the command.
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
        // idx is -1 for the search itself and the position, from 1, for a detail lookup; it does
        // no more here than choose the wording.
        body = idx >= 1 ? QStringLiteral("Votre compte ne dispose pas d'assez d'unités pour ces informations "
                                         "complémentaires.")
                        : QStringLiteral("Votre compte ne dispose plus d'assez d'unités pour cette recherche.");
        code = ExitUnits;
    } else {
        // Any word other than the three above ends up here as a number that is not listed. A
        // status word that should give another exit status needs a branch before this one.
        body = QStringLiteral("Aucun abonné n'est répertorié sous le numéro ") + num + QLatin1Char('.');
        // The advice is left out when --near was already given, as it would suggest the same
        // request again. startsWith lets the page name be followed by parameters.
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

// Checks the options and the number before anything is sent, then runs the plain search, then the
// detail request if --details asks for one, and prints last. A failure or a status word at any
// stage returns at once, so records are printed only when the requests made have succeeded.
int RunLookup(QCommandLineParser &parser, const QStringList &args)
{
    const bool json = parser.isSet(QStringLiteral("json"));
    const bool near = parser.isSet(QStringLiteral("near"));
    // -1 stands for the whole list. Positions count from 1, so "--details 0" is refused like a
    // word that is not a number, and the tests further down need just position >= 1.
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
    // With no valid number to report, "numero" carries the typed text, cut to kNumeroTransmisMax
    // characters. This test comes before the connection test, so a mistyped number gives ExitUsage
    // even offline.
    if (!given.valide())
        return Fail(json, typed.left(kNumeroTransmisMax), QStringLiteral("NUMERO_INVALIDE"),
                    QStringLiteral("Le numéro saisi n'est pas correct !"), TexteRefusNumero(given, typed), ExitUsage);
    if (!ConnexionActive())
        return Fail(json, num, QStringLiteral("HORS_LIGNE"), QStringLiteral("Perte de connexion"),
                    QStringLiteral("Il semble que vous ne soyez plus connecté à internet.\r\n\r\nVeuillez Vérifier "
                                   "votre connexion au réseau Internet avant de renouveler votre recherche."),
                    ExitService);

    // The login and password go to ClassifyLookupReply below, not to RequeteNumero.
    const Identification id = ReadIdentification(Config().settingsFile);
    InetControl http;

    // The plain lookup, as the search button sends it (or the nearest-numbers page).
    const LookupReply reply = RequeteNumero(http, num, near, -1);
    if (!reply.transferOk)
        return TransferFailure(json, num, reply);
    const LookupOutcome outcome = ClassifyLookupReply(reply.text, num, near, -1, id.login, id.password);
    // A status word means there are no records to read, so BuildResultList must come after this
    // test.
    if (outcome.isStatus)
        return StatusOutcome(json, num, outcome, near, -1);
    QStringList list = BuildResultList(reply.text);
    const int count = RecordCount(list);

    // Positions to print, counted from 1, while list is indexed from 0; hence the "- 1" at each
    // access.
    QList<int> shown;
    // The upper bound can be checked only now, once the search has given the length of the list;
    // the access to list below relies on it. With an empty list, qMax makes the message read
    // "entre 1 et 1" rather than "entre 1 et 0".
    if (position >= 1) {
        // "Infos +" on entry `position`: the detail lookup of its own number,
        // merged into the entry.
        if (position > count)
            return Fail(json, num, QStringLiteral("POSITION_INVALIDE"), QStringLiteral("Position hors de la liste"),
                        QStringLiteral("La recherche a donné ") + QString::number(count)
                            + QStringLiteral(" résultat(s) : --details doit être compris entre 1 et ")
                            + QString::number(qMax(count, 1)) + QLatin1Char('.'),
                        ExitUsage);
        // The entry may carry a number other than the one typed, as in a nearest-numbers list.
        // From here on the request, its classification and its messages therefore use entryNum,
        // with near set to false.
        QString entryDigits = ReadRecord(list.at(position - 1)).number;
        const QString entryNum = FormateNumero(entryDigits);
        if (entryNum.isEmpty())
            return Fail(json, num, QStringLiteral("NUMERO_INVALIDE"), QStringLiteral("Le numéro saisi n'est pas correct !"),
                        QStringLiteral("Le résultat ") + QString::number(position)
                            + QStringLiteral(" ne porte pas de numéro de téléphone valide."),
                        ExitUsage);
        // Two different values: the request takes what DetailPlusValue derives from the list,
        // while ClassifyLookupReply and StatusOutcome take the position itself.
        const int plus = DetailPlusValue(list, position);
        const LookupReply detail = RequeteNumero(http, entryNum, false, plus);
        if (!detail.transferOk)
            return TransferFailure(json, entryNum, detail);
        const LookupOutcome detailOutcome =
            ClassifyLookupReply(detail.text, entryNum, false, position, id.login, id.password);
        if (detailOutcome.isStatus)
            return StatusOutcome(json, entryNum, detailOutcome, false, position);
        // The merged entry goes back into the list, so the loop below reads it like any other.
        // This has to be done before that loop.
        list[position - 1] = MergeDetail(list.at(position - 1), detail.text);
        shown << position;
    } else {
        for (int i = 1; i <= count; ++i)
            shown << i;
    }

    QJsonArray results;
    QString text;
    int subscribers = 0;
    // Entries that are not subscribers are skipped without renumbering the others, so the
    // positions shown stay valid for --details. With three entries of which the second is skipped,
    // the text shows [1/3] and [3/3].
    for (int pos : shown) {
        const SubscriberRecord f = ReadRecord(list.at(pos - 1));
        if (!f.isSubscriber())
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
        // The first entry shown decides for the whole list. The test on subscribers comes first
        // because shown is empty when the search gave no entries, and first() needs an element.
        if (subscribers > 0 && ReadRecord(list.at(shown.first() - 1)).isNear())
            state = QStringLiteral("PROCHE");
        if (subscribers == 0)
            state = QStringLiteral("AUCUN_RESULTAT");
        doc.insert(QStringLiteral("statut"), state);
        if (state == QLatin1String("PROCHE"))
            doc.insert(QStringLiteral("titre"), QStringLiteral("Numéros les plus proches"));
        // This is the length of the list the search gave, not the size of "resultats": --details 2
        // on five entries gives 5 beside a single result.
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
    // shown cannot be empty here, as the case without subscribers has returned. The heading is
    // left out with --details, where the text already opens with a line of its own.
    if (ReadRecord(list.at(shown.first() - 1)).isNear() && position < 1)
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
    // The exit statuses at the end restate CliExit by hand, so a change to one must be carried to
    // the other.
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
    // RunLookup asks the parser for these option names as plain strings, so they must match
    // exactly. "details" takes a value; "near" and "json" are simple flags.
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
