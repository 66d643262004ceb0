// The storage contract, run on every store: SQLite always, PostgreSQL when a test server is configured.
// Several handles on one database stand for several server processes sharing it.
#include "StoreKinds.h"

#include "backend/rank/RankKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace kd::backend::test {
namespace {

// Runs each test once per store kind, on a fresh database with one main handle. Tests that need a
// second server open further handles through database(), and check the stored rows with direct
// SQL.
class StorageSuite : public ::testing::TestWithParam<StoreKind> {
protected:
    // Also called directly by the brute-force ranking test to start over within one test, so it
    // must cope with members that are already filled. The old handle is closed before its database
    // is removed.
    void SetUp() override {
        // The skip returns from SetUp before a database is made, and googletest then leaves out
        // the test body.
        if (GetParam() == StoreKind::postgresql && !testPostgresUrl()) GTEST_SKIP() << kNoPostgres;
        storage_.reset();
        database_.reset();
        database_ = makeTestDatabase(GetParam());
        storage_ = database_->open();
    }

    TestDatabase& database() { return *database_; }
    Storage& storage() { return *storage_; }
    // The name must be new in this database, because the result is dereferenced without a check.
    // The "D-" prefix makes the display name differ from the user name, so a mix-up of the two
    // would show.
    UserId account(Storage& store, const std::string& name) {
        return *store.createAccount(NewAccount{name, "D-" + name, std::nullopt, "hash", 1});
    }
    UserId account(const std::string& name) { return account(storage(), name); }

private:
    // Declared before the handle, so it is destroyed after it: members go in reverse order, and
    // the handle must be closed before its database disappears.
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Storage> storage_;
};

TEST_P(StorageSuite, MigratesOnceReopensIdempotentlyAndRefusesANewerSchema) {
    account("a");
    { const auto again = database().open(); } // a second migration run must not fail or duplicate anything
    EXPECT_EQ(database().queryInt("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_GE(database().schemaVersion(), 1);
    const int current = database().schemaVersion();
    // Pretends that a newer server has already migrated this database. Opening must refuse it, and
    // once the number is put back the account must still be there, so the refusal changed nothing
    // that matters here.
    database().setSchemaVersion(current + 1);
    EXPECT_THROW(database().open(), StorageError);
    database().setSchemaVersion(current);
    EXPECT_TRUE(database().open()->findAccount("a"));
}

TEST_P(StorageSuite, AccountsAreUniqueByExactUserNameAndKeepTheirFields) {
    const auto first = storage().createAccount(NewAccount{"Bob", "B", "DE", "h1", 1});
    ASSERT_TRUE(first);
    // The same name gives an empty result instead of an exception, while "bob" below differs in
    // letter case and is a separate account.
    EXPECT_FALSE(storage().createAccount(NewAccount{"Bob", "Other", std::nullopt, "h", 1}));
    EXPECT_TRUE(storage().createAccount(NewAccount{"bob", "B", std::nullopt, "h", 1}));
    // Quotes, a semicolon, an SQL comment and a non-ASCII letter would break a statement that had
    // this text pasted into it. It has to come back byte for byte.
    const std::string odd = "Ro'b\"; DROP TABLE accounts; --\xC3\xBC";
    ASSERT_TRUE(storage().createAccount(NewAccount{odd, odd, std::nullopt, odd, 1}));
    EXPECT_EQ(storage().findAccount(odd)->displayName, odd);

    storage().setCountry(*first, std::string("FR"));
    storage().setPasswordHash(*first, "h2");
    auto found = storage().findAccount("Bob");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, *first);
    EXPECT_EQ(found->userName, "Bob");
    EXPECT_EQ(found->displayName, "B");
    EXPECT_EQ(found->country, "FR");
    EXPECT_EQ(found->passwordHash, "h2");
    // An empty optional clears the stored country, rather than meaning "leave it as it is".
    storage().setCountry(*first, std::nullopt);
    EXPECT_FALSE(storage().findAccount("Bob")->country);
    EXPECT_FALSE(storage().findAccount("nobody"));
}

TEST_P(StorageSuite, SessionsExpireSlideAndAreSeenByEveryHandle) {
    const UserId user = account("u");
    const auto other = database().open();
    // The length 8 is needed because a string built from the bare literal would stop at the NUL
    // and become "hash-1". The lookup of exactly that shorter text below must fail, which shows
    // that the whole value is compared.
    storage().createSession(std::string("hash-1\0x", 8), user, 100); // hashes are raw bytes, NULs included
    storage().createSession("hash-2", user, 50);
    // At 99 the session still has its first expiry of 100. Only the slide to 500, made through the
    // other handle, lets the use at 400 below succeed.
    EXPECT_EQ(other->useSession(std::string("hash-1\0x", 8), 99, 500), user); // slides to 500
    EXPECT_FALSE(other->useSession("hash-1", 99, 500));
    EXPECT_EQ(storage().useSession(std::string("hash-1\0x", 8), 400, 900), user);
    // The expiry second itself is already too late: a session that ends at 50 cannot be used at
    // 50.
    EXPECT_FALSE(storage().useSession("hash-2", 50, 999)); // expired at 50, and removed
    EXPECT_FALSE(storage().useSession("unknown", 0, 999));
    // Just one row is left to delete, the first session with its expiry of 900; the failed use
    // above already took hash-2 away.
    EXPECT_EQ(other->deleteExpiredSessions(1000), 1);
    EXPECT_EQ(database().queryInt("SELECT COUNT(*) FROM sessions"), 0);
}

TEST_P(StorageSuite, ATransactionThatThrowsLeavesNothingBehind) {
    const UserId user = account("u");
    // Both writes succeed before the exception, so the checks below can only pass if they were
    // undone. The exception itself must reach the caller unchanged.
    EXPECT_THROW(storage().transaction([&] {
        storage().submitScore(Board::All, user, 10, 0);
        storage().createAccount(NewAccount{"v", "V", std::nullopt, "h", 1});
        throw std::runtime_error("abort");
    }),
                 std::runtime_error);
    EXPECT_FALSE(storage().entryOf(Board::All, user));
    EXPECT_FALSE(storage().findAccount("v"));

    // A failing inner transaction rolls back alone.
    storage().transaction([&] {
        storage().createAccount(NewAccount{"w", "W", std::nullopt, "h", 1});
        // The inner exception is caught inside the outer transaction, which then goes on and
        // commits. If the inner 20 survived, the later 10 would be no new best and the score read
        // at the end would be 20.
        EXPECT_THROW(storage().transaction([&] {
            storage().submitScore(Board::All, user, 20, 0);
            throw std::runtime_error("inner");
        }),
                     std::runtime_error);
        storage().submitScore(Board::All, user, 10, 0);
    });
    EXPECT_TRUE(storage().findAccount("w"));
    EXPECT_EQ(storage().entryOf(Board::All, user)->score, 10);
    EXPECT_EQ(storage().entryOf(Board::All, user)->rank, 1);
}

TEST_P(StorageSuite, FailureRecordsCountResetPruneAndForgetPerScope) {
    const auto other = database().open();
    EXPECT_FALSE(storage().failuresOf("userName", "bob"));
    // The arguments are scope, key, time and the window in seconds. The second failure comes 20 s
    // after the first, within the window of 50, so the count goes to 2 even though another handle
    // recorded it.
    storage().recordFailure("userName", "bob", 100, 50);
    other->recordFailure("userName", "bob", 120, 50);
    storage().recordFailure("address", "bob", 120, 50); // another scope, another count
    ASSERT_TRUE(other->failuresOf("userName", "bob"));
    EXPECT_EQ(other->failuresOf("userName", "bob")->failures, 2);
    EXPECT_EQ(other->failuresOf("userName", "bob")->lastFailure, 120);
    EXPECT_EQ(storage().failuresOf("address", "bob")->failures, 1);

    // 171 - 120 = 51, one second over the window.
    storage().recordFailure("userName", "bob", 171, 50); // more than 50 s after the last one: starts again
    EXPECT_EQ(storage().failuresOf("userName", "bob")->failures, 1);

    // Bob's last userName failure was at 171, and 230 - 171 = 59 is over 50, so a failure of
    // somebody else removes his record. His address record is older still, from 120, but stays
    // because pruning keeps to the scope being recorded.
    storage().recordFailure("userName", "eve", 230, 50); // drops userName keys idle for over 50 s
    EXPECT_FALSE(storage().failuresOf("userName", "bob"));
    EXPECT_TRUE(storage().failuresOf("address", "bob"));

    other->forgetFailures("userName", "eve");
    EXPECT_FALSE(storage().failuresOf("userName", "eve"));
    EXPECT_TRUE(storage().failuresOf("address", "bob"));
}

TEST_P(StorageSuite, HitsAreStoredOneRowEach) {
    // The second text contains a quote and an SQL comment, and must be stored as data. The empty
    // list that follows adds no row.
    storage().addHits({R"({"type":"screen"})", R"({"type":"event","q":"'; --"})"}, 5);
    storage().addHits({}, 6);
    EXPECT_EQ(database().queryInt("SELECT COUNT(*) FROM analytics_hits"), 2);
}

// The leaderboard as the rules define it: best score per player, ties by the earlier new best.
struct Model {
    struct Entry {
        std::int32_t score = 0;
        std::int64_t order = 0;
    };
    // Holds an entry only for users with an accepted score, so a missing key means that the player
    // is not on the board.
    std::map<UserId, Entry> entries;
    std::int64_t order = 0;

    // An equal score is no new best and keeps its earlier order. The order counter moves only for
    // accepted scores, so each accepted one gets a number of its own.
    bool submit(UserId user, std::int32_t score) {
        const auto found = entries.find(user);
        if (found != entries.end() && score <= found->second.score) return false;
        entries[user] = Entry{score, ++order};
        return true;
    }
    // Counts the entries that are ahead and adds one. The user must have an entry, since at()
    // throws otherwise. Two players with 10 points get different ranks, the one with the smaller
    // order first.
    std::int64_t rank(UserId user) const {
        const Entry& mine = entries.at(user);
        std::int64_t ahead = 0;
        for (const auto& [other, entry] : entries)
            if (entry.score > mine.score || (entry.score == mine.score && entry.order < mine.order)) ++ahead;
        return ahead + 1;
    }
    // Sorts by score downwards, then by order upwards. Order numbers are unique, so no two entries
    // compare equal and the result is fully determined.
    std::vector<UserId> ranking() const {
        std::vector<std::pair<UserId, Entry>> sorted(entries.begin(), entries.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.second.score != b.second.score ? a.second.score > b.second.score
                                                    : a.second.order < b.second.order;
        });
        std::vector<UserId> users;
        for (const auto& item : sorted)
            users.push_back(item.first);
        return users;
    }
};

// Scores with many ties and every digit of the key in play.
std::int32_t drawScore(std::mt19937& random) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Of eight equally likely draws, one lands within 2 of the largest score, one anywhere in the
    // range, two in a band of 601 values from 2^20 up, and the other four in 0 to 10. That last
    // group yields most of the ties.
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0:
        return kMax - std::uniform_int_distribution<std::int32_t>(0, 2)(random);
    case 1:
        return std::uniform_int_distribution<std::int32_t>(0, kMax)(random);
    case 2:
    case 3:
        return (1 << 20) + std::uniform_int_distribution<std::int32_t>(0, 600)(random);
    default:
        return std::uniform_int_distribution<std::int32_t>(0, 10)(random);
    }
}

// Rate counts add up across handles (servers) per scope, key and window, and old windows go.
TEST_P(StorageSuite, RateCountsAddUpPerWindowAcrossHandles) {
    const auto other = database().open();
    // The arguments are scope, key, window start, amount and the oldest window to keep; the new
    // total comes back. Five here and three through the other handle give 8.
    EXPECT_EQ(storage().addToRate("hits", "10.0.0.1", 600, 5, 600), 5);
    EXPECT_EQ(other->addToRate("hits", "10.0.0.1", 600, 3, 600), 8);
    EXPECT_EQ(storage().addToRate("hits", "10.0.0.2", 600, 1, 600), 1);
    EXPECT_EQ(storage().addToRate("registration", "10.0.0.1", 600, 1, 600), 1);
    EXPECT_EQ(other->rateOf("hits", "10.0.0.1", 600), 8);
    EXPECT_EQ(storage().rateOf("hits", "10.0.0.9", 600), 0);
    // The next window starts at nothing and drops the windows before it, of its scope only.
    EXPECT_EQ(storage().addToRate("hits", "10.0.0.1", 660, 2, 660), 2);
    EXPECT_EQ(storage().rateOf("hits", "10.0.0.1", 600), 0);
    EXPECT_EQ(storage().rateOf("registration", "10.0.0.1", 600), 1);
    EXPECT_EQ(database().queryInt("SELECT COUNT(*) FROM rate_counts"), 2);
}

TEST_P(StorageSuite, SessionsAreBoundedPerAccountAndEndOnRequest) {
    const UserId user = account("a"), other = account("b");
    // Expiries rise with the number, from 1000 to 1005, so a higher number is a newer session.
    for (int i = 0; i < 6; ++i)
        storage().createSession("token" + std::to_string(i), user, 1000 + i);
    storage().createSession("tokenB", other, 1000);
    // Keeps the given session and the latest others: 5 (newest), 4, 3.
    storage().keepNewestSessions(user, 4, "token0");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(storage().useSession("token" + std::to_string(i), 10, 10).has_value(), i == 0 || i >= 3)
            << i;
    storage().deleteSession("token4");
    EXPECT_FALSE(storage().useSession("token4", 10, 10));
    storage().deleteOtherSessions(user, "token5");
    // The loop above already used token5 with a new expiry of 10, and at 10 it must still be
    // valid. A use may therefore lengthen a session's life but not cut it short.
    EXPECT_TRUE(storage().useSession("token5", 10, 10));
    EXPECT_FALSE(storage().useSession("token0", 10, 10));
    // The other account's session was in neither the trimming nor the deletion, as both are
    // limited to one user.
    EXPECT_EQ(storage().useSession("tokenB", 10, 10), std::optional<UserId>(other));
    EXPECT_EQ(storage().findAccountById(other)->userName, "b");
    EXPECT_FALSE(storage().findAccountById(other + 100));
}

TEST_P(StorageSuite, HitsAreTrimmedToTheNewestRowsAndTheirAge) {
    // Five batches of ten rows, received at 0, 100, 200, 300 and 400.
    for (int batch = 0; batch < 5; ++batch)
        storage().addHits(std::vector<std::string>(10, "{\"b\":" + std::to_string(batch) + "}"), 100 * batch);
    // Keeps 25 of the 50 rows: all of batches 4 and 3 and five of batch 2. The age limit of 0
    // removes none here.
    storage().trimHits(25, 0);
    EXPECT_EQ(storage().hitCount(), 25);
    EXPECT_EQ(database().queryInt("SELECT COUNT(*) FROM analytics_hits WHERE hit = '{\"b\":4}'"), 10);
    // Now the row limit is out of reach and only age counts. The five rows left of batch 2 go,
    // while batch 3, received at exactly 300, stays: 20 rows.
    storage().trimHits(1000, 300); // received before 300: batches 0..2
    EXPECT_EQ(storage().hitCount(), 20);
    EXPECT_EQ(database().queryInt("SELECT MIN(received_at) FROM analytics_hits"), 300);
}

TEST_P(StorageSuite, RanksAndTopRowsMatchBruteForceAcrossHandles) {
    // The first case uses the sequence as it starts. The others begin 30 numbers short of 2^16 and
    // 2^24, so accepted scores soon carry into a higher digit of the key, where a wrong split
    // would upset the order of ties.
    const struct {
        unsigned seed;
        int players;
        int submissions;
        std::int64_t lastSequence; // to cross digit boundaries of the sequence part of the key
    } cases[] = {{11, 60, 400, 0}, {12, 80, 500, 65'536 - 30}, {13, 80, 500, (1 << 24) - 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        SetUp(); // a fresh database per case
        if (c.lastSequence) database().setLastSequence(c.lastSequence);
        const auto second = database().open();
        std::vector<UserId> users;
        // One transaction around all the accounts means one commit instead of one per account.
        storage().transaction([&] {
            for (int i = 0; i < c.players; ++i)
                users.push_back(account("p" + std::to_string(i)));
        });
        Model model;
        std::mt19937 random(c.seed);
        for (int i = 0; i < c.submissions; ++i) {
            const UserId user =
                users[std::uniform_int_distribution<std::size_t>(0, users.size() - 1)(random)];
            const std::int32_t score = drawScore(random);
            // Submissions alternate between the two handles, so each must build on what the other
            // has committed. The result is compared every time, as the store has to agree with the
            // model on what counts as a new best.
            Storage& via = i % 2 ? *second : storage();
            ASSERT_EQ(via.submitScore(Board::All, user, score, i), model.submit(user, score)) << i;
        }
        for (const UserId user : users) {
            // The reading handle is picked by user id, independent of which one wrote the score.
            const auto entry = (user % 2 ? *second : storage()).entryOf(Board::All, user);
            ASSERT_EQ(entry.has_value(), model.entries.contains(user)) << user;
            if (!entry) continue;
            EXPECT_EQ(entry->score, model.entries.at(user).score) << user;
            EXPECT_EQ(entry->rank, model.rank(user)) << user;
            // The accounts were created one after another in a fresh database, so the distance
            // from the first id is the number in the name.
            EXPECT_EQ(entry->displayName, "D-p" + std::to_string(user - users.front()));
        }
        const auto expected = model.ranking();
        const auto top = second->topEntries(Board::All, 100);
        // No case has more than 80 players, so a limit of 100 returns the whole board and the loop
        // checks every place.
        ASSERT_EQ(top.size(), std::min<std::size_t>(100, expected.size()));
        for (std::size_t i = 0; i < top.size(); ++i) {
            EXPECT_EQ(top[i].userId, expected[i]) << i;
            EXPECT_EQ(top[i].rank, static_cast<std::int64_t>(i) + 1);
        }
        EXPECT_EQ(storage().topEntries(Board::All, 3).size(), std::min<std::size_t>(3, expected.size()));
    }
}

// When the "new best" numbers run out, the entries are renumbered in their order: ties keep who came first,
// both boards keep their ranks and counters, and new bests go on with small numbers.
TEST_P(StorageSuite, ExhaustedSequenceRenumbersTheEntriesAndGoesOn) {
    const UserId a = account("a"), b = account("b"), c = account("c"), d = account("d");
    // b reaches 10 before a does, but moves on to 15 later. The tie that has to survive
    // renumbering is then the one between a and d, where a came first.
    storage().submitScore(Board::All, b, 10, 0);
    storage().submitScore(Board::All, a, 10, 0);
    storage().submitScore(Board::All, c, 20, 0);
    storage().submitScore(Board::Verified, a, 10, 0);
    storage().submitScore(Board::Verified, c, 5, 0);
    // Leaves exactly one number, so the next new best fits and the one after it does not.
    database().setLastSequence(rank::kMaxSequence - 1);
    EXPECT_TRUE(storage().submitScore(Board::All, d, 10, 0)); // takes the last number
    EXPECT_TRUE(storage().submitScore(Board::All, b, 15, 0)); // past the end: renumbers first
    EXPECT_TRUE(storage().submitScore(Board::Verified, d, 10, 0));
    EXPECT_FALSE(storage().submitScore(Board::All, a, 5, 0));

    // c leads with 20 and b follows with 15; a and d tie at 10 in the order they got there. With
    // the three entries of the other board that makes seven in all.
    const std::vector<std::pair<UserId, std::int32_t>> all = {{c, 20}, {b, 15}, {a, 10}, {d, 10}};
    const std::vector<std::pair<UserId, std::int32_t>> verified = {{a, 10}, {d, 10}, {c, 5}};
    for (const bool onVerified : {false, true}) {
        SCOPED_TRACE(onVerified ? "verified board" : "every score");
        const auto& expected = onVerified ? verified : all;
        const auto top =
            onVerified ? storage().topEntries(Board::Verified, 10) : storage().topEntries(Board::All, 10);
        ASSERT_EQ(top.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(top[i].userId, expected[i].first) << i;
            EXPECT_EQ(top[i].score, expected[i].second) << i;
            // The rank from entryOf is found separately from the place in the top list, so both
            // are held against the same expectation.
            const auto own = onVerified ? storage().entryOf(Board::Verified, expected[i].first)
                                        : storage().entryOf(Board::All, expected[i].first);
            ASSERT_TRUE(own);
            EXPECT_EQ(own->rank, static_cast<std::int64_t>(i) + 1) << i;
        }
    }
    // The stores keep the last number in different places: SQLite in a row of its counters table,
    // PostgreSQL in a sequence object.
    const std::string next = GetParam() == StoreKind::sqlite
                                 ? "SELECT value FROM counters WHERE name = 'score_sequence'"
                                 : "SELECT last_value FROM score_sequence";
    EXPECT_LT(database().queryInt(next), 100);
    // The counters hold exactly one count per entry and level.
    EXPECT_EQ(database().queryInt("SELECT SUM(count) FROM rank_counts"), 7 * 7);
}

// Several writers at once, on their own handles (several servers) and, where the store allows it, on
// one shared handle (one server's threads): every best survives, and ranks and counters stay exact.
TEST_P(StorageSuite, ConcurrentSubmissionsKeepEveryBestAndExactRanks) {
    constexpr int kPlayers = 40;
    constexpr int kThreads = 6;
    constexpr int kPerThread = 150;
    std::vector<UserId> users;
    storage().transaction([&] {
        for (int i = 0; i < kPlayers; ++i)
            users.push_back(account("c" + std::to_string(i)));
    });
    // Each thread writes only its own slot here and in errors. Both vectors have their full size
    // before the first thread starts, so no lock is needed.
    std::vector<std::map<UserId, std::int32_t>> bests(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // An exception that left the thread function would end the whole program, so its text
            // is kept and checked after the join.
            try {
                std::unique_ptr<Storage> own;
                Storage* store = &storage();
                // Even threads open their own handle. Odd ones share the fixture's handle, unless
                // the store cannot be used from several threads, in which case they open one too.
                if (t % 2 == 0 || !storage().concurrent()) {
                    own = database().open();
                    store = own.get();
                }
                std::mt19937 random(100 + static_cast<unsigned>(t));
                for (int i = 0; i < kPerThread; ++i) {
                    const UserId user = users[std::uniform_int_distribution<int>(0, kPlayers - 1)(random)];
                    const std::int32_t score = std::uniform_int_distribution<std::int32_t>(0, 3000)(random);
                    store->submitScore(Board::All, user, score, i);
                    // A user not seen before starts at 0 in the map, which is harmless because the
                    // drawn scores begin at 0.
                    bests[static_cast<std::size_t>(t)][user] =
                        std::max(bests[static_cast<std::size_t>(t)][user], score);
                }
            } catch (const std::exception& error) {
                errors[static_cast<std::size_t>(t)] = error.what();
            }
        });
    }
    // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
    // that is still joinable would end the program.
    for (auto& thread : threads)
        thread.join();
    for (const auto& error : errors)
        ASSERT_EQ(error, "");

