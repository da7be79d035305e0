/*
 * Picks how web views are drawn: a choice found in the environment is kept, otherwise a throwaway
 * OpenGL context is asked for its renderer, and a missing or CPU renderer switches Qt Quick to
 * software.
 */
#include "WebViewCompositing.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace {

// Empty when a step of the probe fails, which the caller takes as having no OpenGL.
QString OpenGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is current, as the driver owns the string.
    QString renderer = name ? QString::fromLatin1(name).trimmed() : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

bool IsSoftwareRenderer(QStringView renderer)
{
    // Mesa's rasterizers (llvmpipe, softpipe, the old swrast), Google's
    // SwiftShader, and Windows' own when no driver is installed.
    static const char16_t *const kSoftware[] = {u"llvmpipe",    u"softpipe",    u"Software Rasterizer",
                                                u"SwiftShader", u"GDI Generic", u"Microsoft Basic Render Driver"};
    for (const char16_t *name : kSoftware) {
        // Drivers add details to the name: "llvmpipe (256 bits)" still matches "llvmpipe".
        if (renderer.contains(QStringView(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

WebViewCompositing ChooseWebViewCompositing()
{
    WebViewCompositing choice;
    for (const char *variable : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            choice.fromEnvironment = true;
    }
    if (choice.fromEnvironment) {
        choice.software = QQuickWindow::sceneGraphBackend() == QLatin1String("software");
        // Returns before the probe, so renderer stays empty here.
        return choice;
    }
    choice.renderer = OpenGlRenderer();
    // Without OpenGL there is nothing to compose with: software is the one way.
    choice.software = choice.renderer.isEmpty() || IsSoftwareRenderer(choice.renderer);
    // Qt Quick reads this when its first window is built; set later, it has no effect.
    if (choice.software)
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    return choice;
}
