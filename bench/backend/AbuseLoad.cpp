// Abuse benchmark: what one address can do to kestrin-dash-server on loopback. Floods the analytics
// route and the registration route from several threads for a fixed time, then reports what was stored
// and how sign-in of another player fared; and signs one account in many times.
//
// usage: kd_backend_abuse [--seconds S] [--clients C] [--server PATH] [--keep DIR]
// Defaults: 10 s per flood, 4 client threads, the server built beside this benchmark. --server runs
// another build of the server (to compare). Only 127.0.0.1 is used; the database is a temporary SQLite
// file unless --keep names a folder.
#include "backend/sqlite/SqliteDb.h"
#include "tools/Latency.h"
#include "tools/Options.h"
#include "tools/ServerChild.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Settings {
    double seconds = 10.0;
    int clients = 4;
    std::string server = KD_SERVER_PATH;
    std::string keep;
};

// Answers by status of `request(client, n)` from `clients` threads for `seconds`.
std::map<int, long> flood(const Settings& settings, int port,
                          const std::function<int(httplib::Client&, long)>& request) {
    std::atomic<long> issued{0};
    std::vector<std::map<int, long>> counts(static_cast<std::size_t>(settings.clients));
    const auto deadline = Clock::now() + std::chrono::duration<double>(settings.seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < settings.clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            while (Clock::now() < deadline)
                ++counts[static_cast<std::size_t>(t)][request(client, issued.fetch_add(1))];
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::map<int, long> all;
    for (const auto& part : counts)
        for (const auto& [status, n] : part)
            all[status] += n;
    return all;
}

std::string statuses(const std::map<int, long>& counts) {
    std::string text;
    for (const auto& [status, n] : counts)
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " x " + std::to_string(status);
    return text;
}

int post(httplib::Client& client, const std::string& path, const nlohmann::json& body,
         std::string* reply = nullptr) {
    const auto result = client.Post(path, body.dump(), "application/json");
    if (!result) return 0;
    if (reply) *reply = result->body;
    return result->status;
}

// Median milliseconds of `count` sign-ins of one account, one after another.
double signInMedian(int port, const nlohmann::json& credentials, int count) {
    httplib::Client client("127.0.0.1", port);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto before = Clock::now();
        if (post(client, "/v1/auth/authenticate", credentials) != 200)
            throw std::runtime_error("the known player cannot sign in");
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    std::sort(times.begin(), times.end());
    return kd::bench::percentile(times, 0.5);
}

std::int64_t count(const std::string& db, const std::string& sql) {
    kd::backend::sqlite::Connection connection(db);
    return std::stoll(connection.queryText(sql));
}

std::uintmax_t bytesOf(const std::string& db) {
    std::uintmax_t total = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const auto size = fs::file_size(db + suffix, ec);
        if (!ec) total += size;
    }
    return total;
}

Settings parse(int argc, char** argv) {
    Settings s;
    kd::bench::parseOptions(argc, argv,
                            {{"--seconds", [&](const std::string& v) { s.seconds = std::stod(v); }},
                             {"--clients", [&](const std::string& v) { s.clients = std::stoi(v); }},
                             {"--server", [&](const std::string& v) { s.server = v; }},
                             {"--keep", [&](const std::string& v) { s.keep = v; }}});
    return s;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Settings settings = parse(argc, argv);
        const fs::path folder = settings.keep.empty()
                                    ? fs::temp_directory_path() / ("kd-abuse-" + std::to_string(getpid()))
                                    : fs::path(settings.keep);
        fs::create_directories(folder);
        const std::string db = (folder / "abuse.db").string();
        fs::remove(db);
        kd::bench::ServerChild server(settings.server, {"--listen", "127.0.0.1:0", "--db", "sqlite:" + db},
                                      (folder / "server.log").string());
        const int port = server.port();
        std::printf("server %s, %d clients, %.0f s per flood\n", settings.server.c_str(), settings.clients,
                    settings.seconds);

        // A player who signs in throughout (another address would not change the server's work).
        const nlohmann::json known = {{"userName", "Ownerand"}, {"password", "owner secret"}};
        {
            httplib::Client client("127.0.0.1", port);
            nlohmann::json body = known;
            body["displayName"] = "Owner";
            if (post(client, "/v1/auth/register", body) != 200) throw std::runtime_error("cannot register");
        }
        const double signInBefore = signInMedian(port, known, 20);

        // Analytics: batches of 1000 small hits.
        nlohmann::json hits = nlohmann::json::array();
        for (int i = 0; i < 1000; ++i)
            hits.push_back({{"t", "event"}, {"ec", "game"}, {"ea", "start"}, {"n", i}});
        const std::string batch = nlohmann::json{{"hits", hits}}.dump();
        const auto collected = flood(settings, port, [&](httplib::Client& client, long) {
            const auto result = client.Post("/v1/collect", batch, "application/json");
            return result ? result->status : 0;
        });
        std::printf("collect flood: %s; %lld hits stored, database %.1f MB\n", statuses(collected).c_str(),
                    static_cast<long long>(count(db, "SELECT COUNT(*) FROM analytics_hits")),
                    static_cast<double>(bytesOf(db)) / 1e6);
        std::fflush(stdout);

        // Registrations of fresh names.
        const auto registered = flood(settings, port, [&](httplib::Client& client, long n) {
            const std::string name = "flood" + std::to_string(n);
            return post(client, "/v1/auth/register",
                        {{"userName", name}, {"password", name + " pw"}, {"displayName", name}});
        });
        std::printf("registration flood: %s; %lld accounts\n", statuses(registered).c_str(),
                    static_cast<long long>(count(db, "SELECT COUNT(*) FROM accounts")));
        const double signInAfter = signInMedian(port, known, 20);
        std::printf("sign-in of another player, median: %.1f ms before the floods, %.1f ms after\n",
                    signInBefore, signInAfter);

        // One account signing in again and again.
        for (int i = 0; i < 60; ++i)
            signInMedian(port, known, 1);
        std::printf("sessions of the account after %d sign-ins: %lld\n", 20 + 20 + 60 + 1,
                    static_cast<long long>(count(db, "SELECT COUNT(*) FROM sessions s JOIN accounts a ON "
                                                     "a.id = s.user_id WHERE a.user_name = 'Ownerand'")));
        if (settings.keep.empty()) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kd_backend_abuse: %s\n", e.what());
        return 1;
    }
}
