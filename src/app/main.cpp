// trivane: the window of the Olmero Pro reverse directory.
#include "chrome/Accessibilite.h"
#include "instance/gui/InstanceUnique.h"
#include "settings/Config.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/QtTranslations.h"
#include "shell/gui/WebViewCompositing.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    // Screen readers read the pages of the web views too.
    DemandeAccessibiliteWeb();
    // The embedded web views share their graphics context with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trivane"));
    QApplication::setOrganizationName(QStringLiteral("Olmero"));
    // The desktop entry's name: the Wayland application id, by which the dock
    // finds the entry's icon (on X11 the window class "Trivane" does).
    QGuiApplication::setDesktopFileName(QStringLiteral(TRIVANE_APP_ID));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(VersionMajor()).arg(VersionMinor()).arg(VersionRevision()));

    if (!InstallQtTranslations())
        qWarning("trivane: Qt's French translations are missing (qt6-translations-l10n); Qt's own words stay in English");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Trivane - l'annuaire inversé Olmero Pro."));
    parser.addHelpOption();
    parser.addVersionOption();
    AddCommonOptions(parser);
    parser.addPositionalArgument(
        QStringLiteral("numero"),
        QStringLiteral("Numéro à rechercher dès le démarrage : 01 23 45 67 89, +33 1 23 45 67 89 ou "
                       "tel:+33123456789. Si Trivane est déjà lancé, la recherche se fait dans sa fenêtre."),
        QStringLiteral("[numero]"));
    parser.process(app);
    ApplyCommonOptions(parser);

    // "trivane 01 23 45 67 89" comes as five words: one number.
    const QString numero = parser.positionalArguments().join(QLatin1Char(' '));

    // Whether another window runs is settled before anything of one is built
    // here: a second start hands its number to that window, or says why not,
    // and ends.
    auto instance = std::make_unique<InstanceUnique>();
    if (!instance->Acquire()) {
        DemarrageSecond(numero, instance->path());
        return 0;
    }

    ChooseWebViewCompositing();
    FrmMain frmMain;
    frmMain.AdopteInstance(std::move(instance));
    if (!frmMain.Form_Load(numero))
        return 0;
    frmMain.show();
    return app.exec();
}
