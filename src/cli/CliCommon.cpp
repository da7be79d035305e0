/*
 * Holds the devices of the current run and the account status exchange shared by the commands. A
 * CliStreams object points three file-wide pointers at the run's devices, and the output and input
 * functions go through those pointers, so one must be alive before they are called. FetchStatus
 * reads the stored identification, sends the request and files the reply in a StatusFetch.
 * ReportStatus then turns that result into a state word, a message or a list of units, and an exit
 * status, as text or as JSON.
 */
#include "CliCommon.h"

#include "account/Options.h"
#include "http/InetControl.h"
#include "http/MessageEchec.h"
#include "platform/Console.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Not owned: CliStreams swaps addresses and deletes nothing, so the devices must outlive it. All
// three are null until the first CliStreams is built.
QIODevice *g_out = nullptr;
QIODevice *g_err = nullptr;
QIODevice *g_in = nullptr;

void Write(QIODevice *device, const QString &text)
{
    // Where assertions are compiled out, the test that follows drops the text instead of writing
    // through a null pointer.
    Q_ASSERT_X(device, "trivane-cli", "output outside a run");
    if (!device)
        return;
    device->write(text.toUtf8());
    // A progress line or a prompt must show before the run goes on.
    if (auto *file = qobject_cast<QFileDevice *>(device))
        file->flush();
}

// An empty caption is the signal on which both loops of ReportStatus skip a line, so a new kind of
// unit stays out of the text and the JSON until it has a caption here.
QString UnitsCaption(const QString &kind)
{
    if (kind == QLatin1String("COMMANDE"))
        return QStringLiteral("Unités Compte :");
    if (kind == QLatin1String("ABONNEMENT"))
        return QStringLiteral("Unités \"Jour\" Abonnement :");
    if (kind == QLatin1String("ESSAI"))
        return QStringLiteral("Unités \"Jour\" Gratuites :");
    if (kind == QLatin1String("GRATUIT"))
        return QStringLiteral("Unités Compte Offertes :");
    return QString();
}

QString AccountLine(const StatusFetch &s)
{
    // Any mode other than "2" reads as identification by IP address. The case of no stored mode
    // does not get this far: ReportStatus has returned before it calls this.
    if (s.mode == QLatin1String("2"))
        return QStringLiteral("Compte : ") + s.login + QStringLiteral(" (identification par login et mot de passe)");
    return QStringLiteral("Compte : identification par adresse IP");
}

} // namespace

// The initialisers save the previous pointers before the body overwrites them, which is what lets
// one run nest inside another.
CliStreams::CliStreams(QIODevice &out, QIODevice &err, QIODevice &in) : m_out(g_out), m_err(g_err), m_in(g_in)
{
    g_out = &out;
    g_err = &err;
    g_in = &in;
}

CliStreams::~CliStreams()
{
    // Nested objects must end in the reverse order of their creation, or an outer run would get
    // back the wrong devices.
    g_out = m_out;
    g_err = m_err;
    g_in = m_in;
}

void Out(const QString &text)
{
    Write(g_out, text);
}

void Err(const QString &text)
{
    Write(g_err, text);
}

QIODevice &InputDevice()
{
    Q_ASSERT_X(g_in, "trivane-cli", "input outside a run");
    return *g_in;
}

QIODevice &ErrorDevice()
{
    Q_ASSERT_X(g_err, "trivane-cli", "output outside a run");
    return *g_err;
}

int DescriptorOf(QIODevice &device)
{
    // The cast gives null for a device that is no file, such as a QBuffer.
    const auto *file = qobject_cast<QFileDevice *>(&device);
    return file && file->isOpen() ? file->handle() : -1;
}

int TerminalOf(QIODevice &device)
{
    const int fd = DescriptorOf(device);
    // A device without a descriptor gives -1 whichever way the terminal test goes.
    return Console::IsTerminal(fd) ? fd : -1;
}

void Message(const QString &title, const QString &body)
{
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Err(title + QLatin1Char('\n') + text + QLatin1Char('\n'));
}

StatusFetch FetchStatus(InetControl &http)
{
    StatusFetch s;
    const Identification id = ReadIdentification(Config().settingsFile);
    s.mode = id.mode;
    s.login = id.login;
    const QString address = VerifUserAddress(Config().serviceUrl, id.mode, id.login);
    // An empty address means there is nothing to ask: sent stays false, and ReportStatus tests
    // that before it looks at kind, which still has its default value.
    if (address.isEmpty()) {
        s.etatCompte = {QStringLiteral("COMPTE;0")};
        return s;
    }
    s.sent = true;
    const FetchResult fetched = http.Fetch(address);
    if (http.StillExecuting())
        http.Cancel();
    s.transferOk = fetched.ok;
    s.error = fetched.error;
    s.why = fetched.why;
    // The body of a failed transfer is not parsed. The class given to the empty text does not
    // show, because ReportStatus tests transferOk first.
    const QString reply = fetched.ok ? FromCp1252(fetched.body) : QString();
    s.kind = ClassifyStatusReply(reply);
    s.etatCompte = EtatCompteFromReply(reply);
    return s;
}