    // The best over all threads is what the store must hold, whatever order the submissions
    // arrived in.
    std::map<UserId, std::int32_t> best;
    for (const auto& part : bests)
        for (const auto& [user, score] : part)
            best[user] = std::max(best[user], score);
    for (const auto& [user, score] : best) {
        const auto entry = storage().entryOf(Board::All, user);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->score, score) << user;
        // Recomputes the rank straight from the keys, where a larger key stands ahead. This does
        // not touch rank_counts, so it is an independent check on the counters.
        const std::string key = "(SELECT rank_key FROM scores WHERE user_id = " + std::to_string(user) + ")";
        EXPECT_EQ(entry->rank, 1 + database().queryInt("SELECT COUNT(*) FROM scores WHERE rank_key > " + key))
            << user;
    }
    const std::int64_t entries = database().queryInt("SELECT COUNT(*) FROM scores");
    EXPECT_EQ(entries, static_cast<std::int64_t>(best.size()));
    // Each entry is counted once at every level, so each level has to add up to the number of
    // entries. An update lost between two writers would leave a level too high or too low.
    for (int level = 1; level <= rank::kLevels; ++level) {
        const std::string l = std::to_string(level);
        EXPECT_EQ(database().queryInt("SELECT COALESCE(SUM(count), 0) FROM rank_counts WHERE level = " + l),
                  entries)
            << "level " << l;
        EXPECT_EQ(
            database().queryInt("SELECT COUNT(*) FROM rank_counts WHERE level = " + l + " AND count < 0"), 0);
    }
    // SQLite drops emptied nodes, so a rank's sibling ranges hold only live ones.
    if (GetParam() == StoreKind::sqlite) {
        EXPECT_EQ(database().queryInt("SELECT COUNT(*) FROM rank_counts WHERE count = 0"), 0);
    }
}

