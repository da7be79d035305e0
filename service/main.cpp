// olmero-service: a substitute Olmero service for trying Trivane, its
// end-to-end tests and its benchmarks. See service/README.md.
#include "DemoData.h"
#include "Html.h"
#include "Pages.h"
#include "ServiceServer.h"
#include "Store.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTime>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each open connection holds a worker while it is kept alive: twice the 64
// concurrent clients we promise, so a burst never waits on idle connections.
// The connection cap (RequestLimits.h) stays below it, so that a newcomer
// always finds a worker to make room for it.
constexpr int kWorkerThreads = 128;
constexpr int kListenBacklog = 256;
constexpr int kMaxSubscribers = 2000000;

void Usage(FILE *out)
{
    std::fputs("Usage : olmero-service --port N [--bind 127.0.0.1] [--db FICHIER] [--subscribers N]\n"
               "                      [--latency-ms N] [--plain] [--version-page TEXTE] [--ip-address ADRESSE]\n"
               "                      [--units LOGIN=N]...\n"
               "  --port N            port d'écoute (0 : un port libre) ; défaut 8080\n"
               "  --bind ADRESSE      adresse d'écoute ; défaut 127.0.0.1\n"
               "  --db FICHIER        base SQLite (créée au premier lancement) ; défaut olmero-demo.db, :memory: accepté\n"
               "  --subscribers N     nombre d'abonnés générés à la création de la base ; défaut 5000\n"
               "  --latency-ms N      délai ajouté à chaque réponse\n"
               "  --plain             réponses de recherche en clair (sinon brouillées, forme à trois chiffres)\n"
               "  --version-page T    contenu de version.htm ; défaut 3.00.0006\n"
               "  --ip-address A      adresse déclarée du compte BUREAU (mode IP) ; défaut 127.0.0.1\n"
               "  --units LOGIN=N     met les unités COMMANDE du compte à N au lancement (répétable)\n",
               out);
}

bool ParseInt(const QString &text, int min, int max, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}

// --units LOGIN=N: the units an account is given at every start, so that a
// benchmark or a big batch never depends on what earlier runs spent.
struct UnitsSetting
{
    QString login;
    qint64 units = 0;
};
QList<UnitsSetting> g_unitsSettings;

// Returns 0 to go on, else the exit code.
int ParseOptions(int argc, char **argv, ServiceOptions *o)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto next = [&](QString *value) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "olmero-service : valeur manquante après %s\n", qPrintable(a));
                return false;
            }
            *value = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            Usage(stdout);
            return -1;
        } else if (a == QLatin1String("--plain")) {
            o->plain = true;
        } else if (a == QLatin1String("--port")) {
            if (!next(&v) || !ParseInt(v, 0, 65535, &o->port)) {
                std::fprintf(stderr, "olmero-service : port invalide\n");
                return 2;
            }
        } else if (a == QLatin1String("--bind")) {
            if (!next(&v) || v.isEmpty())
                return 2;
            o->bind = v;
        } else if (a == QLatin1String("--db")) {
            if (!next(&v) || v.isEmpty())
                return 2;
            o->db = v;
        } else if (a == QLatin1String("--subscribers")) {
            if (!next(&v) || !ParseInt(v, 1, kMaxSubscribers, &o->subscribers)) {
                std::fprintf(stderr, "olmero-service : nombre d'abonnés invalide (1 à %d)\n", kMaxSubscribers);
                return 2;
            }
            o->subscribersGiven = true;
        } else if (a == QLatin1String("--latency-ms")) {
            if (!next(&v) || !ParseInt(v, 0, 600000, &o->latencyMs)) {
                std::fprintf(stderr, "olmero-service : délai invalide\n");
                return 2;
            }
        } else if (a == QLatin1String("--version-page")) {
            if (!next(&v))
                return 2;
            o->versionPage = v;
        } else if (a == QLatin1String("--ip-address")) {
            if (!next(&v) || v.isEmpty())
                return 2;
            o->ipAddress = v;
        } else if (a == QLatin1String("--units")) {
            const qsizetype eq = next(&v) ? v.lastIndexOf(QLatin1Char('=')) : -1;
            bool ok = false;
            const qint64 units = eq > 0 ? v.mid(eq + 1).toLongLong(&ok) : 0;
            if (!ok || units < 0 || units > 1000000000) {
                std::fprintf(stderr, "olmero-service : --units attend LOGIN=N (N de 0 à 1000000000)\n");
                return 2;
            }
            g_unitsSettings.append({v.left(eq), units});
        } else {
            std::fprintf(stderr, "olmero-service : option inconnue %s\n", qPrintable(a));
            Usage(stderr);
            return 2;
        }
    }
    return 0;
}

