#pragma once
// Run-time settings of the programs: the two base addresses, the settings
// file and the HTTP bound. Defaults come from the build; --service-url,
// --site-url, --settings and the TRIVANE_* environment variables override them.
#include <QString>

class QCommandLineParser;

struct AppConfig {
    QString serviceUrl;   // ends with "/"
    QString siteUrl;      // ends with "/"
    QString settingsFile; // full path of Trivane.ini
    int httpTimeoutMs = 30000;
};

// The process-wide configuration, filled from the build defaults on first use.
AppConfig &Config();

// Keeps the configuration as it is now and puts it back when it goes: for
// code that changes it for a while in a process that goes on (a command run
// in a test's process, a test pointing the service elsewhere).
class ScopedConfig {
public:
    ScopedConfig() : m_saved(Config()) {}
    ~ScopedConfig() { Config() = m_saved; }
    ScopedConfig(const ScopedConfig &) = delete;
    ScopedConfig &operator=(const ScopedConfig &) = delete;

private:
    const AppConfig m_saved;
};

// Adds --service-url, --site-url and --settings to a parser.
void AddCommonOptions(QCommandLineParser &parser);
// Applies environment variables, then the parser's options (options win).
void ApplyCommonOptions(const QCommandLineParser &parser);
// Environment only (for programs without a parser, and tests).
void ApplyEnvironment();

// "http://host:1/x" -> "http://host:1/x/"
QString WithTrailingSlash(const QString &url);

QString SupportEmail();
int VersionMajor();
int VersionMinor();
int VersionRevision();
