// Load benchmark: kestrin-dash-server on loopback with a seeded leaderboard; requests per second and
// p50/p99/p99.9/max latency of the own-entry query, the top-five query and score submission, for each
// number of keep-alive clients.
//
// usage: kd_backend_load [--store sqlite|postgresql] [--db URL] [--players N[,N...]] [--clients C[,C...]]
//                        [--queries own,top,submit] [--requests R] [--seconds S] [--servers K]
//                        [--data DIR] [--reuse] [--server PATH[,PATH...]] [--rank-cache URL]
//                        [--accounts A]
//   --store     sqlite (default: a file in --data) or postgresql (--db URL, default $KD_TEST_POSTGRES_URL;
//               a schema of its own, dropped at the end unless --reuse)
//   --players   seeded leaderboard sizes (default 10000,1000000); --clients (default 1,4,50)
//   --accounts  PostgreSQL: accounts only for the first A players (at least 1000), the others have a score
//               without an account and the scores' account reference is dropped; the own-entry query asks
//               for these A players. For boards whose accounts would not fit the disk (default: all)
//   --queries   which query kinds to measure (default own,top,submit)
//   --requests  per query kind and client count (default 20000); --seconds time limit for each (20)
//   --servers   server processes on the one database, clients spread over them (default 1; PostgreSQL)
//   --data      folder of the SQLite files and server logs (default a temporary folder, removed)
//   --reuse     keep the seeded database (file load-N.db, schema kd_load_N) and use it again next time
//   --server    server programs to measure in turn on the same seeded database (default the one built
//               with this benchmark); e.g. an older build, to compare side by side in one run. The column
//               "build" is the program's place in this list.
//   --rank-cache  also measure every build with `--rank-cache URL` (a Redis of your own, e.g. from
//               scripts/services.sh redis-start), right after it ran without: column "cache" says which
// The leaderboard is seeded in SQL with the stores' key layout (no password hashing); the first 1000
// players get sessions whose tokens the benchmark knows. Only 127.0.0.1 is used.
#include "backend/Api.h"
#include "backend/postgres/PgConnection.h"
#include "backend/rank/RankKey.h"
#include "backend/service/SessionTokens.h"
#include "backend/sqlite/SqliteDb.h"
#include "tools/Latency.h"
#include "tools/Options.h"
#include "tools/ServerChild.h"

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Settings {
    bool postgres = false;
    std::string url;
    std::vector<long> players{10'000, 1'000'000};
    std::vector<long> clients{1, 4, 50};
    std::vector<std::string> queries{"own", "top", "submit"};
    long requests = 20'000;
    double seconds = 20.0;
    int servers = 1;
    std::string data;
    bool reuse = false;
    std::vector<std::string> programs{KD_SERVER_PATH};
    std::string rankCache; ///< empty: servers without the Redis rank index only
    long accounts = 0;     ///< 0: an account for every seeded player
};

constexpr int kSubmitters = 1000;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A skewed score: many small, tied scores and a long tail, as a game's leaderboard has.
std::int32_t seedScore(std::mt19937& random) {
    const double exponent = std::uniform_real_distribution<double>(0.0, 6.0)(random);
    return static_cast<std::int32_t>(std::pow(10.0, exponent));
}

// SQLite: accounts and scores row by row in one transaction, counters grouped from the keys.
void seedSqlite(const std::string& path, long players) {
    kd::backend::openStorage("sqlite:" + path); // creates and migrates the schema
    kd::backend::sqlite::Connection db(path);
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = OFF");
    db.exec("BEGIN");
    {
        kd::backend::sqlite::Statement account(
            db, "INSERT INTO accounts(id, user_name, display_name, country, password_hash, created_at) "
                "VALUES (?, ?, ?, 'DE', 'seeded-no-login', 0)");
        kd::backend::sqlite::Statement score(
            db, "INSERT INTO scores(board, user_id, score, rank_key, reached_at) VALUES (0, ?, ?, ?, 0)");
        std::mt19937 random(42);
        for (long i = 1; i <= players; ++i) {
            account.reset()
                .bind(1, std::int64_t{i})
                .bind(2, std::string_view("player" + std::to_string(i)))
                .bind(3, std::string_view("P" + std::to_string(i)))
                .run();
            const std::int32_t s = seedScore(random);
            score.reset()
                .bind(1, std::int64_t{i})
                .bind(2, std::int64_t{s})
                .bind(3, kd::backend::rank::makeKey(s, static_cast<std::uint32_t>(i)))
                .run();
        }
    }
    db.exec("INSERT INTO rank_counts(board, level, node, count) WITH RECURSIVE l(n) AS (SELECT 1 UNION ALL "
            "SELECT n + 1 FROM l WHERE n < 7) SELECT 0, l.n, rank_key >> (8 * l.n), COUNT(*) FROM scores, l "
            "WHERE board = 0 GROUP BY l.n, rank_key >> (8 * l.n)");
    db.exec("UPDATE counters SET value = " + std::to_string(players) + " WHERE name = 'score_sequence'");
    db.exec("COMMIT");
    db.exec("ANALYZE");
}

// PostgreSQL: all in SQL, the same key layout. The keys and counters are loaded without their indexes,
// which are built afterwards by sorting (far faster than 100M random B-tree inserts), and each counter
// level is summed from the level below it rather than from every entry.
void seedPostgres(const std::string& url, long players, long accounts) {
    kd::backend::openStorage(url); // creates and migrates the schema
    kd::backend::postgres::PgConnection db(url);
    db.exec("SET synchronous_commit = off");
    db.exec("SET maintenance_work_mem = '1GB'");
    db.exec("SET work_mem = '512MB'");
    db.exec("SELECT setseed(0.42)");
    db.run("INSERT INTO accounts(user_name, display_name, country, password_hash, created_at) "
           "SELECT 'player' || g, 'P' || g, 'DE', 'seeded-no-login', 0 FROM generate_series(1, $1::bigint) g",
           {static_cast<std::int64_t>(accounts)});
    if (accounts < players) db.exec("ALTER TABLE scores DROP CONSTRAINT scores_user_id_fkey");
    db.exec("ALTER TABLE scores DROP CONSTRAINT scores_board_rank_key_key, DROP CONSTRAINT scores_pkey");
    db.exec("ALTER TABLE rank_counts DROP CONSTRAINT rank_counts_pkey");
    db.run("INSERT INTO scores(board, user_id, score, rank_key, reached_at) "
           "SELECT 0, g, sc, ((sc::bigint << 32) | 4294967295) - g, 0 FROM "
           "(SELECT g, floor(power(10, random() * 6))::int AS sc FROM generate_series(1, $1::bigint) g) t",
           {static_cast<std::int64_t>(players)});
    db.run("SELECT setval('score_sequence', $1::bigint)", {static_cast<std::int64_t>(players)});
    db.exec("ALTER TABLE scores ADD CONSTRAINT scores_pkey PRIMARY KEY (board, user_id), "
            "ADD CONSTRAINT scores_board_rank_key_key UNIQUE (board, rank_key)");
    db.exec("INSERT INTO rank_counts(board, level, node, count) "
            "SELECT 0, 1, rank_key >> 8, count(*) FROM scores GROUP BY rank_key >> 8");
    for (int level = 2; level <= 7; ++level)
        db.exec("INSERT INTO rank_counts(board, level, node, count) SELECT 0, " + std::to_string(level) +
                ", node >> 8, sum(count) FROM rank_counts WHERE level = " + std::to_string(level - 1) +
                " GROUP BY node >> 8");
    // The same key index as the store's schema: the count rides in it, so ranks read counters from the
    // index alone.
    db.exec("ALTER TABLE rank_counts ADD CONSTRAINT rank_counts_pkey PRIMARY KEY (board, level, node) "
            "INCLUDE (count)");
    db.exec("VACUUM ANALYZE");
}

// Fresh sessions for the first players; their tokens are the submitters'. A reused PostgreSQL board gets
// them in plain SQL, without opening a store: that would migrate the board to this build's schema before
// an older build (--server) had its turn on it.
std::vector<std::string> makeSessions(const Settings& settings, const std::string& url) {
    std::vector<std::string> tokens;
    for (int user = 1; user <= kSubmitters; ++user)
        tokens.push_back(kd::backend::newSessionToken());
    constexpr std::int64_t kExpiry = 4'000'000'000LL;
    if (settings.postgres) {
        kd::backend::postgres::PgConnection db(url);
        db.exec("BEGIN");
        for (int user = 1; user <= kSubmitters; ++user)
            db.run("INSERT INTO sessions(token_hash, user_id, expires_at) VALUES ($1, $2, $3)",
                   {kd::backend::postgres::PgParam::bytes(
                        kd::backend::sessionTokenHash(tokens[static_cast<std::size_t>(user - 1)])),
                    std::int64_t{user}, kExpiry});
        db.exec("COMMIT");
        return tokens;
    }
    const auto storage = kd::backend::openStorage(url);
    storage->transaction([&] {
        for (int user = 1; user <= kSubmitters; ++user)
            storage->createSession(kd::backend::sessionTokenHash(tokens[static_cast<std::size_t>(user - 1)]),
                                   user, kExpiry);
    });
    return tokens;
}

// The server as a child process, its log in a file; stopped with SIGTERM.
std::unique_ptr<kd::bench::ServerChild> startServer(const std::string& program, const std::string& db,
                                                    const std::string& logPath,
                                                    const std::string& rankCache) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", db};
    if (!rankCache.empty()) args.insert(args.end(), {"--rank-cache", rankCache});
    kd::bench::ServerChildOptions options;
    // Generous either way: a server copies the board to Redis before it listens, and a server newer than
    // a reused board migrates its schema first (an index build over every counter of a large board).
    options.startLimit = std::chrono::seconds(1200);
    auto server = std::make_unique<kd::bench::ServerChild>(program, args, logPath, options);
    if (!rankCache.empty() && !server->logHas("rank cache: index on Redis"))
        throw std::runtime_error("the server did not build its rank index; see " + logPath);
    return server;
}

