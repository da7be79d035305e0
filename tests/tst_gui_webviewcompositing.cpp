// How the window is composed: in software where OpenGL runs on the CPU, so
// that a changed label does not make the CPU compose the whole window again.
#include "shell/gui/WebViewCompositing.h"

#include <QQuickWindow>
#include <QtTest>

class TestGuiWebViewCompositing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void isSoftwareRenderer_data();
    void isSoftwareRenderer();
    // Runs before the probe: once the scene graph is set to software it
    // stays so for the process.
    void environmentIsLeftToQt_data();
    void environmentIsLeftToQt();
    void probeSetsTheSceneGraph();
};

void TestGuiWebViewCompositing::initTestCase()
{
    // The cases set these themselves; none may come from the shell that
    // runs the suite.
    for (const char *variable : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        qunsetenv(variable);
}

void TestGuiWebViewCompositing::isSoftwareRenderer_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    // clang-format off
    QTest::newRow("Mesa llvmpipe")  << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("Mesa softpipe")  << "softpipe" << true;
    QTest::newRow("Mesa swrast")    << "Software Rasterizer" << true;
    QTest::newRow("SwiftShader")    << "Google SwiftShader" << true;
    QTest::newRow("Windows GDI")    << "GDI Generic" << true;
    QTest::newRow("Windows WARP")   << "Microsoft Basic Render Driver" << true;
    QTest::newRow("letter case")    << "LLVMPIPE (LLVM 11.0.1, 128 bits)" << true;
    QTest::newRow("Intel")          << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    QTest::newRow("NVIDIA")         << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << false;
    // Hardware drivers built with LLVM name it too: only the rasterizer counts.
    QTest::newRow("AMD with LLVM")  << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)" << false;
    // Virtual GPUs that hand the work to the host's GPU.
    QTest::newRow("VMware SVGA3D")  << "SVGA3D; build: RELEASE;  LLVM;" << false;
    QTest::newRow("virgl")          << "virgl (AMD Radeon RX 6600)" << false;
    // clang-format on
}

void TestGuiWebViewCompositing::isSoftwareRenderer()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(IsSoftwareRenderer(renderer), software);
}

void TestGuiWebViewCompositing::environmentIsLeftToQt_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("GPU asked for") << QByteArray("QSG_RHI_BACKEND") << QByteArray("opengl");
    QTest::newRow("older variable") << QByteArray("QMLSCENE_DEVICE") << QByteArray("rhi");
}

void TestGuiWebViewCompositing::environmentIsLeftToQt()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    qputenv(variable.constData(), value);
    const WebViewCompositing choice = ChooseWebViewCompositing();
    qunsetenv(variable.constData());
    QVERIFY(choice.fromEnvironment);
    QVERIFY(!choice.software);
    // No probe: the user's word stands, whatever the machine has.
    QVERIFY(choice.renderer.isEmpty());
    QVERIFY(QQuickWindow::sceneGraphBackend() != QLatin1String("software"));
}

void TestGuiWebViewCompositing::probeSetsTheSceneGraph()
{
    const WebViewCompositing choice = ChooseWebViewCompositing();
    QVERIFY(!choice.fromEnvironment);
    // Whatever this machine has, the choice follows its renderer, and the
    // web views built next follow the choice.
    QCOMPARE(choice.software, choice.renderer.isEmpty() || IsSoftwareRenderer(choice.renderer));
    QCOMPARE(QQuickWindow::sceneGraphBackend() == QLatin1String("software"), choice.software);
}

QTEST_MAIN(TestGuiWebViewCompositing)
#include "tst_gui_webviewcompositing.moc"
