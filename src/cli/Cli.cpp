// trivane-cli: the lookups, the account commands and the batch run of
// Trivane from a terminal or a script, as one call.
#include "Cli.h"

#include "CliCommon.h"

#include "settings/Config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>

namespace {

// The parser's own words in French (its usage line, headings and errors).
class ParserTranslator : public QTranslator {
public:
    // A QTranslator with no file loaded counts as empty. The words of this one are in code, so it
    // has to say that it holds some.
    bool isEmpty() const override { return false; }
    // Qt asks the installed translators for every tr() text of the process. A null string means
    // "not mine", and Qt then goes on to the next translator or to the source text; an empty but
    // non-null one would be shown as it is.
    QString translate(const char *context, const char *source, const char * = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return QString();
        // Built once, at the first lookup. The keys have to match Qt's source strings byte for
        // byte: a text that differs, or is not listed, gives a null string and stays in English.
        static const QHash<QByteArray, QString> words = {
            {"Usage: %1", QStringLiteral("Utilisation : %1")},
            {"Options:", QStringLiteral("Options :")},
            {"Arguments:", QStringLiteral("Arguments :")},
            {"[options]", QStringLiteral("[options]")},
            {"Unknown option '%1'.", QStringLiteral("Option inconnue : « %1 ».")},
            {"Unknown options: %1.", QStringLiteral("Options inconnues : %1.")},
            {"Missing value after '%1'.", QStringLiteral("Valeur manquante après « %1 ».")},
            {"Unexpected value after '%1'.", QStringLiteral("Valeur inattendue après « %1 ».")},
        };
        return words.value(QByteArray(source));
    }
};

QList<CliCommand> Commands()
{
    // Built anew at each call, in the order in which the help lists the commands. Run also spells
    // out the names in the help of its "commande" argument, so a new command goes in both places.
    return {LookupCommand(), StatusCommand(), LoginCommand(), IpModeCommand(),
            BatchCommand(),  EncodeCommand(), DecodeCommand()};
}

// Two lines per command, name with syntax and then description, followed by the exit codes.
QString CommandList()
{
    QString text = QStringLiteral("\nCommandes :\n");
    for (const CliCommand &c : Commands()) {
        const QString head = QStringLiteral("  ") + c.name
            + (c.syntax.isEmpty() ? QString() : QLatin1Char(' ') + c.syntax);
        text += head + QLatin1Char('\n') + QStringLiteral("      ") + c.description + QLatin1Char('\n');
    }
    // These numbers repeat the values of the Exit constants that the commands return, and the help
    // text of each command repeats some of them: a changed code has to be changed in all of these.
    text += QStringLiteral(
        "\n« trivane-cli COMMANDE --help » décrit une commande.\n"
        "Codes de sortie : 0 terminé ou trouvé, 1 numéro non répertorié, 2 mauvaise utilisation ou\n"
        "numéro invalide, 3 compte inconnu, non identifié ou en attente de confirmation, 4 unités\n"
        "épuisées, 5 service injoignable, en erreur ou transfert échoué, 6 fichier illisible ou non\n"
        "écrit, 7 traitement terminé avec des numéros en erreur.\n");
    return text;
}

// The parser's words for as long as a run lasts; other code of the same
// process keeps its own.
class TranslatorScope {
public:
    TranslatorScope() { QCoreApplication::installTranslator(&m_translator); }
    // The destructor's body runs before m_translator is destroyed, so Qt is not left holding a
    // pointer to a dead translator.
    ~TranslatorScope() { QCoreApplication::removeTranslator(&m_translator); }
    TranslatorScope(const TranslatorScope &) = delete;
    TranslatorScope &operator=(const TranslatorScope &) = delete;

private:
    ParserTranslator m_translator;
};

// The parser names the process's own program on its usage line: name the
// program of this run instead (the same one, unless it runs in a test).
QString HelpText(const QCommandLineParser &parser, const QString &program)
{
    QString text = parser.helpText();
    // Has to equal the translation of "Usage: %1" in ParserTranslator, up to the %1. If the two
    // differ, startsWith fails and the process's own program name stays in the help.
    const QString prefix = QStringLiteral("Utilisation : ");
    const QStringList own = QCoreApplication::arguments();
    // The name is cut out by position, right after the prefix: "Utilisation : /tmp/tests
    // [options]" becomes "Utilisation : trivane-cli [options]". The same name further down in the
    // text is left alone.
    if (!own.isEmpty() && text.startsWith(prefix + own.constFirst()))
        text.replace(prefix.size(), own.constFirst().size(), program);
    return text;
}

// Parses twice with one parser: first with the common options, to find the command's name, then
// with that command's own options and arguments added. It calls parse() and not process(), because
// process() ends the whole process on an error, while here each outcome has to come back as an
// exit status.
int Run(const QStringList &given)
{
    // The parser takes the first argument for the program's name.
    const QStringList arguments = given.isEmpty() ? QStringList{QStringLiteral("trivane-cli")} : given;
    const QString program = arguments.constFirst();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Trivane en ligne de commande : recherches, état du compte et "
                                                    "traitement automatique de fichiers Olmero Pro."));
    AddCommonOptions(parser);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Affiche cette aide (celle de la commande quand elle est donnée)."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Affiche la version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("commande"),
                                 QStringLiteral("lookup, status, login, ip-mode, batch, encode ou decode."),
                                 QStringLiteral("commande [options de la commande]"));

    // First pass: which command. Its own options are unknown here.
    parser.parse(arguments);
    // Errors of this pass are ignored once a name is found, since the command's options still
    // count as unknown. An unknown option does not take its value either: "batch --jobs 8 f.txt"
    // gives batch, 8 and f.txt here, so only the first word can be relied on.
    const QStringList first = parser.positionalArguments();
    const QString name = first.value(0);
    if (name.isEmpty()) {
        if (parser.isSet(version)) {
            Out(QStringLiteral("trivane-cli ") + CliVersion() + QLatin1Char('\n'));
            return ExitOk;
        }
        if (parser.isSet(help)) {
            Out(HelpText(parser, program) + CommandList());
            return ExitOk;
        }
        // With no command to blame, a parse error such as an unknown option says more than
        // "Commande manquante".
        if (!parser.errorText().isEmpty())
            Err(parser.errorText() + QLatin1Char('\n'));
        else
            Err(QStringLiteral("Commande manquante.\n"));
        Err(HelpText(parser, program) + CommandList());
        return ExitUsage;
    }

    CliCommand command;
    bool found = false;
    for (const CliCommand &c : Commands()) {
        if (c.name == name) {
            // Copied, because the list of Commands() ends with the loop. The names have to differ:
            // there is no break, so the last of two equal names would win.
            command = c;
            found = true;
        }
    }
    if (!found) {
        Err(QStringLiteral("Commande inconnue : « ") + name + QStringLiteral(" ».\n") + CommandList());
        return ExitUsage;
    }

    // Second pass, with the command's options and arguments.
    parser.clearPositionalArguments();
    parser.setApplicationDescription(command.description
                                     + (command.help.isEmpty() ? QString() : QLatin1Char('\n') + command.help));
    // The command's name is still among the words to parse, so it is declared as an argument too,
    // and before setup adds the command's own, to keep the order of the usage line.
    parser.addPositionalArgument(command.name, command.description, command.name + QStringLiteral(" [options]"));
    command.setup(parser);
    const bool parsed = parser.parse(arguments);
    // Asked before the parse error is looked at, so --help answers even next to a wrong option.
    if (parser.isSet(help)) {
        Out(HelpText(parser, program));
        return ExitOk;
    }
    if (!parsed) {
        Err(parser.errorText() + QLatin1Char('\n') + QStringLiteral("« trivane-cli ") + command.name
            + QStringLiteral(" --help » décrit la commande.\n"));
        return ExitUsage;
    }
    QStringList args = parser.positionalArguments();
    args.removeFirst();
    // The parser does not count positional arguments, so it is done here. The commands rely on it:
    // with both limits at 1, RunLogin and RunBatch can read args.at(0) without a test.
    if (args.size() < command.minArgs || args.size() > command.maxArgs) {
        Err((args.size() < command.minArgs ? QStringLiteral("Argument manquant.\n")
                                           : QStringLiteral("Trop d'arguments.\n"))
            + QStringLiteral("Utilisation : trivane-cli ") + command.name
            + (command.syntax.isEmpty() ? QString() : QLatin1Char(' ') + command.syntax) + QLatin1Char('\n'));
        return ExitUsage;
    }
    // Comes after every check and before run, which finds the resulting settings in Config().
    ApplyCommonOptions(parser);
    return command.run(parser, args);
}

} // namespace

QString CliVersion()
{
    // The widths are minimums: 1, 2 and 3 give "1.02.0003", and a revision of five digits is
    // printed whole.
    return QStringLiteral("%1.%2.%3")
        .arg(VersionMajor())
        .arg(VersionMinor(), 2, 10, QLatin1Char('0'))
        .arg(VersionRevision(), 4, 10, QLatin1Char('0'));
}

int RunCli(const QStringList &arguments, QIODevice &out, QIODevice &err, QIODevice &in)
{
    // The three guards are undone in reverse order when Run returns, by whichever path: settings
    // first, then the translator, then the streams.
    const CliStreams streams(out, err, in);
    const TranslatorScope translator;
    // The options and the environment of a run change the process-wide
    // settings; the next run in the same process starts from those found here.
    const ScopedConfig config;
    return Run(arguments);
}
