// Serving: open and migrate the database, start the listeners, wait for SIGINT or SIGTERM.
#include "gameserver/cli/Cli.h"

#include "gameserver/core/Log.h"
#include "gameserver/http/Certificate.h"
#include "gameserver/http/HttpServer.h"
#include "gameserver/store/Schema.h"

#include <pthread.h>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>

namespace gs {

namespace {

// Starts the server from its command line and keeps it running until a stop signal, or passes the
// line on to the admin commands. serve checks the options first, using small parsers that write
// their target only on success, then opens and migrates the database and builds the Api on top of
// it. Stop signals are blocked before the HTTP server starts its threads; the main thread then
// logs what is served and waits for one of them. Usage errors give status 2, failures to start
// give 1, and an orderly stop gives 0.
const char* usage =
    "usage: quorvel-server [--bind ADDR] [--port N] [--unix PATH] [--tls-port N --cert FILE --key FILE]\n"
    "                      [--api-http]\n"
    "                      [--db FILE|postgres://…] [--db-pool N] [--content DIR] [--access-log]\n"
    "                      [--max-connections N] [--max-per-address N] [--header-timeout S]\n"
    "                      [--idle-timeout S] [--request-timeout S] [--threads N]\n"
    "       quorvel-server admin [--db FILE] COMMAND …   (quorvel-server admin help)\n";

// 0 is accepted: asking for port 0 lets the system pick a free one, which is why serve reads the
// real number back from the server after starting it.
bool port(const std::string& s, int& out) {
    auto n = parseCount(s, 0, 65535);
    if (!n) return false;
    out = static_cast<int>(*n);
    return true;
}

// The caller's max must fit an int, since the result is cast to one. On failure out keeps its
// earlier value.
bool count(const std::string& s, std::int64_t min, std::int64_t max, int& out) {
    auto n = parseCount(s, min, max);
    if (!n) return false;
    out = static_cast<int>(*n);
    return true;
}

// Accepts one second to one hour; "30" is stored as 30000 milliseconds.
bool seconds(const std::string& s, std::chrono::milliseconds& out) {
    auto n = parseCount(s, 1, 3600);
    if (!n) return false;
    out = std::chrono::seconds(*n);
    return true;
}

// A wildcard address means all interfaces and is nothing a client can connect to, so the loopback
// address of the same family stands in for it. Other IPv6 addresses get brackets, or their colons
// would run into the one before the port.
std::string hostForUrl(const std::string& bind) {
    if (bind == "0.0.0.0" || bind.empty()) return "127.0.0.1";
    if (bind == "::") return "[::1]";
    if (bind.find(':') != std::string::npos) return "[" + bind + "]";
    return bind;
}

int serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ServerOptions options;
    std::string dbPath = "quorvel.db";
    std::string contentDir;
    OpenOptions dbOptions;
    bool portGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        // Options with a checked value test args[i + 1] in the condition and step over it only
        // when it is accepted. A bad value therefore falls through the whole chain to the last
        // branch: "--port 70000" ends as "bad argument --port" with status 2. So does an option
        // whose value is missing.
        if (a == "--bind" && hasValue) options.bind = args[++i];
        else if (a == "--port" && hasValue && port(args[i + 1], options.port)) {
            ++i;
            // Remembers that the operator chose the port, which options.port alone cannot tell
            // when the choice equals the default.
            portGiven = true;
        } else if (a == "--unix" && hasValue) options.unixPath = args[++i];
        else if (a == "--tls-port" && hasValue && port(args[i + 1], options.tlsPort)) ++i;
        else if (a == "--cert" && hasValue) options.certFile = args[++i];
        else if (a == "--key" && hasValue) options.keyFile = args[++i];
        else if (a == "--db" && hasValue) dbPath = args[++i];
        else if (a == "--db-pool" && hasValue && count(args[i + 1], 1, 1000, dbOptions.poolSize)) ++i;
        else if (a == "--content" && hasValue) contentDir = args[++i];
        else if (a == "--max-connections" && hasValue && count(args[i + 1], 1, 100000, options.limits.total)) ++i;
        else if (a == "--max-per-address" && hasValue && count(args[i + 1], 1, 100000, options.limits.perAddress)) ++i;
        else if (a == "--header-timeout" && hasValue && seconds(args[i + 1], options.limits.headerTimeout)) ++i;
        else if (a == "--idle-timeout" && hasValue && seconds(args[i + 1], options.limits.idleTimeout)) ++i;
        else if (a == "--request-timeout" && hasValue && seconds(args[i + 1], options.limits.requestTimeout)) ++i;
        else if (a == "--threads" && hasValue && count(args[i + 1], 1, 256, options.threads)) ++i;
        else if (a == "--api-http") options.apiOverHttp = true;
        else if (a == "--access-log") options.accessLog = true;
        else if (a == "--help" || a == "-h") {
            out << usage;
            return 0;
        } else {
            err << "quorvel-server: bad argument " << a << "\n" << usage;
            return 2;
        }
    }
    // A server behind a front on the same machine needs no port of its own; several on one
    // machine would all take the default one.
    if (!options.unixPath.empty() && !portGiven) options.port = -1;
    if (options.tlsPort >= 0 && (options.certFile.empty() || options.keyFile.empty())) {
        err << "quorvel-server: --tls-port needs --cert and --key\n";
        return 2;
    }
    // When serving, the folder supplies only the files under cdn/; episodes and the rest come from
    // the database. A missing folder stops the start, a missing cdn/ inside it is only logged.
    if (!contentDir.empty()) {
        if (!std::filesystem::is_directory(contentDir)) {
            err << "quorvel-server: content folder " << contentDir << " does not exist\n";
            return 1;
        }
        if (std::filesystem::is_directory(contentDir + "/cdn")) options.cdnDir = contentDir + "/cdn";
        else logLine("quorvel-server: " + contentDir + " has no cdn/ folder; no files are served under /cdn/");
    }

