#pragma once
// How the window reaches the screen. A window holding web views is, by
// default, composed through the GPU on every repaint: the whole window, for
// a single changed label. Where OpenGL is a software rasterizer (virtual
// machines, remote desktops, servers without a GPU) that composition is done
// by the CPU, about 10 ms for each repaint of the main window, so the web
// views are then drawn in software too and the window repaints like any
// other widget window: only what changed. A build without a web engine
// (WebViewCompositing_pane.cpp) has nothing to choose.
#include <QString>
#include <QStringView>

struct WebViewCompositing {
    bool software = false;        // web views drawn in software, the window not composed
    bool fromEnvironment = false; // the user chose through Qt's own variables
    QString renderer;             // OpenGL's renderer, empty when there is none
};

// Chooses, once, after the application exists and before the first web view
// is built. QT_QUICK_BACKEND (or its older QMLSCENE_DEVICE) and
// QSG_RHI_BACKEND set by the user are left to Qt.
WebViewCompositing ChooseWebViewCompositing();

// Whether an OpenGL renderer string names a rasterizer that runs on the CPU.
bool IsSoftwareRenderer(QStringView renderer);
