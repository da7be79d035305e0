#include "Banner.h"

#include <QStringList>

BannerLines ParseTextes(const QString &body)
{
    BannerLines lines;
    const QStringList pieces = body.split(QStringLiteral("\r\n"));
    // The text after the final CR LF is never a line of the page: empty when
    // the page ends with a line break, an unfinished line otherwise.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (piece.trimmed().isEmpty() || eq < 0)
            continue;
        // The key is not trimmed: "topligne1 =" is another key.
        const QString key = piece.left(eq).toLower();
        const QString value = piece.mid(eq + 1);
        if (key == QLatin1String("topligne1"))
            lines.line1 = value;
        else if (key == QLatin1String("topligne2"))
            lines.line2 = value;
        else if (key == QLatin1String("topligne3"))
            lines.line3 = value;
    }
    return lines;
}

namespace {

bool AllDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

bool VersionIsNewer(const QString &page, int major, int minor, int revision)
{
    if (page.isEmpty())
        return false;
    const QStringList parts = page.split(QLatin1Char('.'));
    const int own[3] = {major, minor, revision};
    QString local, remote;
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
        QString mine = QString::number(own[i]);
        QString theirs = parts.at(i);
        const qsizetype width = qMax(mine.size(), theirs.size());
        mine = mine.rightJustified(width, QLatin1Char('0'));
        theirs = theirs.rightJustified(width, QLatin1Char('0'));
        local += mine;
        remote += theirs;
    }
    // Digits only: a sign, a space or a letter anywhere means the page is not
    // a version number, and so does a number past the 32-bit range.
    if (!AllDigits(local) || !AllDigits(remote))
        return false;
    bool okLocal = false, okRemote = false;
    const int localNumber = local.toInt(&okLocal);
    const int remoteNumber = remote.toInt(&okRemote);
    if (!okLocal || !okRemote)
        return false;
    return localNumber < remoteNumber;
}

QString VersionNoticeTitle()
{
    return QStringLiteral("Nouvelle version disponible");
}

QString VersionNoticeBody(const QString &page)
{
    return QStringLiteral("Une nouvelle version ") + page
        + QStringLiteral(" de Trivane est désormais disponible. Nous vous invitons à la télécharger sur votre espace "
                         "Compte.\r\n"
                         "Il vous suffit pour cela de cliquer sur le bouton 'Mon compte' dans l'application Trivane "
                         "puis une fois connecté dans votre espace sur le lien 'téléchargement'");
}
