// The shared rank index on Redis against the database it copies: the same ranks and rows on boards with
// many ties, after a server died between a commit and the index update, and with Redis stopped.
#include "RedisProcess.h"
#include "StoreKinds.h"

#include "backend/ForwardingStorage.h"
#include "backend/rank/CachedRankStorage.h"
#include "backend/rank/RankKey.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace kd::backend::test {
namespace {

using rank::CachedRankStorage;
using rank::RankCacheOptions;
using rank::RedisAddress;

std::string describe(const std::optional<LeaderboardEntry>& e) {
    if (!e) return "none";
    return "user " + std::to_string(e->userId) + " rank " + std::to_string(e->rank) + " score " +
           std::to_string(e->score) + " '" + e->displayName + "' " + e->country.value_or("--");
}

std::string describe(const std::vector<LeaderboardEntry>& rows) {
    std::string text;
    for (const LeaderboardEntry& row : rows)
        text += describe(std::optional<LeaderboardEntry>(row)) + "; ";
    return text;
}

// A store that runs a step right after each page of entries it hands to a rebuild was read (and before
// the rebuild writes it), to commit something exactly in that gap.
class StoreWithPageHook final : public ForwardingStorage {
public:
    using PageHook = std::function<void(int board, const std::vector<KeyedEntry>& page)>;
    StoreWithPageHook(std::unique_ptr<Storage> store, PageHook afterPage)
        : ForwardingStorage(std::move(store)), afterPage_(std::move(afterPage)) {}

