// kestrin-dash-server: serves the game backend over HTTP(S) until SIGINT or SIGTERM.
#include "ServerOptions.h"

#include "app/verify/ChildVerifier.h"
#include "app/verify/ReplayVerifier.h"

#include "backend/Api.h"
#include "backend/http/HttpServer.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

std::mutex logMutex;

// One line on stdout, time-stamped (UTC) and flushed, so that a supervising process sees it at once.
void logLine(const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(logMutex);
    std::cout << stamp << ' ' << line << std::endl;
}

// Every connection, idle ones included, holds a descriptor: allow as many as the hard limit does.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int serve(const kd::server::ServerOptions& options) {
    raiseOpenFileLimit();
    // Signals are taken by one thread with sigwait; every other thread, the HTTP server's included, blocks
    // them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    kd::app::ReplayVerifierSettings verifierSettings;
    verifierSettings.maxFrames = options.maxReplayFrames;
    kd::app::useVerifyChildren(verifierSettings);
    kd::backend::ApiOptions apiOptions;
    apiOptions.verifier = std::make_shared<kd::app::ReplayVerifier>(verifierSettings);
    apiOptions.requireReplay = options.requireReplay;
    kd::backend::Api api(kd::backend::openStorage(options.databaseUrl), std::move(apiOptions));
    kd::backend::HttpServerOptions httpOptions;
    httpOptions.host = options.host;
    httpOptions.port = options.port;
    if (options.tlsCertificate)
        httpOptions.tls = kd::backend::TlsFiles{*options.tlsCertificate, *options.tlsKey};
    httpOptions.log = logLine;
    httpOptions.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    httpOptions.requestTimeout = std::chrono::milliseconds(std::lround(options.requestTimeoutSeconds * 1000));
    httpOptions.idleTimeout = std::chrono::milliseconds(std::lround(options.idleTimeoutSeconds * 1000));
    if (options.webFolder) httpOptions.site = std::make_shared<kd::backend::StaticSite>(*options.webFolder);
    kd::backend::HttpServer server(api, httpOptions);
    const int port = server.bind();

    std::atomic<bool> signalled{false};
    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        signalled = true;
        logLine(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
        server.stop();
    });
    {
        std::lock_guard lock(logMutex);
        std::cout << "listening on " << options.host << ':' << port
                  << (options.tlsCertificate ? " (https)" : "") << std::endl;
    }
    server.run();
    // The loop may also end on its own (a socket failure); wake the waiter so that it can be joined.
    if (!signalled) pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    logLine("stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = kd::server::parseCommandLine(arguments);
    if (const auto* error = std::get_if<kd::server::UsageError>(&parsed)) {
        std::cerr << "kestrin-dash-server: " << error->message << '\n';
        return 2;
    }
    if (std::holds_alternative<kd::server::ShowUsage>(parsed)) {
        std::cout << kd::server::usageText();
        return 0;
    }
    try {
        return serve(std::get<kd::server::ServerOptions>(parsed));
    } catch (const std::exception& error) {
        std::cerr << "kestrin-dash-server: " << error.what() << '\n';
        return 1;
    }
}
