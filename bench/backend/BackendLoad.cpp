// Load benchmark: kestrin-dash-server on loopback with a seeded leaderboard; requests per second and
// p50/p99 latency of the own-entry query, the top-five query and score submission.
//
// usage: kd_backend_load [--players N[,N...]] [--requests R] [--seconds S] [--clients C] [--keep DIR]
// Defaults: 10000 and 1000000 players, 20000 requests or 20 s per query kind, 4 client threads.
// The leaderboard is seeded straight through the storage (no password hashing); the submitting players
// get sessions whose tokens the benchmark knows. Only 127.0.0.1 is used.
#include "backend/service/SessionTokens.h"
#include "backend/sqlite/SqliteStorage.h"

#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Settings {
    std::vector<long> players{10'000, 1'000'000};
    long requests = 20'000;
    double seconds = 20.0;
    int clients = 4;
    std::string keep;
};

constexpr int kSubmitters = 1000;

// A skewed score: many small, tied scores and a long tail, as a game's leaderboard has.
std::int32_t seedScore(std::mt19937& random) {
    const double exponent = std::uniform_real_distribution<double>(0.0, 6.0)(random);
    return static_cast<std::int32_t>(std::pow(10.0, exponent));
}

std::vector<std::string> seed(const std::string& path, long players) {
    kd::backend::sqlite::SqliteStorage storage(path);
    std::mt19937 random(42);
    std::vector<std::string> tokens;
    constexpr long kBatch = 20'000;
    for (long start = 0; start < players; start += kBatch) {
        storage.transaction([&] {
            for (long i = start; i < std::min(players, start + kBatch); ++i) {
                const std::string name = "player" + std::to_string(i);
                const auto id =
                    storage.createAccount({name, "P" + std::to_string(i), "DE", "seeded-no-login", 0});
                storage.submitScore(*id, seedScore(random), 0);
                if (i < kSubmitters) {
                    tokens.push_back(kd::backend::newSessionToken());
                    storage.createSession(kd::backend::sessionTokenHash(tokens.back()), *id, 4'000'000'000LL);
                }
            }
        });
    }
    return tokens;
}

// The server as a child process, its log in a file; stopped with SIGTERM.
class Server {
public:
    Server(const std::string& db, const std::string& logPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args{KD_SERVER_PATH, "--listen", "127.0.0.1:0", "--db", "sqlite:" + db};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, KD_SERVER_PATH, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start kestrin-dash-server");
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (port_ == 0 && Clock::now() < deadline) {
            std::ifstream log(logPath);
            std::string line;
            while (std::getline(log, line))
                if (line.rfind("listening on ", 0) == 0) port_ = std::stoi(line.substr(line.rfind(':') + 1));
            if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (port_ == 0) throw std::runtime_error("kestrin-dash-server did not report its port");
    }
    ~Server() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Outcome {
    long requests = 0;
    long failures = 0;
    double seconds = 0;
    double p50 = 0;
    double p99 = 0;
};

// Runs `request(client, random)` from `clients` threads until `total` requests or the time limit.
Outcome measure(const Settings& settings, int port,
                const std::function<bool(httplib::Client&, std::mt19937&)>& request) {
    std::atomic<long> issued{0};
    std::atomic<long> failures{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(settings.clients));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(settings.seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < settings.clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            std::mt19937 random(static_cast<unsigned>(1000 + t));
            auto& mine = latencies[static_cast<std::size_t>(t)];
            while (issued.fetch_add(1) < settings.requests && Clock::now() < deadline) {
                const auto before = Clock::now();
                if (!request(client, random)) ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    Outcome outcome;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& part : latencies)
        all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    outcome.requests = static_cast<long>(all.size());
    outcome.failures = failures;
    if (!all.empty()) {
        outcome.p50 = all[all.size() / 2];
        outcome.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return outcome;
}

void report(long players, const char* kind, const Outcome& o) {
    std::printf("%9ld  %-12s %8ld %8.1f %10.0f %9.3f %9.3f %6ld\n", players, kind, o.requests, o.seconds,
                o.requests / o.seconds, o.p50, o.p99, o.failures);
    std::fflush(stdout);
}

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--players") {
            settings.players.clear();
            for (std::size_t at = 0; at != std::string::npos;) {
                const std::size_t comma = value.find(',', at);
                settings.players.push_back(std::stol(value.substr(at, comma - at)));
                at = comma == std::string::npos ? comma : comma + 1;
            }
        } else if (name == "--requests") {
            settings.requests = std::stol(value);
        } else if (name == "--seconds") {
            settings.seconds = std::stod(value);
        } else if (name == "--clients") {
            settings.clients = std::stoi(value);
        } else if (name == "--keep") {
            settings.keep = value;
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    return settings;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Settings settings = parse(argc, argv);
        std::printf("%9s  %-12s %8s %8s %10s %9s %9s %6s\n", "players", "query", "requests", "seconds",
                    "req/s", "p50 ms", "p99 ms", "failed");
        for (const long players : settings.players) {
            const fs::path dir = settings.keep.empty() ? fs::temp_directory_path() /
                                                             ("kd-backend-load-" + std::to_string(getpid()))
                                                       : fs::path(settings.keep);
            fs::create_directories(dir);
            const std::string db = (dir / ("load-" + std::to_string(players) + ".db")).string();
            fs::remove(db);
            const auto seedStart = Clock::now();
            const std::vector<std::string> tokens = seed(db, players);
            std::fprintf(stderr, "seeded %ld players in %.1f s\n", players,
                         std::chrono::duration<double>(Clock::now() - seedStart).count());
            {
                Server server(db, (dir / "server.log").string());
                report(players, "own-entry",
                       measure(settings, server.port(), [&](httplib::Client& c, std::mt19937& r) {
                           const long player = std::uniform_int_distribution<long>(1, players)(r);
                           const auto res = c.Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" +
                                                  std::to_string(player));
                           return res && res->status == 200;
                       }));
                report(players, "top-five",
                       measure(settings, server.port(), [&](httplib::Client& c, std::mt19937&) {
                           const auto res = c.Get("/v1/leaderboards/HIGH_SCORE?count=5");
                           return res && res->status == 200;
                       }));
                report(players, "submission",
                       measure(settings, server.port(), [&](httplib::Client& c, std::mt19937& r) {
                           const auto& token =
                               tokens[std::uniform_int_distribution<std::size_t>(0, tokens.size() - 1)(r)];
                           const std::string body = R"({"eventKey":"SUBMIT_SCORE","attributes":{"SCORE":")" +
                                                    std::to_string(seedScore(r) * 2) + R"("}})";
                           const auto res = c.Post("/v1/events", {{"Authorization", "Bearer " + token}}, body,
                                                   "application/json");
                           return res && res->status == 200;
                       }));
            }
            if (settings.keep.empty()) fs::remove_all(dir);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kd_backend_load: %s\n", error.what());
        return 1;
    }
}
