// kd_crash: the two halves of the crash test.
//   kd_crash run --data-dir D --journal J [--seed S] [--frames N] [--kill-at-frame F] [--kill-after-submit K]
//     plays the real game headless under the autopilot on the embedded backend, writing a journal of every
//     completed preference write and every score request and answer, and kills itself with SIGKILL after
//     frame F, or two frames after the K-th score request while the backend's worker stores it (or is killed
//     from outside).
//   kd_crash check --data-dir D --journal J [--reference R] [--reopen-frames N]
//     opens the preferences and the embedded database of D and checks them against the journal: each stored
//     preference holds its last journaled value (or, after a kill from outside, the next value of the
//     uninterrupted reference run R, whose write may have completed just before the kill), and the database's
//     best score is the best of a prefix of the submitted scores no shorter than the answered ones. Then it
//     plays N frames on the folder to show that the game starts on it. Exit 0 when all holds, 1 otherwise.
#include "tools/autopilot/AutopilotSession.h"

#include "backend/Api.h"
#include "engine/storage/PreferenceStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

struct Args {
    std::string command;
    std::map<std::string, std::string> values;
    std::string get(const std::string& name) const {
        auto it = values.find(name);
        if (it == values.end()) throw std::invalid_argument("missing option --" + name);
        return it->second;
    }
    std::optional<std::string> maybe(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

Args parse(int argc, char** argv) {
    if (argc < 2) throw std::invalid_argument("usage: kd_crash run|check --option value ...");
    Args args;
    args.command = argv[1];
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) throw std::invalid_argument("bad option " + name);
        args.values[name.substr(2)] = argv[i + 1];
    }
    return args;
}