    std::string error;
    auto db = openDatabase(dbPath, dbOptions, error);
    if (!db) {
        err << "quorvel-server: " << error << "\n";
        // The hint hangs on the wording of openDatabase's message: if "does not exist" is changed
        // there, the hint no longer appears.
        if (error.find("does not exist") != std::string::npos)
            err << "quorvel-server: create it with: quorvel-server admin --db " << withoutPassword(dbPath)
                << " seed --content DIR\n";
        return 1;
    }
    if (!migrate(*db, error)) {
        err << "quorvel-server: " << error << "\n";
        return 1;
    }
    // These objects are built on *db, and the Api on them, so their order here matters: locals are
    // destroyed in reverse, the server first and the database last.
    Settings settings(*db);
    Content content(*db);
    Store store(*db);
    Api api(store, content, settings);

    // Only the main thread takes the stop signals: block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so the server's threads never take these signals. sigwait
    // below also needs them blocked; otherwise their default action would end the process without
    // server.stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    HttpServer server(api, options);
    if (!server.start(error)) {
        err << "quorvel-server: " << error << "\n";
        return 1;
    }
    std::string host = hostForUrl(options.bind);
    api.setListeners(server.port(), server.tlsPort(), host);
    std::vector<std::string> listeners;
    // Only ports that are really open are listed, by the number the server reports.
    if (server.port() > 0) listeners.push_back("http://" + host + ":" + std::to_string(server.port()) + "/");
    if (!options.unixPath.empty()) listeners.push_back("plain HTTP on the Unix socket " + options.unixPath);
    if (server.tlsPort() > 0) listeners.push_back("https://" + host + ":" + std::to_string(server.tlsPort()) + "/");
    std::string where;
    // Joins the list as a sentence would: "A", "A and B", "A, B and C".
    for (std::size_t i = 0; i < listeners.size(); ++i)
        where += (i == 0 ? "" : i + 1 == listeners.size() ? " and " : ", ") + listeners[i];
    logLine("quorvel-server: serving " + where + " with " + db->describe() +
            (options.cdnDir.empty() ? std::string(", no content files") : ", content files " + options.cdnDir));
    if (server.tlsPort() > 0)
        logLine(server.apiOnHttp() ? "quorvel-server: the API answers on both ports (--api-http)"
                                   : "quorvel-server: the API answers on the HTTPS port only (/api/ over HTTP is "
                                     "refused; --api-http allows it)");
    // A certificate problem is only logged here; the server goes on serving.
    if (options.tlsPort >= 0) {
        std::string warning = certificateWarning(options.certFile, std::time(nullptr));
        if (!warning.empty()) logLine("quorvel-server: warning: " + warning);
    }
    // An empty world does not stop the server either, since it can be loaded while the server
    // runs.
    if (content.episode("prologue", 0, 0) == std::nullopt)
        logLine("quorvel-server: the database holds no prologue; load a world with: quorvel-server admin --db " +
                withoutPassword(dbPath) + " seed --content DIR");
    int signal = 0;
    // The main thread sleeps here while the server's own threads answer requests. Either signal
    // leads to the same stop, so its number is not looked at.
    sigwait(&stopSignals, &signal);
    logLine("quorvel-server: stopping");
    server.stop();
    return 0;
}

} // namespace

// "admin" counts only as the first word and is removed, so runAdmin finds --db or the command at
// the front. Everything else is taken as options for serving.
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "admin") return runAdmin({args.begin() + 1, args.end()}, out, err);
    return serve(args, out, err);
}

} // namespace gs
