// trivane-cli encode and decode: the three-digit form, for reading the
// addresses and replies that carry it.
#include "CliCommon.h"

#include "account/Cryptage.h"

#include <QCommandLineParser>

namespace {

int RunEncode(QCommandLineParser &parser, const QStringList &args)
{
    int key = -1;
    if (parser.isSet(QStringLiteral("key"))) {
        bool ok = false;
        key = parser.value(QStringLiteral("key")).toInt(&ok);
        if (!ok || key < 0 || key > 255) {
            Err(QStringLiteral("La clé doit être un nombre de 0 à 255.\n"));
            return ExitUsage;
        }
    }
    Out(CrypteXor(args.at(0), key) + QLatin1Char('\n'));
    return ExitOk;
}

int RunDecode(QCommandLineParser &, const QStringList &args)
{
    const QString text = args.at(0).trimmed();
    const QString plain = DecrypteXor(text);
    // A text that is not in the form comes back unchanged; an encoded text
    // never decodes to itself (it is longer than what it holds).
    if (plain == text) {
        Err(QStringLiteral("Ce texte n'est pas sous la forme brouillée à trois chiffres.\n"));
        return ExitUsage;
    }
    Out(plain + QLatin1Char('\n'));
    return ExitOk;
}

} // namespace

CliCommand EncodeCommand()
{
    CliCommand c;
    c.name = QStringLiteral("encode");
    c.syntax = QStringLiteral("TEXTE [--key K]");
    c.description = QStringLiteral("Brouille un texte sous la forme à trois chiffres.");
    c.help = QStringLiteral("Sans --key, la clé est tirée au hasard entre 13 et 110.");
    c.minArgs = c.maxArgs = 1;
    c.setup = [](QCommandLineParser &p) {
        p.addPositionalArgument(QStringLiteral("texte"), QStringLiteral("Texte à brouiller."));
        p.addOption({QStringLiteral("key"), QStringLiteral("Clé de 0 à 255."), QStringLiteral("K")});
    };
    c.run = RunEncode;
    return c;
}

CliCommand DecodeCommand()
{
    CliCommand c;
    c.name = QStringLiteral("decode");
    c.syntax = QStringLiteral("TEXTE");
    c.description = QStringLiteral("Rend le texte clair d'une forme à trois chiffres.");
    c.help = QStringLiteral("Code de sortie 2 quand le texte n'est pas sous cette forme.");
    c.minArgs = c.maxArgs = 1;
    c.setup = [](QCommandLineParser &p) {
        p.addPositionalArgument(QStringLiteral("texte"), QStringLiteral("Texte brouillé (chiffres)."));
    };
    c.run = RunDecode;
    return c;
}
