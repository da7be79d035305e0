#include "OuvrirLien.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace {

OuvrirLienHandler &Handler()
{
    static OuvrirLienHandler handler;
    return handler;
}

// A scheme of two letters or more: "C:\dossier" is a Windows drive, not a scheme.
bool HasScheme(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(target).hasMatch();
}

} // namespace

QUrl OuvrirLienUrl(const QString &target)
{
    if (target.isEmpty())
        return QUrl();
    if (HasScheme(target)) {
        // Addresses are built with their values already escaped: keep them.
        const QUrl url(target, QUrl::TolerantMode);
        if (url.isValid())
            return url;
    }
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(target).absoluteFilePath()));
}

void OuvrirLien(const QString &target)
{
    if (Handler()) {
        Handler()(target);
        return;
    }
    const QUrl url = OuvrirLienUrl(target);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

OuvrirLienHandler SetOuvrirLienHandler(OuvrirLienHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}