    std::vector<KeyedEntry> keyedEntriesBelow(int board, std::int64_t belowKey, int limit) override {
        std::vector<KeyedEntry> page = store_->keyedEntriesBelow(board, belowKey, limit);
        if (afterPage_) afterPage_(board, page);
        return page;
    }

private:
    PageHook afterPage_;
};

class RankCache : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == StoreKind::postgresql && !testPostgresUrl()) GTEST_SKIP() << kNoPostgres;
        const auto program = findRedisServer();
        if (!program) GTEST_SKIP() << kNoRedis;
        redis_ = std::make_unique<RedisProcess>(*program);
        database_ = makeTestDatabase(GetParam());
        truth_ = database_->open();
    }

    // A server's store with the index, as `kestrin-dash-server --rank-cache` builds it.
    std::unique_ptr<CachedRankStorage> openCached(StoreWithPageHook::PageHook afterPage = {}) {
        RankCacheOptions options;
        // Generous: a reply late only because the machine is busy must not count as Redis failing (which
        // makes a server repair the index on its own and hides what a test looks for).
        options.timeout = std::chrono::seconds(5);
        options.retryInterval = std::chrono::milliseconds(20);
        options.rebuildPage = 7; // every rebuild here spans several pages, some ending on a tie
        options.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
        std::unique_ptr<Storage> store = database_->open();
        if (afterPage) store = std::make_unique<StoreWithPageHook>(std::move(store), std::move(afterPage));
        auto cached = std::make_unique<CachedRankStorage>(std::move(store),
                                                          RedisAddress::parse(redis_->url()), options);
        cached->start();
        return cached;
    }

    UserId addPlayer(Storage& store, const std::string& name, std::optional<std::string> country = {}) {
        return *store.createAccount(NewAccount{name, "Shown " + name, std::move(country), "hash", 1});
    }

    // Every player's own entry on both boards and the top rows match the database's.
    void expectSameAsDatabase(Storage& cached, const std::vector<UserId>& players) {
        for (UserId player : players) {
            EXPECT_EQ(describe(cached.entryOf(Board::All, player)),
                      describe(truth_->entryOf(Board::All, player)))
                << "player " << player;
            EXPECT_EQ(describe(cached.entryOf(Board::Verified, player)),
                      describe(truth_->entryOf(Board::Verified, player)))
                << "player " << player;
        }
        for (int count : {1, 5, static_cast<int>(players.size()) + 1}) {
            EXPECT_EQ(describe(cached.topEntries(Board::All, count)),
                      describe(truth_->topEntries(Board::All, count)));
            EXPECT_EQ(describe(cached.topEntries(Board::Verified, count)),
                      describe(truth_->topEntries(Board::Verified, count)));
        }
    }

    // The bounded wait for the background rebuild (a hang guard, not a timing assertion).
    static bool waitUntilUsingIndex(const CachedRankStorage& cached) {
        for (int i = 0; i < 1000 && !cached.usingIndex(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return cached.usingIndex();
    }

    std::vector<std::string> log() {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    std::unique_ptr<RedisProcess> redis_;
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Storage> truth_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

struct SeededBoard {
    const char* name;
    int players;
    int distinctScores;    ///< few distinct scores: many ties
    int submissions;       ///< spread over the players, rising and falling
    std::int64_t sequence; ///< the sequence before the first new best (crossing hex digit boundaries)
};

TEST_P(RankCache, RanksFromRedisEqualTheDatabaseOnBoardsWithTies) {
    const SeededBoard boards[] = {
        {"one player", 1, 1, 1, 0},
        {"all tied", 12, 1, 30, 0},
        {"few scores", 40, 4, 160, 0xFFF0},
        {"spread", 60, 1000, 200, 0xFFFFF0},
        {"late sequences", 25, 3, 80, 0xFFFFFF00LL},
    };
    for (const SeededBoard& board : boards) {
        SCOPED_TRACE(board.name);
        database_ = makeTestDatabase(GetParam());
        truth_ = database_->open();
        if (board.sequence > 0) database_->setLastSequence(board.sequence);
        redis_->stop();
        redis_->start();
        auto first = openCached();  // one server
        auto second = openCached(); // another on the same database and Redis
        ASSERT_TRUE(first->usingIndex());
        std::mt19937 random(static_cast<unsigned>(board.players * 7919 + board.distinctScores));
        std::vector<UserId> players;
        for (int i = 0; i < board.players; ++i)
            players.push_back(addPlayer(*first, "p" + std::to_string(i),
                                        i % 3 ? std::optional<std::string>("FR") : std::nullopt));
        players.push_back(addPlayer(*first, "never-submits"));
        for (int i = 0; i < board.submissions; ++i) {
            Storage& server = i % 2 ? *second : *first;
            const UserId player = players[random() % static_cast<unsigned>(board.players)];
            const auto score =
                static_cast<std::int32_t>(random() % static_cast<unsigned>(board.distinctScores));
            server.transaction([&] {
                server.submitScore(Board::All, player, score, 1000 + i);
                if (random() % 2) server.submitScore(Board::Verified, player, score, 1000 + i);
            });
        }
        first->setCountry(players[0], "NO");
        expectSameAsDatabase(*first, players);
        expectSameAsDatabase(*second, players);
        EXPECT_TRUE(first->usingIndex());
        EXPECT_TRUE(second->usingIndex());
    }
    EXPECT_TRUE(log().size() >= 10u) << "every start logs its rebuild";
}

TEST_P(RankCache, ARolledBackNewBestNeverReachesTheIndex) {
    auto cached = openCached();
    const UserId player = addPlayer(*cached, "rolls-back");
    EXPECT_THROW(cached->transaction([&] {
        cached->submitScore(Board::All, player, 500, 1);
        throw StorageError("abandoned");
    }),
                 StorageError);
    EXPECT_EQ(describe(cached->entryOf(Board::All, player)), "none");
    cached->submitScore(Board::All, player, 20, 2);
    EXPECT_EQ(describe(cached->entryOf(Board::All, player)), describe(truth_->entryOf(Board::All, player)));
    EXPECT_EQ(cached->entryOf(Board::All, player)->score, 20);
}

TEST_P(RankCache, ARestartRepairsNewBestsCommittedWithoutTheIndexUpdate) {
    auto survivor = openCached();
    std::vector<UserId> players;
    for (int i = 0; i < 8; ++i)
        players.push_back(addPlayer(*survivor, "c" + std::to_string(i), "SE"));
    for (int i = 0; i < 8; ++i)
        survivor->submitScore(Board::All, players[static_cast<std::size_t>(i)], 100 + 10 * (i % 3), i);
    // A server died between its commits and the index updates: the database has them, Redis does not.
    truth_->submitScore(Board::All, players[0], 300, 100); // a raised best
    truth_->submitScore(Board::All, players[3], 120,
                        101); // raised into a tie, behind those who reached 120 first
    const UserId late = addPlayer(*truth_, "late");
    truth_->submitScore(Board::All, late, 110, 102); // a first entry, tied with earlier ones
    players.push_back(late);
    EXPECT_NE(describe(survivor->entryOf(Board::All, players[0])),
              describe(truth_->entryOf(Board::All, players[0])))
        << "the index is stale before the restart";
    EXPECT_EQ(describe(survivor->entryOf(Board::All, late)), "none");

    auto restarted = openCached(); // the dead server comes back
    ASSERT_TRUE(restarted->usingIndex());
    EXPECT_NE(log().back().find("rebuilt"), std::string::npos) << log().back();
    expectSameAsDatabase(*restarted, players);
    expectSameAsDatabase(*survivor, players); // the index is shared: repaired for every server
}

TEST_P(RankCache, NewBestsCommittedDuringARebuildAreKeptByIt) {
    auto serving = openCached();
    std::vector<UserId> players;
    for (int i = 0; i < 30; ++i)
        players.push_back(addPlayer(*serving, "r" + std::to_string(i), i % 2 ? "PT" : "IS"));
    for (std::size_t i = 0; i < players.size(); ++i) {
        serving->submitScore(Board::All, players[i], static_cast<std::int32_t>(i % 4), 1);
        if (i % 3 == 0) serving->submitScore(Board::Verified, players[i], 5, 1);
    }
    truth_->submitScore(Board::All, players[0], 50, 2); // missed by the index: the next start rebuilds

    // Between reading a page and writing it, the serving server raises the best of two players in that
    // page: one past the top, one into a tie. The rebuild must keep the raised bests it was sent.
    std::int32_t raised = 60;
    std::vector<UserId> raisedPlayers;
    auto restarted = openCached([&](int board, const std::vector<KeyedEntry>& page) {
        if (page.size() < 2) return;
        const Board which = board == 0 ? Board::All : Board::Verified;
        for (const KeyedEntry* entry : {&page.front(), &page.back()}) {
            serving->submitScore(which, entry->userId, raised, 3);
            raisedPlayers.push_back(entry->userId);
        }
        raised = raised == 60 ? 2 : raised + 10;
    });
    ASSERT_TRUE(restarted->usingIndex());
    ASSERT_GE(raisedPlayers.size(), 6u) << "several pages on both boards";
    expectSameAsDatabase(*restarted, players);
    expectSameAsDatabase(*serving, players);
}

TEST_P(RankCache, LookupsFromManyThreadsAtOnceEachGetTheirOwnEntry) {
    auto cached = openCached();
    std::vector<UserId> players;
    for (int i = 0; i < 40; ++i)
        players.push_back(addPlayer(*cached, "t" + std::to_string(i), i % 2 ? "CZ" : "SK"));
    for (std::size_t i = 0; i < players.size(); ++i) {
        cached->submitScore(Board::All, players[i], static_cast<std::int32_t>(i * 7 % 13), 1);
        if (i % 4) cached->submitScore(Board::Verified, players[i], static_cast<std::int32_t>(i % 5), 1);
    }
    std::map<std::pair<int, UserId>, std::string> expected;
    for (UserId player : players)
        for (int board : {0, 1})
            expected[{board, player}] = describe(truth_->entryOf(static_cast<Board>(board), player));
    ASSERT_TRUE(cached->usingIndex());

    // Lookups at the same moment share the index's pool of Redis connections: every answer must
    // reach the thread that asked for it.
    std::vector<std::string> wrong(12);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 300 && wrong[t].empty(); ++i) {
                const UserId player = players[random() % players.size()];
                const int board = static_cast<int>(random() % 2);
                const std::string got = describe(cached->entryOf(static_cast<Board>(board), player));
                if (got != expected.at({board, player}))
                    wrong[t] = "board " + std::to_string(board) + ": " + got + " instead of " +
                               expected.at({board, player});
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& failure : wrong)
        EXPECT_EQ(failure, "");
    EXPECT_TRUE(cached->usingIndex());
}

TEST_P(RankCache, AStartOnAnIndexThatHoldsEveryBestKeepsItAndOneBehindIsRebuilt) {
    auto first = openCached();
    std::vector<UserId> players;
    for (int i = 0; i < 5; ++i)
        players.push_back(addPlayer(*first, "k" + std::to_string(i)));
    for (int i = 0; i < 5; ++i) {
        first->submitScore(Board::All, players[static_cast<std::size_t>(i)], 10 * (i % 2), i);
        first->transaction(
            [&] { first->submitScore(Board::Verified, players[static_cast<std::size_t>(i)], 3, i); });
    }
    auto second = openCached();
    ASSERT_TRUE(second->usingIndex());
    EXPECT_NE(log().back().find("is current with the database, 10 entries"), std::string::npos)
        << log().back();
    expectSameAsDatabase(*second, players);

    // Lost index updates on either board are noticed: a raised best, a first verified entry.
    truth_->submitScore(Board::All, players[0], 11, 50);
    auto third = openCached();
    EXPECT_NE(log().back().find("rebuilt"), std::string::npos) << log().back();
    const UserId newcomer = addPlayer(*truth_, "newcomer");
    truth_->submitScore(Board::Verified, newcomer, 1, 51);
    players.push_back(newcomer);
    auto fourth = openCached();
    EXPECT_NE(log().back().find("rebuilt"), std::string::npos) << log().back();
    expectSameAsDatabase(*fourth, players);
}

TEST_P(RankCache, WithRedisStoppedTheDatabaseAnswersAndTheIndexIsRebuiltWhenItReturns) {
    auto cached = openCached();
    std::vector<UserId> players;
    for (int i = 0; i < 6; ++i)
        players.push_back(addPlayer(*cached, "d" + std::to_string(i)));
    for (int i = 0; i < 6; ++i)
        cached->submitScore(Board::All, players[static_cast<std::size_t>(i)], 50 * (i % 2), i);
    ASSERT_TRUE(cached->usingIndex());
    const std::size_t linesBefore = log().size();

    redis_->stop();
    cached->submitScore(Board::All, players[0], 999, 10); // durable in the database, the index unreachable
    for (int round = 0; round < 3; ++round)
        expectSameAsDatabase(*cached, players);
    EXPECT_FALSE(cached->usingIndex());
    const auto lines = log();
    ASSERT_EQ(lines.size(), linesBefore + 1) << "the loss is logged once";
    EXPECT_NE(lines.back().find("ranks come from the database"), std::string::npos) << lines.back();

    redis_->start(); // empty, as a restarted Redis without its data
    ASSERT_TRUE(waitUntilUsingIndex(*cached));
    cached->submitScore(Board::All, players[1], 1000, 11);
    expectSameAsDatabase(*cached, players);
    EXPECT_EQ(cached->entryOf(Board::All, players[1])->rank, 1);
    EXPECT_EQ(cached->entryOf(Board::All, players[0])->rank, 2);
}

TEST_P(RankCache, AStartWithoutRedisServesFromTheDatabase) {
    redis_->stop();
    auto cached = openCached();
    EXPECT_FALSE(cached->usingIndex());
    const UserId player = addPlayer(*cached, "no-redis");
    cached->submitScore(Board::All, player, 7, 1);
    EXPECT_EQ(describe(cached->entryOf(Board::All, player)), describe(truth_->entryOf(Board::All, player)));
    EXPECT_EQ(cached->entryOf(Board::All, player)->rank, 1);
    EXPECT_EQ(log().size(), 1u);
}

TEST_P(RankCache, ARedisThatLostTheIndexIsNoticedAndRebuilt) {
    auto cached = openCached();
    const UserId a = addPlayer(*cached, "a");
    const UserId b = addPlayer(*cached, "b");
    cached->submitScore(Board::All, a, 5, 1);
    cached->submitScore(Board::All, b, 5, 2);
    cached->index().clearAll(); // flushed, or restarted between two requests
    EXPECT_EQ(describe(cached->entryOf(Board::All, b)), describe(truth_->entryOf(Board::All, b)));
    ASSERT_TRUE(waitUntilUsingIndex(*cached));
    expectSameAsDatabase(*cached, {a, b});
    EXPECT_EQ(cached->entryOf(Board::All, b)->rank, 2); // the tie: a reached 5 first
}

INSTANTIATE_TEST_SUITE_P(Stores, RankCache, ::testing::Values(StoreKind::sqlite, StoreKind::postgresql),
                         [](const auto& testInfo) { return storeKindName(testInfo.param); });

TEST(RedisAddress, ParsesTheServerForms) {
    const auto tcp = RedisAddress::parse("redis://10.1.2.3:7000/2");
    EXPECT_EQ(tcp.host, "10.1.2.3");
    EXPECT_EQ(tcp.port, 7000);
    EXPECT_EQ(tcp.database, 2);
    EXPECT_EQ(RedisAddress::parse("redis://cache").port, 6379);
    EXPECT_EQ(RedisAddress::parse("unix:/run/redis.sock").socketPath, "/run/redis.sock");
    for (const char* bad :
         {"cache:6379", "redis://", "redis://h:0", "redis://h:99999", "redis://h:1/x", "unix:"})
        EXPECT_THROW(RedisAddress::parse(bad), std::invalid_argument) << bad;
}

TEST(RedisMember, OrdersTiesAsTheDatabaseKeys) {
    // Of two equal scores, the one reached first (smaller sequence) has the larger key and member.
    const std::int64_t earlier = rank::makeKey(40, 0xFFFF);
    const std::int64_t later = rank::makeKey(40, 0x10000);
    EXPECT_GT(earlier, later);
    EXPECT_GT(rank::memberOf(KeyedEntry{99, earlier, "", {}}),
              rank::memberOf(KeyedEntry{1000, later, "", {}}));
}

} // namespace
} // namespace kd::backend::test
