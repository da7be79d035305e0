// trivane-cli status, login and ip-mode: the account's units, and the
// identification written as the options panel writes it.
#include "CliCommon.h"

#include "account/Options.h"
#include "http/InetControl.h"
#include "settings/Config.h"
#include "settings/FichiersINI.h"

#include "platform/Console.h"

#include <QCommandLineParser>
#include <QDir>
#include <QIODevice>
#include <QStringDecoder>

namespace {

// The exit status is the one ReportStatus draws from the reply. "json" has to be the name that
// StatusCommand declares.
int RunStatus(QCommandLineParser &parser, const QStringList &)
{
    InetControl http;
    return ReportStatus(FetchStatus(http), parser.isSet(QStringLiteral("json")));
}

// One line of the run's input, its line end removed; on a terminal the
// typing is not echoed. UTF-8 as a terminal sends it, else the system's
// 8-bit text (a file or pipe made by a Windows script).
QString ReadPassword()
{
    QIODevice &in = InputDevice();
    const int terminal = TerminalOf(in);
    // Asked on the error output, so that standard output keeps nothing but results; a file or a
    // pipe gets no prompt.
    if (terminal >= 0)
        Err(QStringLiteral("Mot de passe : "));
    QByteArray line;
    {
        // Lives for this block alone, so the echo is back before anything else is printed.
        const Console::SilentInput silent(terminal, DescriptorOf(ErrorDevice()));
        char c = 0;
        // Ends at the line feed or at the end of the input, so a file without a final line end
        // works too. An empty input gives an empty password.
        while (in.getChar(&c) && c != '\n')
            line.append(c);
    }
    // A line ended by CR LF still has its CR here; left in, it would become part of the password.
    if (line.endsWith('\r'))
        line.chop(1);
    // Stateless makes a sequence cut off at the end an error instead of waiting for more: "caf"
    // followed by the single byte E9 fails as UTF-8 and is read as local 8-bit text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily. Storing the result in a QString does the work, which has to happen
    // before hasError() is asked.
    const QString decoded = utf8.decode(line);
    return utf8.hasError() ? QString::fromLocal8Bit(line) : decoded;
}

// Shared by login and ip-mode: writes the identification, checks that it reached the file, then
// asks for the account's status. That status gives the exit code, so a refused account ends in an
// error although the settings stay saved.
int WriteAndCheck(bool ipMode, const QString &login, const QString &password)
{
    const QString file = Config().settingsFile;
    const QString shown = QDir::toNativeSeparators(file);
    const OptionsError error = ValidateAndWriteOptions(file, ipMode, login, password);
    if (error != OptionsError::None) {
        Message(OptionsErrorTitle(error), QStringLiteral("Veuillez saisir cette information."));
        return ExitUsage;
    }
    // The settings file reports no write error of its own: read it back.
    const QString section = QStringLiteral("OPTIONS");
    // Mode is "1" for the IP address and "2" for a login. The login is stored in capitals, so
    // "abc" has to come back as "ABC"; in IP mode it has to come back empty.
    const bool written = LireINI(section, QStringLiteral("Mode"), file)
            == (ipMode ? QLatin1String("1") : QLatin1String("2"))
        && LireINI(section, QStringLiteral("Login"), file) == (ipMode ? QString() : login.toUpper());
    if (!written) {
        Message(QStringLiteral("Écriture impossible"),
                QStringLiteral("Le fichier de paramètres ") + shown + QStringLiteral(" n'a pas pu être écrit."));
        return ExitFile;
    }
    // On the error output, which leaves the status alone on standard output.
    Err(QStringLiteral("Paramètres enregistrés dans ") + shown + QStringLiteral(".\n"));
    InetControl http;
    return ReportStatus(FetchStatus(http), false);
}

int RunLogin(QCommandLineParser &, const QStringList &args)
{
    // The login is there because LoginCommand sets minArgs to 1. The password comes from the input
    // and so does not show in the command line.
    return WriteAndCheck(false, args.at(0), ReadPassword());
}

int RunIpMode(QCommandLineParser &, const QStringList &)
{
    // The empty login is also what the read-back in WriteAndCheck expects in this mode.
    return WriteAndCheck(true, QString(), QString());
}

} // namespace

CliCommand StatusCommand()
{
    CliCommand c;
    c.name = QStringLiteral("status");
    c.syntax = QStringLiteral("[--json]");
    c.description = QStringLiteral("Affiche les unités du compte, par type, avec la fin d'abonnement.");
    c.help = QStringLiteral("Codes de sortie : 0 unités affichées, 3 compte inconnu, non identifié ou en attente\n"
                            "de confirmation, 5 service injoignable.");
    c.setup = [](QCommandLineParser &p) {
        p.addOption({QStringLiteral("json"), QStringLiteral("Écrit un document JSON.")});
    };
    c.run = RunStatus;
    return c;
}

CliCommand LoginCommand()
{
    CliCommand c;
    c.name = QStringLiteral("login");
    c.syntax = QStringLiteral("LOGIN");
    c.description = QStringLiteral("Identification par login et mot de passe (mot de passe lu sur l'entrée standard).");
    c.help = QStringLiteral("Le mot de passe est lu sur l'entrée standard (sans écho sur un terminal). Le login\n"
                            "est enregistré en majuscules, le mot de passe brouillé, puis l'état du compte est\n"
                            "demandé. Codes de sortie : 0 compte trouvé, 2 login ou mot de passe vide, 3 compte\n"
                            "inconnu ou en attente de confirmation, 5 service injoignable, 6 fichier de\n"
                            "paramètres non écrit.");
    c.minArgs = c.maxArgs = 1;
    // Declared for the help text; minArgs and maxArgs are what enforce the single argument.
    c.setup = [](QCommandLineParser &p) {
        p.addPositionalArgument(QStringLiteral("login"), QStringLiteral("Login du compte."));
    };
    c.run = RunLogin;
    return c;
}

CliCommand IpModeCommand()
{
    CliCommand c;
    c.name = QStringLiteral("ip-mode");
    c.description = QStringLiteral("Identification par l'adresse IP fixe du poste.");
    c.help = QStringLiteral("Enregistre le mode d'identification par adresse IP (login et mot de passe effacés),\n"
                            "puis demande l'état du compte. Codes de sortie : comme login.");
    // Run calls setup without testing it, so a command with no options still gives one that does
    // nothing.
    c.setup = [](QCommandLineParser &) {};
    c.run = RunIpMode;
    return c;
}
