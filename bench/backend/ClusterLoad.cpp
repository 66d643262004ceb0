// Load and fault test of the backend at scale: two kestrin-dash-server processes on one PostgreSQL
// database with a large seeded leaderboard, and N concurrent simulated players, each of which registers,
// signs in, then submits scores and reads its own entry and the top five, on loopback only.
//
// usage: kd_backend_cluster_load [--db URL] [--players N[,N...]] [--entries E] [--seconds S] [--rounds R]
//                                [--fault]
//   --db        PostgreSQL URL (default $KD_TEST_POSTGRES_URL); the test works in a schema of its own
//               and drops it at the end
//   --players   concurrent players per run (default 1,10,100); --entries seeded rows (default 1000000)
//   --seconds   time limit per run (default 15); --rounds submit/own/top rounds per player (default 200)
//   --fault     instead: 20 players for 30 s while one server is killed (SIGKILL) and restarted, and
//               PostgreSQL is stopped for 3 s (scripts/services.sh pg-stop / pg-start); then checks that
//               no accepted score was lost, that no request hung, and that both servers serve again.
// Prints requests per second, p50/p99 latency and errors per request kind; exits 1 when a check fails
// (a wrong rank, a lost score, a hung request, a server that did not recover) and keeps the server logs.
#include "backend/postgres/PgConnection.h"
#include "tools/Latency.h"
#include "tools/Options.h"
#include "tools/ServerChild.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kd::backend::postgres::PgConnection;
using nlohmann::json;

struct Settings {
    std::string url;
    std::vector<int> players{1, 10, 100};
    long entries = 1'000'000;
    double seconds = 15;
    int rounds = 200;
    bool fault = false;
};

// A server child process with its log in a file; can be killed and started again on the same port.
class Server : public kd::bench::ServerChild {
public:
    Server(std::string db, std::string logPath)
        : ServerChild(KD_SERVER_PATH, arguments(db, 0), std::move(logPath)), db_(std::move(db)) {}
    void start(int port) { restart(arguments(db_, port)); }

private:
    static std::vector<std::string> arguments(const std::string& db, int port) {
        return {"--listen", "127.0.0.1:" + std::to_string(port), "--db", db};
    }
    std::string db_;
};

// One request's outcome.
struct Sample {
    double at = 0; // seconds since the run started
    double ms = 0;
    bool ok = false;
    int server = 0;
};

struct Recorder {
    std::mutex mutex;
    std::map<std::string, std::vector<Sample>> byKind;
    Clock::time_point start = Clock::now();
    void add(const std::string& kind, Clock::time_point before, bool ok, int server) {
        const auto now = Clock::now();
        const Sample sample{std::chrono::duration<double>(before - start).count(),
                            std::chrono::duration<double, std::milli>(now - before).count(), ok, server};
        std::lock_guard lock(mutex);
        byKind[kind].push_back(sample);
    }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return kd::bench::percentile(values, p);
}

void report(int players, double seconds, const Recorder& recorder) {
    std::vector<double> all;
    long errors = 0;
    for (const auto& [kind, samples] : recorder.byKind) {
        std::vector<double> ms;
        long failed = 0;
        for (const Sample& s : samples) {
            ms.push_back(s.ms);
            failed += s.ok ? 0 : 1;
        }
        all.insert(all.end(), ms.begin(), ms.end());
        errors += failed;
        std::printf("%7d  %-10s %8zu %9.1f %9.2f %9.2f %9.2f %6ld\n", players, kind.c_str(), samples.size(),
                    static_cast<double>(samples.size()) / seconds, percentile(ms, 0.5), percentile(ms, 0.99),
                    ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), failed);
    }
    std::printf("%7d  %-10s %8zu %9.1f %9.2f %9.2f %9.2f %6ld\n", players, "all", all.size(),
                static_cast<double>(all.size()) / seconds, percentile(all, 0.5), percentile(all, 0.99),
                all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()), errors);
    std::fflush(stdout);
}

// One simulated player. Scores rise with every submission, so every accepted one must end up as the
// player's best or below a later accepted one.
struct Player {
    std::string name;
    std::string userId;
    std::string token;
    std::vector<std::int32_t> submitted;
    std::int32_t bestAccepted = -1;
};

bool isOk(const httplib::Result& result, int status = 200) {
    return result && result->status == status;
}

