// What both forms of the embedded web views share (EmbeddedBrowser_webengine.cpp,
// EmbeddedBrowser_pane.cpp give the rest).
#include "EmbeddedBrowser.h"

#include "http/InetControl.h"

void EmbeddedBrowser::Navigate(const QString &address)
{
    Navigate(AddressToUrl(address));
}

QString EmbeddedBrowser::LocationURL() const
{
    return url().toString(QUrl::FullyEncoded);
}

void EmbeddedBrowser::Loaded()
{
    const QString address = LocationURL();
    emit DownloadComplete(address);
    emit DocumentComplete(address);
}
