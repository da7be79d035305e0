// trivane: the window of the Olmero Pro reverse directory.
#include "shell/Config.h"
#include "shell/gui/FrmMain.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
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

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Trivane - l'annuaire inversé Olmero Pro."));
    parser.addHelpOption();
    parser.addVersionOption();
    AddCommonOptions(parser);
    parser.process(app);
    ApplyCommonOptions(parser);

    FrmMain frmMain;
    if (!frmMain.Form_Load())
        return 0;
    frmMain.show();
    return app.exec();
}