using Outcome = kd::bench::LatencySummary;

// Runs `request(client, thread, random)` from `clients` threads until `total` requests or the time limit.
// Each thread keeps one connection to server `thread % servers`.
Outcome measure(const Settings& settings, long clients, const std::vector<int>& ports,
                const std::function<bool(httplib::Client&, int, std::mt19937&)>& request) {
    std::atomic<long> issued{0};
    std::atomic<long> failures{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(settings.seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", ports[static_cast<std::size_t>(t) % ports.size()]);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(std::chrono::seconds(30));
            std::mt19937 random(static_cast<unsigned>(1000 + t));
            auto& mine = latencies[static_cast<std::size_t>(t)];
            while (issued.fetch_add(1) < settings.requests && Clock::now() < deadline) {
                const auto before = Clock::now();
                if (!request(client, t, random)) ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const double took = seconds(start);
    std::vector<double> all;
    for (const auto& part : latencies)
        all.insert(all.end(), part.begin(), part.end());
    return kd::bench::summarise(std::move(all), static_cast<std::size_t>(failures.load()), took);
}

void report(const Settings& settings, std::size_t build, bool cached, long players, long clients,
            const std::string& kind, const Outcome& o) {
    std::printf("%5zu %-5s %-10s %7d %10ld %7ld  %-10s %8zu %10.0f %8.2f %8.2f %8.2f %8.1f %6zu\n", build,
                cached ? "on" : "off", settings.postgres ? "postgresql" : "sqlite", settings.servers, players,
                clients, kind.c_str(), o.requests, o.perSecond, o.p50, o.p99, o.p999, o.max, o.errors);
    std::fflush(stdout);
}

Settings parse(int argc, char** argv) {
    Settings settings;
    if (const char* url = std::getenv("KD_TEST_POSTGRES_URL")) settings.url = url;
    using kd::bench::numberList;
    using kd::bench::splitList;
    kd::bench::parseOptions(
        argc, argv,
        {{"--store",
          [&](const std::string& value) {
              if (value != "sqlite" && value != "postgresql")
                  throw std::runtime_error("--store is sqlite or postgresql");
              settings.postgres = value == "postgresql";
          }},
         {"--db", [&](const std::string& value) { settings.url = value; }},
         {"--players", [&](const std::string& value) { settings.players = numberList<long>(value); }},
         {"--clients", [&](const std::string& value) { settings.clients = numberList<long>(value); }},
         {"--queries",
          [&](const std::string& value) {
              settings.queries = splitList(value);
              for (const std::string& q : settings.queries)
                  if (q != "own" && q != "top" && q != "submit")
                      throw std::runtime_error("unknown query kind " + q + " (own, top, submit)");
          }},
         {"--requests", [&](const std::string& value) { settings.requests = std::stol(value); }},
         {"--seconds", [&](const std::string& value) { settings.seconds = std::stod(value); }},
         {"--servers", [&](const std::string& value) { settings.servers = std::stoi(value); }},
         {"--server", [&](const std::string& value) { settings.programs = splitList(value); }},
         {"--rank-cache", [&](const std::string& value) { settings.rankCache = value; }},
         {"--data", [&](const std::string& value) { settings.data = value; }},
         {"--accounts", [&](const std::string& value) { settings.accounts = std::stol(value); }}},
        {{"--reuse", [&] { settings.reuse = true; }}});
    if (settings.postgres && settings.url.empty())
        throw std::runtime_error("--store postgresql needs --db URL or KD_TEST_POSTGRES_URL");
    if (settings.servers < 1) throw std::runtime_error("--servers must be at least 1");
    if (settings.accounts != 0 && (!settings.postgres || settings.accounts < kSubmitters))
        throw std::runtime_error("--accounts needs --store postgresql and at least " +
                                 std::to_string(kSubmitters) + " accounts");
    return settings;
}

std::string withSchema(const std::string& url, const std::string& schema) {
    return url + (url.find('?') == std::string::npos ? '?' : '&') + "options=-csearch_path%3D" + schema;
}

// One seeded database, removed afterwards unless it is kept for reuse.
class LoadDatabase {
public:
    LoadDatabase(const Settings& settings, const fs::path& dir, long players) : settings_(settings) {
        const auto start = Clock::now();
        bool seeded = false;
        if (settings.postgres) {
            schema_ = "kd_load_" + std::to_string(players);
            url_ = withSchema(settings.url, schema_);
            kd::backend::postgres::PgConnection admin(settings.url);
            if (!settings.reuse) admin.exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
            const bool exists =
                admin.run("SELECT count(*) FROM pg_namespace WHERE nspname = $1", {schema_}).integer(0, 0) >
                0;
            if (!exists) {
                admin.exec("CREATE SCHEMA " + schema_);
                seedPostgres(url_, players, settings.accounts == 0 ? players : settings.accounts);
                seeded = true;
            }
        } else {
            path_ = (dir / ("load-" + std::to_string(players) + ".db")).string();
            url_ = "sqlite:" + path_;
            if (!settings.reuse || !fs::exists(path_)) {
                fs::remove(path_);
                seedSqlite(path_, players);
                seeded = true;
            }
        }
        if (seeded)
            std::fprintf(stderr, "seeded %ld players in %.1f s\n", players, seconds(start));
        else
            std::fprintf(stderr, "reusing the seeded board of %ld players\n", players);
    }
    ~LoadDatabase() {
        if (settings_.reuse) return;
        try {
            if (settings_.postgres)
                kd::backend::postgres::PgConnection(settings_.url)
                    .exec("DROP SCHEMA " + schema_ + " CASCADE");
            else
                for (const char* suffix : {"", "-wal", "-shm"})
                    fs::remove(path_ + suffix);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kd_backend_load: cannot remove the seeded database: %s\n", error.what());
        }
    }
    const std::string& url() const { return url_; }

private:
    const Settings& settings_;
    std::string url_;
    std::string schema_;
    std::string path_;
};

} // namespace

int main(int argc, char** argv) {
    try {
        const Settings settings = parse(argc, argv);
        const bool ownFolder = settings.data.empty();
        const fs::path dir = ownFolder
                                 ? fs::temp_directory_path() / ("kd-backend-load-" + std::to_string(getpid()))
                                 : fs::path(settings.data);
        fs::create_directories(dir);
        for (std::size_t b = 0; b < settings.programs.size(); ++b)
            std::printf("build %zu: %s\n", b, settings.programs[b].c_str());
        std::printf("%5s %-5s %-10s %7s %10s %7s  %-10s %8s %10s %8s %8s %8s %8s %6s\n", "build", "cache",
                    "store", "servers", "players", "clients", "query", "requests", "req/s", "p50 ms",
                    "p99 ms", "p99.9 ms", "max ms", "failed");
        for (const long players : settings.players) {
            const LoadDatabase database(settings, dir, players);
            const std::vector<std::string> tokens = makeSessions(settings, database.url());
            const int cacheModes = settings.rankCache.empty() ? 1 : 2;
            const long askable = settings.accounts == 0 ? players : std::min(players, settings.accounts);
            for (std::size_t build = 0; build < settings.programs.size(); ++build)
                for (int cacheMode = 0; cacheMode < cacheModes; ++cacheMode) {
                    const bool cached = cacheMode == 1;
                    std::vector<std::unique_ptr<kd::bench::ServerChild>> servers;
                    std::vector<int> ports;
                    for (int s = 0; s < settings.servers; ++s) {
                        const auto started = Clock::now();
                        servers.push_back(
                            startServer(settings.programs[build], database.url(),
                                        (dir / ("server-" + std::to_string(s) + ".log")).string(),
                                        cached ? settings.rankCache : std::string()));
                        ports.push_back(servers.back()->port());
                        if (cached)
                            std::fprintf(stderr, "server %d: rank index rebuilt and listening after %.1f s\n",
                                         s, seconds(started));
                    }
                    for (const std::string& query : settings.queries)
                        for (const long clients : settings.clients) {
                            Outcome outcome;
                            if (query == "own") {
                                outcome = measure(
                                    settings, clients, ports, [&](httplib::Client& c, int, std::mt19937& r) {
                                        const long player =
                                            std::uniform_int_distribution<long>(1, askable)(r);
                                        const auto res =
                                            c.Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" +
                                                  std::to_string(player));
                                        return res && res->status == 200;
                                    });
                            } else if (query == "top") {
                                outcome = measure(
                                    settings, clients, ports, [&](httplib::Client& c, int, std::mt19937&) {
                                        const auto res = c.Get("/v1/leaderboards/HIGH_SCORE?count=5");
                                        return res && res->status == 200;
                                    });
                            } else {
                                outcome = measure(
                                    settings, clients, ports, [&](httplib::Client& c, int, std::mt19937& r) {
                                        const auto& token = tokens[std::uniform_int_distribution<std::size_t>(
                                            0, tokens.size() - 1)(r)];
                                        const std::string body =
                                            R"({"eventKey":"SUBMIT_SCORE","attributes":{"SCORE":")" +
                                            std::to_string(seedScore(r) * 2) + R"("}})";
                                        const auto res =
                                            c.Post("/v1/events", {{"Authorization", "Bearer " + token}}, body,
                                                   "application/json");
                                        return res && res->status == 200;
                                    });
                            }
                            report(settings, build, cached, players, clients, query, outcome);
                        }
                }
        }
        if (ownFolder) fs::remove_all(dir);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kd_backend_load: %s\n", error.what());
        return 1;
    }
}
