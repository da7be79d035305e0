// bare_webengine: the floor of the window's stack, a Qt WebEngine view in a
// plain window and nothing else, started the way trivane is. scripts/bench
// compares trivane's start-up time and idle memory with this one's.
//
//     bare_webengine [URL]     (about:blank when none is given)
#include "shell/gui/WebViewCompositing.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    // As trivane does: its web views share the window's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ChooseWebViewCompositing();
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("bare-webengine"));
    view.resize(800, 600);
    const QStringList args = QCoreApplication::arguments();
    view.setUrl(QUrl(args.size() > 1 ? args.at(1) : QStringLiteral("about:blank")));
    view.show();
    return app.exec();
}
