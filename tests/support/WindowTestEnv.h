#pragma once
// What every suite that starts the real window against olmero-service sets
// up: the programs' base addresses on the test service, and a settings file
// and instance lock of the test's own, so that tests never share state.
//
//     WindowTestScope scope;             // one per test (init() to cleanup())
//     QVERIFY(scope.Identify("2", "DEMO", "demo"));
//     auto w = scope.Load();             // Form_Load + show
//     QCOMPARE(scope.seam().Titles(), ...);
#include "account/Options.h"
#include "chrome/FrmMsgBox.h"
#include "settings/Config.h"
#include "shell/gui/FrmMain.h"
#include "support/ScopedHooks.h"
#include "support/ServiceProcess.h"
#include "support/Waits.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

inline void PointConfigAtService(const ServiceProcess &service, int httpTimeoutMs = 10000)
{
    Config().serviceUrl = service.baseUrl();
    Config().siteUrl = service.siteUrl();
    Config().httpTimeoutMs = httpTimeoutMs;
}

// Returns the settings file path inside dir, now the programs' settings file.
inline QString UseTemporarySettings(const QTemporaryDir &dir)
{
    const QString settings = dir.filePath(QStringLiteral("Trivane.ini"));
    Config().settingsFile = settings;
    qputenv("TRIVANE_INSTANCE_LOCK", dir.filePath(QStringLiteral("Trivane.lock")).toLocal8Bit());
    return settings;
}

// One test's surroundings for the real window: its own settings file and
// instance lock, message boxes closed at once and recorded, links recorded
// instead of opened, the machine on line. The configuration and every hook
// come back as they were when it goes, whatever the test did meanwhile.
class WindowTestScope {
public:
    WindowTestScope()
        : m_settings(UseTemporarySettings(m_dir)), m_links([this](const QString &target) { m_opened << target; }),
          m_online(true)
    {
        m_seam.emplace();
    }
    ~WindowTestScope()
    {
        if (m_hadLock)
            qputenv("TRIVANE_INSTANCE_LOCK", m_previousLock);
        else
            qunsetenv("TRIVANE_INSTANCE_LOCK");
    }
    WindowTestScope(const WindowTestScope &) = delete;
    WindowTestScope &operator=(const WindowTestScope &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    const QTemporaryDir &dir() const { return m_dir; }
    QString settings() const { return m_settings; }
    QStringList &opened() { return m_opened; } // the links the window opened, in order
    MessageBoxSeam &seam() { return *m_seam; }
    ScopedConnexionOverride &online() { return m_online; }

    // A new record of messages, the boxes answered by onShown (the old seam
    // goes first: it restores the hook it replaced).
    void FreshSeam(MessageBoxHook onShown = &MessageBoxSeam::CloseAtOnce)
    {
        m_seam.reset();
        m_seam.emplace(std::move(onShown));
    }

    // Writes the identification as the options panel does ("1" IP, "2"
    // login, "" none); false when the panel would have refused it.
    bool Identify(const QString &mode, const QString &login = QString(), const QString &password = QString())
    {
        if (mode == QLatin1String("1"))
            return ValidateAndWriteOptions(m_settings, true, QString(), QString()) == OptionsError::None;
        if (mode == QLatin1String("2"))
            return ValidateAndWriteOptions(m_settings, false, login, password) == OptionsError::None;
        return true;
    }

    // The real start-up of the window (with the number of its command line,
    // if any); null when it refused to start.
    static std::unique_ptr<FrmMain> Load(const QString &numero = QString())
    {
        auto w = std::make_unique<FrmMain>();
        if (!w->Form_Load(numero))
            return {};
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get(), kWait))
            qWarning("window not exposed");
        return w;
    }

private:
    ScopedConfig m_config;
    bool m_hadLock = qEnvironmentVariableIsSet("TRIVANE_INSTANCE_LOCK");
    QByteArray m_previousLock = qgetenv("TRIVANE_INSTANCE_LOCK");
    QTemporaryDir m_dir;
    QString m_settings;
    QStringList m_opened;
    ScopedOuvrirLienHandler m_links;
    ScopedConnexionOverride m_online;
    std::optional<MessageBoxSeam> m_seam;
};