int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    const ssize_t written = write(g_signalPipe[1], &byte, 1);
    (void)written;
}

std::mutex g_logMutex;
// Set by the page handler for the request a worker thread is serving, so
// that the library's own logger only reports what never reached the pages.
thread_local bool t_logged = false;

// A request the library refused before reading it whole has no address,
// method or path. The path comes decoded: %0D%0A in it is a real line break.
QString OrDash(const std::string &text)
{
    return text.empty() ? QStringLiteral("-") : LogSafe(QString::fromStdString(text));
}

void LogLine(const httplib::Request &req, int status, const QString &query, qint64 ms)
{
    const QString line = QStringLiteral("%1 %2 %3 %4%5 -> %6 (%7 ms)\n")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                  OrDash(req.remote_addr), OrDash(req.method), OrDash(req.path),
                                  query.isEmpty() ? QString() : QLatin1Char('?') + query, QString::number(status),
                                  QString::number(ms));
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(g_logMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Opens the database, filling it on first start. Throws on a database that
// is not ours.
bool PrepareDatabase(Store &store, const ServiceOptions &options, QString *error)
{
    if (!store.open(options.db, error))
        return false;
    if (!store.isSeeded()) {
        std::fprintf(stderr, "olmero-service : création de la base de démonstration (%d abonnés)...\n",
                     options.subscribers);
        QElapsedTimer timer;
        timer.start();
        if (!SeedDemoData(store, options.subscribers, error)) {
            *error = QStringLiteral("la base n'a pas pu être créée : ") + *error;
            return false;
        }
        std::fprintf(stderr, "olmero-service : %lld abonnés créés en %.2f s\n",
                     static_cast<long long>(store.subscriberCount()), timer.elapsed() / 1000.0);
    } else if (options.subscribersGiven && store.subscriberCount() != options.subscribers) {
        std::fprintf(stderr,
                     "olmero-service : la base %s existe déjà avec %lld abonnés ; elle est gardée telle quelle "
                     "(supprimez-la pour en créer une de %d abonnés)\n",
                     qPrintable(options.db), static_cast<long long>(store.subscriberCount()), options.subscribers);
    }
    store.setDeclaredAddress(QStringLiteral("BUREAU"), options.ipAddress);
    for (const UnitsSetting &setting : g_unitsSettings) {
        const std::optional<Account> account = store.accountByLogin(setting.login);
        if (!account) {
            *error = QStringLiteral("--units : compte inconnu ") + setting.login;
            return false;
        }
        qint64 current = 0;
        for (const UnitLine &line : store.units(account->id))
            if (line.kind == QLatin1String("COMMANDE"))
                current = line.units;
        if (current != setting.units)
            store.addUnits(account->id, QStringLiteral("COMMANDE"), setting.units - current);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    ServiceOptions options;
    if (const int rc = ParseOptions(argc, argv, &options))
        return rc < 0 ? 0 : rc;

    // Ctrl+C and kill only write to a pipe; one thread reads it and stops the
    // server cleanly, so that the database is closed properly.
    if (pipe(g_signalPipe) != 0) {
        std::perror("olmero-service : pipe");
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ServiceServer server;
    std::atomic<bool> serving{false};
    std::thread([&server, &serving] {
        unsigned char signal = 0;
        while (read(g_signalPipe[0], &signal, 1) < 0 && errno == EINTR) {
        }
        // Before serving (a long first seeding) there is nothing to finish:
        // the uncommitted seed is rolled back and redone at the next start.
        if (!serving.load())
            std::_Exit(128 + signal);
        // The address is printed just before the server runs; a signal in
        // between would find nothing to stop yet.
        for (int i = 0; i < 500 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.stop();
    }).detach();

    Store store;
    QString error;
    try {
        if (!PrepareDatabase(store, options, &error)) {
            std::fprintf(stderr, "olmero-service : %s\n", qPrintable(error));
            return 1;
        }
    } catch (const std::exception &e) {
        // A file that is some other SQLite database, for instance.
        std::fprintf(stderr, "olmero-service : base %s inutilisable : %s\n", qPrintable(options.db), e.what());
        return 1;
    }

    Pages pages(store, options);
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    // Small replies on kept-alive connections must not wait for the peer's
    // delayed acknowledgement (about 40 ms a request otherwise).
    server.set_tcp_nodelay(true);
    int listenFd = -1;
    server.set_socket_options([&listenFd](socket_t sock) {
        // SO_REUSEADDR only: a second service on a port already taken must fail, not share it.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenFd = sock;
    });

    server.set_pre_routing_handler([&](const httplib::Request &req, httplib::Response &res) {
        QElapsedTimer timer;
        timer.start();
        t_logged = true;
        if (options.latencyMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.latencyMs));
        if (req.method != "GET" && req.method != "HEAD") {
            // Every page of the service is read with GET, forms included.
            res.status = 405;
            res.set_header("Allow", "GET, HEAD");
            res.set_content(ErrorPageHtml(QStringLiteral("Méthode refusée"),
                                                      QStringLiteral("Ce service ne répond qu'aux requêtes GET.")).toStdString(),
                            "text/html; charset=utf-8");
            LogLine(req, res.status, Query::FromTarget(QByteArray::fromStdString(req.target)).forLog(), timer.elapsed());
            return httplib::Server::HandlerResponse::Handled;
        }
        if (RequestHasBody(req)) {
            // Nothing the service answers takes a body; the connection ends with this reply.
            res.status = 400;
            res.set_content(ErrorPageHtml(QStringLiteral("Requête refusée"),
                                          QStringLiteral("Les requêtes GET de ce service ne portent pas de contenu."))
                                .toStdString(),
                            "text/html; charset=utf-8");
            LogLine(req, res.status, Query::FromTarget(QByteArray::fromStdString(req.target)).forLog(), timer.elapsed());
            return httplib::Server::HandlerResponse::Handled;
        }
        PageRequest request;
        request.path = QString::fromStdString(req.path);
        request.target = QByteArray::fromStdString(req.target);
        request.query = Query::FromTarget(request.target);
        request.remoteAddr = QString::fromStdString(req.remote_addr);
        const PageReply reply = pages.handle(request);
        res.status = reply.status;
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
        res.set_header("Cache-Control", "no-cache, no-store");
        if (!reply.location.isEmpty())
            res.set_header("Location", reply.location.toStdString());
        LogLine(req, reply.status, request.query.forLog(), timer.elapsed());
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        if (!t_logged)
            LogLine(req, res.status, {}, 0);
        t_logged = false;
    });
    server.set_refusal_logger(
        [](const httplib::Request &req, const httplib::Response &res) { LogLine(req, res.status, {}, 0); });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            res.set_content("Requête invalide.\n", "text/plain; charset=utf-8");
    });

    const std::string host = options.bind.toStdString();
    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(host);
        if (port <= 0) {
            std::fprintf(stderr, "olmero-service : impossible d'écouter sur %s\n", host.c_str());
            return 1;
        }
    } else if (!server.bind_to_port(host, port)) {
        std::fprintf(stderr, "olmero-service : impossible d'écouter sur %s:%d (port occupé ?)\n", host.c_str(), port);
        return 1;
    }
    // The library listens with a tiny backlog; a burst of connections would
    // then wait for SYN retries. Listening again only raises the backlog.
    if (listenFd >= 0)
        ::listen(listenFd, kListenBacklog);

    serving = true;
    std::printf("http://%s:%d/\n", host.c_str(), port);
    std::fflush(stdout);

    const bool ok = server.listen_after_bind();
    return ok ? 0 : 1;
}
