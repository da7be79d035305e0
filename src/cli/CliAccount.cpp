// trivane-cli status, login and ip-mode: the account's units, and the
// identification written as the options panel writes it.
#include "CliCommon.h"

#include "account/Options.h"
#include "http/InetControl.h"
#include "settings/Config.h"
#include "settings/FichiersINI.h"

#include <QCommandLineParser>
#include <QIODevice>

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

int RunStatus(QCommandLineParser &parser, const QStringList &)
{
    InetControl http;
    return ReportStatus(FetchStatus(http), parser.isSet(QStringLiteral("json")));
}

// The terminal's settings while the password is typed without echo; put
// back by a Ctrl+C as well, so the shell is not left silent.
struct termios g_savedTerminal;
volatile sig_atomic_t g_echoOff = 0;
volatile sig_atomic_t g_terminal = -1; // the input's descriptor
volatile sig_atomic_t g_errorFd = -1;  // the error output's, when it has one

void RestoreTerminalAndQuit(int)
{
    if (g_echoOff)
        tcsetattr(g_terminal, TCSAFLUSH, &g_savedTerminal);
    static const char nl = '\n';
    if (g_errorFd >= 0)
        (void)!write(g_errorFd, &nl, 1);
    _exit(128 + SIGINT);
}

// One line of the run's input, its line end removed; on a terminal the
// typing is not echoed.
QString ReadPassword()
{
    QIODevice &in = InputDevice();
    const int terminal = TerminalOf(in);
    struct sigaction previous = {};
    bool handlerSet = false;
    if (terminal >= 0 && tcgetattr(terminal, &g_savedTerminal) == 0) {
        g_terminal = terminal;
        g_errorFd = DescriptorOf(ErrorDevice());
        struct sigaction sa = {};
        sa.sa_handler = RestoreTerminalAndQuit;
        sigemptyset(&sa.sa_mask);
        handlerSet = sigaction(SIGINT, &sa, &previous) == 0;
        struct termios silent = g_savedTerminal;
        silent.c_lflag &= ~tcflag_t(ECHO);
        silent.c_lflag |= ECHONL;
        Err(QStringLiteral("Mot de passe : "));
        if (tcsetattr(terminal, TCSAFLUSH, &silent) == 0)
            g_echoOff = 1;
    }
    QByteArray line;
    char c = 0;
    while (in.getChar(&c) && c != '\n')
        line.append(c);
    if (line.endsWith('\r'))
        line.chop(1);
    if (g_echoOff) {
        tcsetattr(terminal, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    if (handlerSet)
        sigaction(SIGINT, &previous, nullptr);
    return QString::fromLocal8Bit(line);
}

int WriteAndCheck(bool ipMode, const QString &login, const QString &password)
{
    const QString file = Config().settingsFile;
    const OptionsError error = ValidateAndWriteOptions(file, ipMode, login, password);
    if (error != OptionsError::None) {
        Message(OptionsErrorTitle(error), QStringLiteral("Veuillez saisir cette information."));
        return ExitUsage;
    }
    // The settings file reports no write error of its own: read it back.
    const QString section = QStringLiteral("OPTIONS");
    const bool written = LireINI(section, QStringLiteral("Mode"), file)
            == (ipMode ? QLatin1String("1") : QLatin1String("2"))
        && LireINI(section, QStringLiteral("Login"), file) == (ipMode ? QString() : login.toUpper());
    if (!written) {
        Message(QStringLiteral("Écriture impossible"),
                QStringLiteral("Le fichier de paramètres ") + file + QStringLiteral(" n'a pas pu être écrit."));
        return ExitFile;
    }
    Err(QStringLiteral("Paramètres enregistrés dans ") + file + QStringLiteral(".\n"));
    InetControl http;
    return ReportStatus(FetchStatus(http), false);
}

int RunLogin(QCommandLineParser &, const QStringList &args)
{
    return WriteAndCheck(false, args.at(0), ReadPassword());
}

int RunIpMode(QCommandLineParser &, const QStringList &)
{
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
    c.setup = [](QCommandLineParser &) {};
    c.run = RunIpMode;
    return c;
}
