// The banner page and the version page on any body: parsing never fails, a
// banner line is a whole line of the page, and a version is never newer
// than itself.
#include "FuzzCheck.h"

#include "shell/Banner.h"
#include "shell/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = FromCp1252(FuzzBytes(data, size));

    const BannerLines lines = ParseTextes(body);
    for (const std::optional<QString> &line : {lines.line1, lines.line2, lines.line3})
        if (line)
            FUZZ_CHECK(!line->contains(QStringLiteral("\r\n")) && body.contains(QLatin1Char('=') + *line + QStringLiteral("\r\n")));

    const int own[][3] = {{3, 0, 6}, {0, 0, 0}, {2147483647, 99, 9999}};
    for (const auto &v : own)
        (void)VersionIsNewer(body, v[0], v[1], v[2]);
    FUZZ_CHECK(!VersionIsNewer(QStringLiteral("3.00.0006"), 3, 0, 6));
    // A page naming exactly our version is not newer.
    FUZZ_CHECK(!VersionIsNewer(QStringLiteral("%1.%2.%3").arg(size % 7).arg(size % 11).arg(size % 13), int(size % 7),
                               int(size % 11), int(size % 13)));
    (void)VersionNoticeBody(body);
    (void)VersionNoticeTitle();
    return 0;
}
