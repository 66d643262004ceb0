// Benchmark: kestrin-dash-server under many keep-alive clients, and next to sockets that are slow or idle.
// Reports requests per second, p50, p99, p99.9 and max latency for each scenario.
//
// usage: kd_backend_slow_load [--seconds S] [--players N] [--tls] [--held N] [--paced-ms MS] [--server PATH]
// Defaults: 10 s per scenario, 10000 seeded players, plain HTTP, 500 held sockets, 500 paced clients
// waiting 50 ms between requests, the server built with this program. Scenarios:
//   - 50 keep-alive clients back to back, 500 keep-alive clients paced;
//   - 8 paced clients unloaded, then next to N sockets from 127.0.0.2: slow-header, idle keep-alive and
//     silent ones over HTTP, stalled TLS handshakes over HTTPS. Honest clients come from 127.0.1.x, 10 per
//     address.
// Only loopback addresses are used; every loop is bounded by the time per scenario.
#include "loopback/LoopbackLoad.h"
#include "tools/Options.h"
#include "tools/ServerChild.h"

#include "backend/sqlite/SqliteStorage.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kd::loopback;

struct Settings {
    double seconds = 10;
    long players = 10'000;
    bool tls = false;
    int held = 500;
    int pacedMs = 50;
    std::string server = KD_SERVER_PATH;
};

Settings parse(int argc, char** argv) {
    Settings s;
    kd::bench::parseOptions(argc, argv,
                            {{"--seconds", [&](const std::string& v) { s.seconds = std::stod(v); }},
                             {"--players", [&](const std::string& v) { s.players = std::stol(v); }},
                             {"--held", [&](const std::string& v) { s.held = std::stoi(v); }},
                             {"--paced-ms", [&](const std::string& v) { s.pacedMs = std::stoi(v); }},
                             {"--server", [&](const std::string& v) { s.server = v; }}},
                            {{"--tls", [&] { s.tls = true; }}});
    return s;
}

// Seeds `players` accounts with skewed scores; returns the id of one of them for own-entry queries.
std::string seed(const std::string& path, long players) {
    kd::backend::sqlite::SqliteStorage storage(path);
    std::mt19937 random(7);
    std::string someone;
    storage.transaction([&] {
        for (long i = 0; i < players; ++i) {
            const auto id = storage.createAccount(
                {"player" + std::to_string(i), "P" + std::to_string(i), "DE", "seeded-no-login", 0});
            const double exponent = std::uniform_real_distribution<double>(0.0, 6.0)(random);
            storage.submitScore(kd::backend::Board::All, *id,
                                static_cast<std::int32_t>(std::pow(10.0, exponent)), 0);
            if (i == players / 2) someone = std::to_string(*id);
        }
    });
    return someone;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Settings settings = parse(argc, argv);
        const fs::path folder = fs::temp_directory_path() / ("kd-slow-load-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::string db = (folder / "board.db").string();
        const std::string player = seed(db, settings.players);

        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--db", "sqlite:" + db};
        if (settings.tls) {
            const std::string cert = (folder / "cert.pem").string();
            const std::string key = (folder / "key.pem").string();
            writeSelfSignedCertificate(cert, key);
            arguments.insert(arguments.end(), {"--tls-cert", cert, "--tls-key", key});
        }
        kd::bench::ServerChild server(settings.server, arguments, (folder / "server.log").string(),
                                      {std::chrono::seconds(30), true, true});
        const Endpoint endpoint{"127.0.0.1", server.port(), settings.tls};

        const auto duration = Milliseconds(static_cast<long>(settings.seconds * 1000));
        HonestLoad load;
        load.duration = duration;
        load.targets = {"/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" + player,
                        "/v1/leaderboards/HIGH_SCORE?count=5", "/healthz"};

        std::printf("kestrin-dash-server over %s, %ld players, %.0f s per scenario\n",
                    settings.tls ? "HTTPS" : "HTTP", settings.players, settings.seconds);
        printHeader();
        load.clients = 50;
        load.pause = Milliseconds(0);
        printRow("50 keep-alive clients, back to back", runHonestLoad(endpoint, load));
        load.clients = 500;
        load.pause = Milliseconds(settings.pacedMs);
        printRow("500 keep-alive clients, " + std::to_string(settings.pacedMs) + " ms apart",
                 runHonestLoad(endpoint, load));

        load.clients = 8;
        load.pause = Milliseconds(5);
        printRow("8 clients 5 ms apart, unloaded", runHonestLoad(endpoint, load));
        // Over HTTPS the held sockets speak raw bytes, so only the handshake is theirs to stall.
        std::vector<std::pair<SlowKind, const char*>> kinds{
            {SlowKind::StalledHandshake, "stalled TLS handshakes"}};
        if (!settings.tls)
            kinds = {{SlowKind::SlowHeaders, "slow headers"},
                     {SlowKind::IdleKeepAlive, "idle keep-alive"},
                     {SlowKind::StalledHandshake, "silent connections"}};
        for (const auto& [kind, name] : kinds) {
            SlowClients held(endpoint, "127.0.0.2", settings.held, kind);
            std::this_thread::sleep_for(std::chrono::seconds(2)); // let them connect
            const LatencySummary summary = runHonestLoad(endpoint, load);
            printRow("8 clients 5 ms apart, " + std::to_string(settings.held) + " " + name, summary);
            std::printf("    held sockets connected at the end: %d, closed by the server: %ld\n",
                        held.connectedNow(), held.closedByServer());
        }
        server.stop();
        fs::remove_all(folder);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kd_backend_slow_load: %s\n", error.what());
        return 1;
    }
}