// Lines written straight to the file with one write(2) each, so that a SIGKILL loses no finished line.
class Journal {
public:
    explicit Journal(const std::string& path)
        : _fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
        if (_fd < 0) throw std::runtime_error("cannot write journal " + path);
    }
    ~Journal() { ::close(_fd); }
    void line(const std::string& text) {
        const std::string out = text + "\n";
        if (::write(_fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            throw std::runtime_error("journal write failed");
    }

private:
    int _fd;
};

int run(const Args& args) {
    kd::soak::RunConfig config;
    config.dataDir = args.get("data-dir");
    config.seed = std::stoull(args.maybe("seed").value_or("1"));
    const std::int64_t frames = std::stoll(args.maybe("frames").value_or("1000000000"));
    std::int64_t killAt = std::stoll(args.maybe("kill-at-frame").value_or("-1"));
    const int killAfterSubmit = std::stoi(args.maybe("kill-after-submit").value_or("-1"));
    Journal journal(args.get("journal"));
    kd::soak::AutopilotSession game(config);
    int submits = 0;
    game.onLine = [&](const nlohmann::json& line) {
        const std::string& kind = line["k"].get_ref<const std::string&>();
        // A pref line is traced once the preference file is replaced and synced: a completed write.
        if (kind == "pref") {
            journal.line("pref " + line["key"].get<std::string>() + " " +
                         std::to_string(line["v"].get<int>()));
        } else if (kind == "msg" && line["id"] == "Request_Net_SumitScore") {
            journal.line("submit " + std::to_string(line["v"].get<int>()));
            // Delivered to the client next frame, on the worker the frame after.
            if (++submits == killAfterSubmit) killAt = line["f"].get<std::int64_t>() + 2;
        } else if (kind == "msg" && line["id"] == "Response_Net_SubmitScore") {
            // The player's row comes from the database after the score was stored.
            const auto& score = line["v"]["my"]["Score"];
            if (score.is_string()) journal.line("answer " + score.get<std::string>());
        }
    };
    for (std::int64_t f = 0; f < frames; ++f) {
        game.step();
        if (game.frame() == killAt) {
            journal.line("kill " + std::to_string(killAt));
            ::kill(::getpid(), SIGKILL);
        }
    }
    journal.line("end " + std::to_string(game.frame()));
    if (game.tally().errors > 0) {
        std::cerr << "kd_crash: the run logged an error: " << game.tally().firstError << '\n';
        return 1;
    }
    return 0;
}

struct JournalContent {
    std::vector<std::pair<std::string, int>> prefs; // in write order
    std::vector<int> submits;
    std::vector<int> answers;
    bool selfKilled = false;
};

JournalContent readJournal(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read journal " + path);
    JournalContent j;
    for (std::string text; std::getline(in, text);) {
        std::istringstream line(text);
        std::string kind;
        line >> kind;
        if (kind == "pref") {
            std::string key;
            int v = 0;
            line >> key >> v;
            j.prefs.emplace_back(key, v);
        } else if (kind == "submit") {
            int v = 0;
            line >> v;
            j.submits.push_back(v);
        } else if (kind == "answer") {
            int v = 0;
            line >> v;
            j.answers.push_back(v);
        } else if (kind == "kill") {
            j.selfKilled = true;
        }
    }
    return j;
}

int fail(const std::string& text) {
    std::cerr << "kd_crash check: " << text << '\n';
    return 1;
}

int check(const Args& args) {
    const std::filesystem::path dataDir = args.get("data-dir");
    const JournalContent journal = readJournal(args.get("journal"));
    std::optional<JournalContent> reference;
    if (auto path = args.maybe("reference")) reference = readJournal(*path);
    // The same seed plays the same run: what the killed run wrote is where the reference run began.
    if (reference) {
        const bool prefix = journal.prefs.size() <= reference->prefs.size() &&
                            std::equal(journal.prefs.begin(), journal.prefs.end(), reference->prefs.begin());
        if (!prefix) return fail("the journal is not a beginning of the reference run's journal");
    }

    // The preferences: a sealed file that opens without a damage warning, with the last completed writes.
    std::string warning;
    kd::PreferenceStore store(dataDir);
    store.SetWarningHook([&warning](const std::string& text) { warning = text; });
    const std::map<std::string, int> defaults = {{"HighScore", 0}, {"Op_Vibration", 1}, {"TutorialPlay", 0}};
    for (const auto& [key, fallback] : defaults) {
        const int stored = store.GetInt(key, fallback);
        int last = fallback;
        for (const auto& [k, v] : journal.prefs)
            if (k == key) last = v;
        if (stored == last) continue;
        // Killed from outside: the write after the journaled ones may have completed before its line.
        std::optional<int> next;
        if (reference && !journal.selfKilled && journal.prefs.size() < reference->prefs.size()) {
            const auto& [k, v] = reference->prefs[journal.prefs.size()];
            if (k == key) next = v;
        }
        if (next && stored == *next) continue;
        return fail("preference " + key + " holds " + std::to_string(stored) +
                    ", the last completed write was " + std::to_string(last));
    }
    if (!warning.empty()) return fail("the preferences file was damaged: " + warning);

    // The database: whole, and holding the best of the scores stored so far.
    const std::string dbPath = (dataDir / "backend.db").string();
    if (std::filesystem::exists(dbPath)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return fail("cannot open " + dbPath);
        }
        std::string integrity;
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &integrity, nullptr);
        sqlite3_close(db);
        if (integrity != "ok") return fail("integrity check of " + dbPath + ": " + integrity);
    }
    auto storage = kd::backend::openStorage("sqlite:" + dbPath);
    const auto top = storage->topEntries(kd::backend::Board::All, 10);
    if (top.size() > 1) return fail("the database holds " + std::to_string(top.size()) + " players, not one");
    const int best = top.empty() ? 0 : top.front().score;
    const int answered = journal.answers.empty() ? 0 : journal.answers.back();
    bool prefixBest = false;
    int prefix = 0;
    for (std::size_t k = 0; k <= journal.submits.size(); ++k) {
        if (k > 0) prefix = std::max(prefix, journal.submits[k - 1]);
        if (k >= journal.answers.size() && prefix == best) prefixBest = true;
    }
    if (best < answered || !prefixBest)
        return fail("the database's best score is " + std::to_string(best) + "; answered " +
                    std::to_string(answered) + " after " + std::to_string(journal.submits.size()) +
                    " submits");

    // The game starts on the folder and plays on.
    const std::int64_t reopen = std::stoll(args.maybe("reopen-frames").value_or("0"));
    if (reopen > 0) {
        kd::soak::RunConfig config;
        config.dataDir = dataDir;
        kd::soak::AutopilotSession game(config);
        for (std::int64_t f = 0; f < reopen; ++f)
            game.step();
        if (game.tally().errors > 0) return fail("the reopened game logged: " + game.tally().firstError);
    }
    std::cout << "ok: " << journal.prefs.size() << " preference writes, " << journal.submits.size()
              << " submits, best " << best << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Args args = parse(argc, argv);
        if (args.command == "run") return run(args);
        if (args.command == "check") return check(args);
        throw std::invalid_argument("unknown command " + args.command);
    } catch (const std::exception& e) {
        std::cerr << "kd_crash: " << e.what() << '\n';
        return 2;
    }
}