// One handle serves a whole server: a read on another thread neither waits for an open write transaction
// nor sees its uncommitted rows.
TEST_P(StorageSuite, ReadsOnOtherThreadsSeeTheLastCommitWhileATransactionIsOpen) {
    // The test shares one handle between two threads, so it cannot go on with a store that does
    // not allow this.
    ASSERT_TRUE(storage().concurrent());
    const UserId a = account("a");
    storage().submitScore(Board::All, a, 100, 0);
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are read and written under the mutex. written tells the reader that the rows
    // exist but are not committed; read tells the writer that it may commit.
    bool written = false;
    bool read = false;
    std::thread writer([&] {
        storage().transaction([&] {
            storage().submitScore(Board::All, a, 500, 1);
            account("b");
            std::unique_lock lock(mutex);
            written = true;
            changed.notify_all();
            // Waits inside the transaction, which keeps it open while the main thread reads. The
            // limit of 20 s breaks the deadlock that would arise if those reads waited for the
            // writer; they would then see 500 and the test would fail instead of hanging.
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return read; });
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return written; });
    }
    // The results are only collected here. An ASSERT at this point could return while the writer
    // still runs and is not joined.
    const auto entry = storage().entryOf(Board::All, a);
    const auto top = storage().topEntries(Board::All, 5);
    const bool sawB = storage().findAccount("b").has_value();
    {
        std::lock_guard lock(mutex);
        read = true;
        changed.notify_all();
    }
    writer.join();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->score, 100);
    // Only a has a score; b is an account without an entry, and uncommitted at that.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].score, 100);
    EXPECT_FALSE(sawB);
    // After the join the same handle must see the commit, so the old values above were a snapshot
    // and not a stale copy.
    EXPECT_EQ(storage().entryOf(Board::All, a)->score, 500);
    EXPECT_TRUE(storage().findAccount("b"));
}

