#pragma once
// The banner page "textes.htm" and the version page "version.htm".
#include <QString>
#include <optional>

struct BannerLines {
    std::optional<QString> line1, line2, line3;
};
BannerLines ParseTextes(const QString &body);

// True when the version page names a newer version than major.minor.revision.
bool VersionIsNewer(const QString &page, int major, int minor, int revision);
QString VersionNoticeTitle();
QString VersionNoticeBody(const QString &page);
