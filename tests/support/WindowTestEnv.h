#pragma once
// What every suite that starts the real window against olmero-service sets
// up: the programs' base addresses on the test service, and a settings file
// and instance lock of the test's own, so that tests never share state.
#include "support/ServiceProcess.h"
#include "shell/Config.h"

#include <QString>
#include <QTemporaryDir>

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