void play(Player& player, int index, const std::vector<const Server*>& servers, Recorder& recorder,
          Clock::time_point deadline, int rounds, std::atomic<bool>& stop) {
    const int which = index % static_cast<int>(servers.size());
    std::mt19937 random(static_cast<unsigned>(7000 + index));
    auto client = [&] {
        // A fresh connection per request, as a game that calls now and then; keep-alive connections
        // would each hold one of the server's worker threads.
        httplib::Client c("127.0.0.1", servers[static_cast<std::size_t>(which)]->port());
        c.set_connection_timeout(std::chrono::seconds(2));
        c.set_read_timeout(std::chrono::seconds(10));
        c.set_write_timeout(std::chrono::seconds(5));
        return c;
    };
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    const auto live = [&] { return Clock::now() < deadline && !stop; };
    const json credentials = {{"userName", player.name}, {"password", player.name + "-pw"}};
    while (live() && player.userId.empty()) {
        json body = credentials;
        body["displayName"] = "L" + std::to_string(index);
        const auto before = Clock::now();
        const auto result = client().Post("/v1/auth/register", body.dump(), "application/json");
        recorder.add("register", before, isOk(result), which);
        if (isOk(result))
            player.userId = json::parse(result->body)["userId"];
        else if (result && result->status == 409)
            player.userId = "?"; // registered, answer lost: sign in
        else
            pause();
    }
    while (live() && player.token.empty()) {
        const auto before = Clock::now();
        const auto result = client().Post("/v1/auth/authenticate", credentials.dump(), "application/json");
        recorder.add("sign-in", before, isOk(result), which);
        if (isOk(result)) {
            const json answer = json::parse(result->body);
            player.userId = answer["userId"];
            player.token = answer["authToken"];
        } else {
            pause();
        }
    }
    std::int32_t score = 1000 + std::uniform_int_distribution<std::int32_t>(0, 1000)(random);
    for (int round = 0; round < rounds && live(); ++round) {
        score += std::uniform_int_distribution<std::int32_t>(1, 500)(random);
        player.submitted.push_back(score);
        const std::string event =
            json{{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", std::to_string(score)}}}}.dump();
        auto before = Clock::now();
        const auto submitted = client().Post("/v1/events", {{"Authorization", "Bearer " + player.token}},
                                             event, "application/json");
        recorder.add("submit", before, isOk(submitted), which);
        if (isOk(submitted)) player.bestAccepted = score;
        before = Clock::now();
        const auto own =
            client().Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" + player.userId);
        recorder.add("own-entry", before, isOk(own), which);
        before = Clock::now();
        const auto top = client().Get("/v1/leaderboards/HIGH_SCORE?count=5");
        recorder.add("top-five", before, isOk(top), which);
        if (!isOk(submitted) || !isOk(own) || !isOk(top)) pause();
    }
}

// Fills the leaderboard straight in SQL with the store's key layout; far quicker than one submission each.
void seed(PgConnection& db, long entries) {
    const auto start = Clock::now();
    db.exec("SELECT setseed(0.42)");
    db.run("INSERT INTO accounts(user_name, display_name, country, password_hash, created_at) "
           "SELECT 'seed' || g, 'S' || g, 'DE', 'seeded-no-login', 0 FROM generate_series(1, $1::bigint) g",
           {static_cast<std::int64_t>(entries)});
    db.exec("INSERT INTO scores(board, user_id, score, rank_key, reached_at) "
            "SELECT 0, id, sc, ((sc::bigint << 32) | 4294967295) - nextval('score_sequence'), 0 FROM "
            "(SELECT id, floor(power(10, random() * 6))::int AS sc FROM accounts ORDER BY id) t");
    db.exec("INSERT INTO rank_counts(board, level, node, count) SELECT 0, l, rank_key >> (8 * l), count(*) "
            "FROM scores, generate_series(1, 7) l GROUP BY l, rank_key >> (8 * l)");
    db.exec("ANALYZE");
    std::fprintf(stderr, "seeded %ld entries in %.1f s\n", entries,
                 std::chrono::duration<double>(Clock::now() - start).count());
}

// Ranks from the server against a count of every larger key; returns the number of mismatches.
int checkRanks(PgConnection& db, const std::vector<Player>& players, int port) {
    httplib::Client client("127.0.0.1", port);
    int wrong = 0;
    for (std::size_t i = 0; i < players.size(); i += std::max<std::size_t>(1, players.size() / 10)) {
        if (players[i].token.empty()) continue;
        const auto own =
            client.Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" + players[i].userId);
        if (!isOk(own)) return -1;
        const json rows = json::parse(own->body)["HIGH_SCORE"];
        if (rows.empty()) continue;
        const std::int64_t brute =
            1 + db.run("SELECT COUNT(*) FROM scores WHERE board = 0 AND rank_key > "
                       "(SELECT rank_key FROM scores WHERE board = 0 AND user_id = $1)",
                       {static_cast<std::int64_t>(std::stoll(players[i].userId))})
                    .integer(0, 0);
        if (rows[0]["rank"].get<std::int64_t>() != brute) ++wrong;
    }
    return wrong;
}

Settings parse(int argc, char** argv) {
    Settings settings;
    if (const char* url = std::getenv("KD_TEST_POSTGRES_URL")) settings.url = url;
    kd::bench::parseOptions(
        argc, argv,
        {{"--db", [&](const std::string& value) { settings.url = value; }},
         {"--players",
          [&](const std::string& value) { settings.players = kd::bench::numberList<int>(value); }},
         {"--entries", [&](const std::string& value) { settings.entries = std::stol(value); }},
         {"--seconds", [&](const std::string& value) { settings.seconds = std::stod(value); }},
         {"--rounds", [&](const std::string& value) { settings.rounds = std::stoi(value); }}},
        {{"--fault", [&] { settings.fault = true; }}});
    if (settings.url.empty())
        throw std::runtime_error("no database: give --db URL or set KD_TEST_POSTGRES_URL");
    if (!settings.url.starts_with("postgresql://"))
        throw std::runtime_error("--db wants a postgresql:// URL");
    return settings;
}

int runServices(const char* command) {
    const std::string line = std::string("bash '") + KD_SOURCE_DIR + "/scripts/services.sh' " + command;
    return std::system(line.c_str());
}

// Runs `count` players on both servers until the deadline; returns them for the checks.
std::vector<Player> runPlayers(int count, const std::string& tag, const std::vector<const Server*>& servers,
                               Recorder& recorder, double seconds, int rounds, std::atomic<bool>& stop) {
    std::vector<Player> players(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < count; ++i) {
        players[static_cast<std::size_t>(i)].name = "load_" + tag + "_" + std::to_string(i);
        threads.emplace_back([&, i] {
            play(players[static_cast<std::size_t>(i)], i, servers, recorder, deadline, rounds, stop);
        });
    }
    for (auto& thread : threads)
        thread.join();
    return players;
}

int faultTest(const std::string& schemaUrl, const std::string& dir) {
    Server a(schemaUrl, dir + "/server-a.log");
    Server b(schemaUrl, dir + "/server-b.log");
    const pid_t untouched = b.pid();
    Recorder recorder;
    std::atomic<bool> stop{false};
    std::vector<Player> players;
    std::thread load([&] { players = runPlayers(20, "fault", {&a, &b}, recorder, 30, 100000, stop); });
    const auto at = [&](double s) {
        std::this_thread::sleep_until(
            recorder.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)));
    };
    at(5);
    std::fprintf(stderr, "%.1f s: killing server A\n",
                 std::chrono::duration<double>(Clock::now() - recorder.start).count());
    const int portA = a.port();
    a.stop(SIGKILL);
    at(6);
    a.start(portA);
    std::fprintf(stderr, "%.1f s: server A restarted\n",
                 std::chrono::duration<double>(Clock::now() - recorder.start).count());
    at(12);
    std::fprintf(stderr, "%.1f s: stopping PostgreSQL\n",
                 std::chrono::duration<double>(Clock::now() - recorder.start).count());
    runServices("pg-stop");
    at(15);
    runServices("pg-start");
    const double back = std::chrono::duration<double>(Clock::now() - recorder.start).count();
    std::fprintf(stderr, "%.1f s: PostgreSQL started again\n", back);
    load.join();

    std::printf("fault run: 20 players, 30 s, server A killed at 5 s and restarted at 6 s, PostgreSQL down "
                "12..%.0f s\n",
                back);
    std::printf("%7s  %-10s %8s %9s %9s %9s %9s %6s\n", "players", "request", "count", "req/s", "p50 ms",
                "p99 ms", "max ms", "errors");
    report(20, 30, recorder);

    PgConnection db(schemaUrl); // a connection of its own, opened after the database came back
    // No accepted score lost: each player's stored best is at least its best accepted submission, and is
    // one of its submissions (one whose answer was lost may have been stored too).
    int lost = 0;
    int checked = 0;
    for (const Player& p : players) {
        if (p.bestAccepted < 0) continue;
        ++checked;
        const auto row = db.run("SELECT score FROM scores WHERE board = 0 AND user_id = $1",
                                {static_cast<std::int64_t>(std::stoll(p.userId))});
        const std::int64_t stored = row.rows() ? row.integer(0, 0) : -1;
        const bool known = std::find(p.submitted.begin(), p.submitted.end(), stored) != p.submitted.end();
        if (stored < p.bestAccepted || !known) ++lost;
    }
    // Recovery: requests in the last 5 s, per server, all succeed.
    long lateErrors[2] = {0, 0};
    long lateCount[2] = {0, 0};
    double longest = 0;
    for (const auto& [kind, samples] : recorder.byKind)
        for (const Sample& s : samples) {
            longest = std::max(longest, s.ms);
            if (s.at >= 25) {
                ++lateCount[s.server];
                lateErrors[s.server] += s.ok ? 0 : 1;
            }
        }
    std::printf("players with accepted scores checked: %d, lost: %d\n", checked, lost);
    std::printf("longest request: %.0f ms (client time-out 10000 ms)\n", longest);
    std::printf("last 5 s: server A %ld requests, %ld errors; server B %ld requests, %ld errors; "
                "server B never restarted: %s\n",
                lateCount[0], lateErrors[0], lateCount[1], lateErrors[1],
                b.pid() == untouched && b.running() ? "yes" : "NO");
    const bool pass = lost == 0 && checked > 0 && lateErrors[0] == 0 && lateErrors[1] == 0 &&
                      lateCount[0] > 0 && lateCount[1] > 0 && longest < 10000 && b.running();
    std::printf("fault test: %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Settings settings = parse(argc, argv);
        const std::string schema = "kd_load_" + std::to_string(getpid());
        const std::string schemaUrl = settings.url +
                                      (settings.url.find('?') == std::string::npos ? '?' : '&') +
                                      "options=-csearch_path%3D" + schema;
        const std::string dir = "/tmp/" + schema;
        std::filesystem::create_directories(dir);
        {
            PgConnection admin(settings.url);
            admin.exec("CREATE SCHEMA " + schema);
        }
        int status = 0;
        if (settings.fault) {
            status = faultTest(schemaUrl, dir);
        } else {
            PgConnection db(schemaUrl);
            {
                Server a(schemaUrl, dir + "/server-a.log");
                seed(db, settings.entries);
                Server b(schemaUrl, dir + "/server-b.log");
                std::printf(
                    "two servers, one PostgreSQL, %ld seeded entries, up to %.0f s and %d rounds per run\n",
                    settings.entries, settings.seconds, settings.rounds);
                std::printf("%7s  %-10s %8s %9s %9s %9s %9s %6s\n", "players", "request", "count", "req/s",
                            "p50 ms", "p99 ms", "max ms", "errors");
                for (const int count : settings.players) {
                    Recorder recorder;
                    std::atomic<bool> stop{false};
                    const auto players = runPlayers(count, std::to_string(count), {&a, &b}, recorder,
                                                    settings.seconds, settings.rounds, stop);
                    const double took = std::chrono::duration<double>(Clock::now() - recorder.start).count();
                    report(count, took, recorder);
                    const int wrong = checkRanks(db, players, a.port());
                    if (wrong != 0) {
                        std::printf("rank check: %d wrong\n", wrong);
                        status = 1;
                    }
                }
            }
        }
        PgConnection admin(settings.url);
        admin.exec("DROP SCHEMA " + schema + " CASCADE");
        if (status == 0)
            std::filesystem::remove_all(dir);
        else
            std::fprintf(stderr, "server logs kept in %s\n", dir.c_str());
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kd_backend_cluster_load: %s\n", error.what());
        return 1;
    }
}