int ReportStatus(const StatusFetch &s, bool json)
{
    QString state;
    QString title;
    QString body;
    int code = ExitOk;
    // The order of these tests matters. kind starts as Compte, so a request that was not sent
    // would be reported as an unknown account if kind were tested first.
    if (!s.sent) {
        state = QStringLiteral("NON_IDENTIFIE");
        title = QStringLiteral("Compte non identifié");
        body = QStringLiteral("Aucune identification n'est enregistrée. Utilisez « trivane-cli login LOGIN » ou "
                              "« trivane-cli ip-mode ».");
        code = ExitAccount;
    } else if (!s.transferOk) {
        state = QStringLiteral("SERVICE_INJOIGNABLE");
        const MessageEchec known = MessagePourEchec(s.why);
        if (!known.titre.isEmpty()) {
            title = known.titre;
            body = known.texte;
        } else {
            title = QStringLiteral("Perte de connexion");
            body = QStringLiteral("Le service Olmero n'a pas répondu à la demande d'état du compte (") + s.error
                + QStringLiteral(").");
        }
        code = ExitService;
    } else if (s.kind == StatusReplyKind::Compte) {
        state = QStringLiteral("COMPTE");
        title = QStringLiteral("Compte inexistant !");
        body = QStringLiteral("Votre compte n'a pas été trouvé.\r\n\r\nVeuillez vérifier vos données d'identification "
                              "(trivane-cli login LOGIN ou trivane-cli ip-mode).");
        code = ExitAccount;
    } else if (s.kind == StatusReplyKind::Confirmation) {
        state = QStringLiteral("CONFIRMATION");
        title = QStringLiteral("Validation de compte");
        body = QStringLiteral("Votre compte doit d'abord être confirmé sur la page ")
            + ConfirmationAddress(Config().serviceUrl, s.login) + QLatin1Char('.');
        code = ExitAccount;
    } else if (s.kind == StatusReplyKind::Unusable) {
        state = QStringLiteral("REPONSE_INUTILISABLE");
        title = QStringLiteral("Réponse inattendue");
        body = QStringLiteral("La réponse du service à la demande d'état du compte n'a pas pu être lue.");
        code = ExitService;
    } else {
        state = QStringLiteral("UNITES");
    }

    if (json) {
        QJsonObject doc;
        doc.insert(QStringLiteral("mode"), s.mode);
        doc.insert(QStringLiteral("login"), s.login);
        doc.insert(QStringLiteral("etat"), state);
        QJsonArray units;
        // On a failure the array stays empty but is still inserted, so "unites" is present in both
        // cases.
        if (code == ExitOk) {
            for (const QString &line : s.etatCompte) {
                // value() gives an empty string for a missing field, so a short line does no harm.
                // "COMMANDE;120" becomes type COMMANDE with 120 units, while "COMPTE;0" has no
                // caption and is skipped.
                const QStringList f = line.split(QLatin1Char(';'));
                if (UnitsCaption(f.value(0)).isEmpty())
                    continue;
                QJsonObject u;
                u.insert(QStringLiteral("type"), f.value(0));
                u.insert(QStringLiteral("libelle"), UnitsCaption(f.value(0)));
                bool ok = false;
                const qint64 n = f.value(1).trimmed().toLongLong(&ok);
                // A count that does not parse is passed on as the text received: " 12 " gives the
                // number 12, "douze" the string "douze".
                u.insert(QStringLiteral("unites"), ok ? QJsonValue(n) : QJsonValue(f.value(1)));
                if (f.value(0) == QLatin1String("ABONNEMENT"))
                    u.insert(QStringLiteral("finAbonnement"), f.value(2));
                units.append(u);
            }
        } else {
            doc.insert(QStringLiteral("titre"), title);
            doc.insert(QStringLiteral("message"), QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        doc.insert(QStringLiteral("unites"), units);
        Out(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented)));
        return code;
    }

    if (code != ExitOk) {
        Message(title, body);
        return code;
    }
    QString text = AccountLine(s) + QLatin1Char('\n');
    bool any = false;
    for (const QString &line : s.etatCompte) {
        const QStringList f = line.split(QLatin1Char(';'));
        const QString caption = UnitsCaption(f.value(0));
        if (caption.isEmpty())
            continue;
        any = true;
        const QString units = FormatUnits(f.value(1));
        // When FormatUnits gives nothing, the raw field is shown in its place.
        text += caption + QLatin1Char(' ') + (units.isEmpty() ? f.value(1) : units);
        // at() needs the index to exist, hence the size test; the JSON loop uses value() and
        // writes an empty string instead.
        if (f.value(0) == QLatin1String("ABONNEMENT") && f.size() > 2)
            text += QStringLiteral(" (Fin abonnement : ") + f.at(2) + QLatin1Char(')');
        text += QLatin1Char('\n');
    }
    if (!any)
        text += QStringLiteral("Aucune unité.\n");
    Out(text);
    return ExitOk;
}