// Readers on one handle while writers submit: every rank comes from one snapshot (never past the number
// of entries), and a player's best never goes back between two reads.
TEST_P(StorageSuite, ParallelReadsDuringSubmissionsStayConsistent) {
    constexpr int kPlayers = 30;
    std::vector<UserId> users;
    // Every player gets a score before the threads start, so a missing entry or fewer than three
    // top rows is an error at any moment later.
    storage().transaction([&] {
        for (int i = 0; i < kPlayers; ++i) {
            users.push_back(account("p" + std::to_string(i)));
            storage().submitScore(Board::All, users.back(), i, 0);
        }
    });
    // Set by the first thread that fails, so that the others end early instead of running all
    // their rounds.
    std::atomic<bool> stop{false};
    std::vector<std::string> errors(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            try {
                std::mt19937 random(7 + static_cast<unsigned>(t));
                std::map<UserId, std::int32_t> seen;
                for (int i = 0; i < 300 && !stop; ++i) {
                    const UserId user = users[std::uniform_int_distribution<int>(0, kPlayers - 1)(random)];
                    // Threads 0 and 1 write and the other four read, all through the fixture's one
                    // handle.
                    if (t < 2) {
                        storage().submitScore(Board::All, user,
                                              std::uniform_int_distribution<std::int32_t>(0, 5000)(random),
                                              i);
                        continue;
                    }
                    const auto entry = storage().entryOf(Board::All, user);
                    if (!entry) throw std::runtime_error("entry vanished");
                    // Each player has exactly one entry, so a rank above 30 could only come from
                    // mixing counts of different moments.
                    if (entry->rank < 1 || entry->rank > kPlayers)
                        throw std::runtime_error("rank " + std::to_string(entry->rank) + " out of range");
                    // seen starts at 0 for a new user, below or equal to every score used. It
                    // belongs to one thread, so it compares reads that really follow each other.
                    if (entry->score < seen[user]) throw std::runtime_error("a best went back");
                    seen[user] = entry->score;
                    if (storage().topEntries(Board::All, 3).size() != 3)
                        throw std::runtime_error("top rows missing");
                }
            } catch (const std::exception& error) {
                errors[static_cast<std::size_t>(t)] = error.what();
                stop = true;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& error : errors)
        EXPECT_EQ(error, "");
    for (const UserId user : users) {
        // With all the writers finished, the rank is counted again from the keys, to show that the
        // racing updates left no error behind in it.
        const std::string key = "(SELECT rank_key FROM scores WHERE user_id = " + std::to_string(user) + ")";
        EXPECT_EQ(storage().entryOf(Board::All, user)->rank,
                  1 + database().queryInt("SELECT COUNT(*) FROM scores WHERE rank_key > " + key));
    }
}

// The PostgreSQL variant is registered even without a server and shows up as skipped. The name
// function ends each test name with its store, and googletest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Stores, StorageSuite, ::testing::Values(StoreKind::sqlite, StoreKind::postgresql),
                         [](const auto& testInfo) { return storeKindName(testInfo.param); });

} // namespace
} // namespace kd::backend::test
