/*
 * Keeps the one AppConfig of the process and layers its sources: build defaults first, then
 * environment variables, then command-line options, each overwriting the one before. Everything
 * goes through the reference Config() returns, so a change is seen by all later readers.
 */
#include "Config.h"

#include "FichiersINI.h"

#include <QCommandLineParser>
#include <QProcessEnvironment>

namespace {

// settingsFile stays empty here; Config() fills it in.
AppConfig MakeDefaults()
{
    AppConfig c;
    c.serviceUrl = WithTrailingSlash(QStringLiteral(TRIVANE_SERVICE_URL));
    c.siteUrl = WithTrailingSlash(QStringLiteral(TRIVANE_SITE_URL));
    c.httpTimeoutMs = TRIVANE_HTTP_TIMEOUT_MS;
    return c;
}

const QString kServiceOpt = QStringLiteral("service-url");
const QString kSiteOpt = QStringLiteral("site-url");
const QString kSettingsOpt = QStringLiteral("settings");

} // namespace

AppConfig &Config()
{
    static AppConfig config = MakeDefaults();
    // The path depends on the program's folder, known only once a QCoreApplication exists. A first
    // call before that settles on the user's own folder, and the path is then kept because it is
    // no longer empty.
    if (config.settingsFile.isEmpty())
        config.settingsFile = ResolveSettingsPath();
    return config;
}

QString WithTrailingSlash(const QString &url)
{
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

void AddCommonOptions(QCommandLineParser &parser)
{
    parser.addOption({kServiceOpt, QStringLiteral("Adresse de base du service Olmero."), QStringLiteral("url")});
    parser.addOption({kSiteOpt, QStringLiteral("Adresse de base du site Olmero."), QStringLiteral("url")});
    parser.addOption(
        {kSettingsOpt, QStringLiteral("Fichier de paramètres Trivane.ini à utiliser."), QStringLiteral("fichier")});
}

void ApplyEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    AppConfig &c = Config();
    if (env.contains(QStringLiteral("TRIVANE_SERVICE_URL")))
        c.serviceUrl = WithTrailingSlash(env.value(QStringLiteral("TRIVANE_SERVICE_URL")));
    if (env.contains(QStringLiteral("TRIVANE_SITE_URL")))
        c.siteUrl = WithTrailingSlash(env.value(QStringLiteral("TRIVANE_SITE_URL")));
    // An empty variable counts as no override, so the default search for the file runs again.
    if (env.contains(QStringLiteral("TRIVANE_SETTINGS")))
        c.settingsFile = ResolveSettingsPath(env.value(QStringLiteral("TRIVANE_SETTINGS")));
    bool ok = false;
    // A missing variable, "0", "-5" or "30s" fails the test below and leaves the timeout as it
    // was.
    const int timeout = env.value(QStringLiteral("TRIVANE_HTTP_TIMEOUT_MS")).toInt(&ok);
    if (ok && timeout > 0)
        c.httpTimeoutMs = timeout;
}

// The parser must have been through AddCommonOptions and have parsed its arguments. The timeout
// has no option, so only the environment can change it here.
void ApplyCommonOptions(const QCommandLineParser &parser)
{
    ApplyEnvironment();
    AppConfig &c = Config();
    if (parser.isSet(kServiceOpt))
        c.serviceUrl = WithTrailingSlash(parser.value(kServiceOpt));
    if (parser.isSet(kSiteOpt))
        c.siteUrl = WithTrailingSlash(parser.value(kSiteOpt));
    // A relative path is made absolute against the current directory at this moment, so a later
    // change of directory does not move the file.
    if (parser.isSet(kSettingsOpt))
        c.settingsFile = ResolveSettingsPath(parser.value(kSettingsOpt));
}

QString SupportEmail()
{
    return QStringLiteral(TRIVANE_SUPPORT_EMAIL);
}

int VersionMajor()
{
    return TRIVANE_VERSION_MAJOR;
}
int VersionMinor()
{
    return TRIVANE_VERSION_MINOR;
}
int VersionRevision()
{
    return TRIVANE_VERSION_REVISION;
}
