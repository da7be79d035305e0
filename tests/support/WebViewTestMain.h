#pragma once
// The main() of a suite that opens the window's web views: Qt WebEngine wants its
// sandbox off when run as root, shared GL contexts set before the
// application exists, Qt's own words in French and the window composed as
// trivane chooses, as trivane does; and the window's own closing must not
// end the suite.
#include "shell/gui/QtTranslations.h"
#include "shell/gui/WebViewCompositing.h"
#include "support/ProcessControl.h"

#include <QApplication>
#include <QTest>


#define WEBVIEW_TEST_MAIN(TestObject)                                     \
    int main(int argc, char *argv[])                                      \
    {                                                                     \
        if (RunsAsRoot())                                                 \
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && DefaultTestPlatform()) \
            qputenv("QT_QPA_PLATFORM", DefaultTestPlatform());            \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);       \
        QApplication app(argc, argv);                                     \
        QApplication::setQuitOnLastWindowClosed(false);                   \
        InstallQtTranslations();                                          \
        ChooseWebViewCompositing();                                       \
        TestObject test;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        return QTest::qExec(&test, argc, argv);                           \
    }
