#include "RequeteNumero.h"

#include "account/Cryptage.h"
#include "account/Options.h"
#include "http/InetControl.h"
#include "lookup/GesNum.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"
#include "shell/Internet.h"

#include <QMutex>

QString RequeteNumeroAddress(const QString &serviceBase, const QString &num, bool proche, int plus,
                             const QString &settingsFile)
{
    // The grouped number goes in with its spaces: the HTTP client sends them
    // as %20 and the service expects the grouping.
    QString address = serviceBase + QStringLiteral("ResultatBox.asp?num=") + num + QStringLiteral("&indicatif=")
        + ChiffresSeuls(num, 4);
    if (proche)
        address += QStringLiteral("&proche=1");
    if (plus > 0)
        address += QStringLiteral("&plus=") + QString::number(plus);
    // Read afresh for every request: the options panel may have changed them.
    const Identification id = ReadIdentification(settingsFile);
    if (id.mode == QLatin1String("2")) {
        // The same account before every lookup of a batch: encoded once.
        // Shared under a lock, not thread_local: with MinGW a thread_local
        // object with a destructor corrupts the heap when its thread ends.
        static QMutex cacheMutex;
        static QString lastLogin, lastPassword, lastQuery;
        const QMutexLocker lock(&cacheMutex);
        if (lastQuery.isNull() || id.login != lastLogin || id.password != lastPassword) {
            lastLogin = id.login;
            lastPassword = id.password;
            lastQuery = QStringLiteral("&login=") + EncodeURL(id.login) + QStringLiteral("&mdp=") + EncodeURL(id.password);
        }
        address += lastQuery;
    }
    return address;
}

LookupReply RequeteNumero(InetControl &http, const QString &num, bool proche, int plus)
{
    const AppConfig &config = Config();
    const QString address = RequeteNumeroAddress(config.serviceUrl, num, proche, plus, config.settingsFile);
    const FetchResult fetched = http.Fetch(address);

    LookupReply reply;
    reply.transferOk = fetched.ok;
    reply.error = fetched.error;
    reply.failure = fetched.failure;
    reply.why = fetched.why;
    reply.httpStatus = fetched.httpStatus;
    reply.mayPassLater = FetchMayPassLater(fetched);
    reply.retryAfterMs = fetched.retryAfterMs;
    if (fetched.ok) {
        // Unscrambled on the bytes: a long reply is converted to text once.
        QByteArray plain;
        reply.text = FromCp1252(DecrypteXorBytes(fetched.body, &plain) ? plain : fetched.body);
    }
    if (http.StillExecuting())
        http.Cancel();
    return reply;
}
