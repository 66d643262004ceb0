// The rank counters against a brute-force ranking, on random leaderboards with many ties.
#include "TestSupport.h"

#include "backend/rank/RankKey.h"
#include "backend/sqlite/SqliteDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace kd::backend::test {
namespace {

// The leaderboard as the rules define it: best score per player, ties by the earlier new best.
struct ModelEntry {
    std::int32_t score = 0;
    // Position among the accepted improvements, not among all submissions, so the smaller value
    // reached its score first.
    std::int64_t reachedOrder = 0;
};

// Keeps the real storage and an in-memory model in step, so that each answer of the storage can be
// checked against a plain recount. The name hides the outer `Board` here, which is why the storage
// calls spell out `backend::Board::All`.
struct Board {
    std::unique_ptr<sqlite::SqliteStorage> storage;
    std::vector<UserId> users;
    std::map<UserId, ModelEntry> model;
    std::int64_t order = 0;

    // Sends one score to both sides and checks that they agree on whether it is a new best. A
    // failing ASSERT leaves only this function, so a caller that must stop on failure wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    void submit(UserId user, std::int32_t score) {
        const bool improved = storage->submitScore(backend::Board::All, user, score, 0);
        auto found = model.find(user);
        // An equal score is no improvement: a player at 10 who submits 10 again keeps the earlier
        // `reachedOrder` and so the place among ties.
        const bool expected = found == model.end() || score > found->second.score;
        ASSERT_EQ(improved, expected);
        if (expected) model[user] = ModelEntry{score, ++order};
    }

    // Rank 1 + the number of entries ahead, counted one by one.
    std::int64_t bruteRank(UserId user) const {
        // `at` throws for a player without a score, so callers first make sure the model has an
        // entry.
        const ModelEntry& mine = model.at(user);
        std::int64_t ahead = 0;
        for (const auto& [other, entry] : model)
            if (entry.score > mine.score ||
                (entry.score == mine.score && entry.reachedOrder < mine.reachedOrder))
                ++ahead;
        // No two entries share a `reachedOrder`, so ranks never repeat: scores 12, 10 and 10 give
        // ranks 1, 2 and 3.
        return ahead + 1;
    }

    // Checks both ways of reading the board, the rank of a single player and the top list, since
    // they could disagree with each other as well as with the model.
    void expectMatchesModel(const std::string& label) {
        for (UserId user : users) {
            const auto entry = storage->entryOf(backend::Board::All, user);
            const auto found = model.find(user);
            // Presence has to agree before anything is dereferenced; past the `continue` below,
            // both sides hold an entry.
            ASSERT_EQ(entry.has_value(), found != model.end()) << label << " user " << user;
            if (!entry) continue;
            ASSERT_EQ(entry->score, found->second.score) << label << " user " << user;
            ASSERT_EQ(entry->rank, bruteRank(user)) << label << " user " << user;
        }
        // The map is ordered by user id, so its entries are copied out to be sorted by rank.
        std::vector<std::pair<UserId, ModelEntry>> sorted(model.begin(), model.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.second.score != b.second.score ? a.second.score > b.second.score
                                                    : a.second.reachedOrder < b.second.reachedOrder;
        });
        const auto top = storage->topEntries(backend::Board::All, 100);
        // Boards with more than 100 scored players are cut at the requested 100; smaller ones must
        // come back whole.
        ASSERT_EQ(top.size(), std::min<std::size_t>(100, sorted.size())) << label;
        for (std::size_t i = 0; i < top.size(); ++i) {
            ASSERT_EQ(top[i].userId, sorted[i].first) << label << " row " << i;
            ASSERT_EQ(top[i].rank, static_cast<std::int64_t>(i) + 1) << label << " row " << i;
        }
    }
};

// Creates all accounts in one transaction, with names made unique by the index. No scores are
// submitted, so the board starts empty and matches the empty model.
Board makeBoard(const std::string& path, int players) {
    Board board;
    board.storage = std::make_unique<sqlite::SqliteStorage>(path);
    board.storage->transaction([&] {
        for (int i = 0; i < players; ++i)
            board.users.push_back(*board.storage->createAccount(
                NewAccount{"u" + std::to_string(i), "U" + std::to_string(i), std::nullopt, "hash", 0}));
    });
    return board;
}

// Scores drawn so that ties are common and every digit of the key varies: a few small values,
// values sharing high bits, and the extremes. `tiesOnly` keeps to the small values.
std::int32_t drawScore(std::mt19937& random, bool tiesOnly = false) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    if (tiesOnly) return std::uniform_int_distribution<std::int32_t>(0, 12)(random);
    // Ten equally likely draws set the weights: one for zero, one for the top four values, two for
    // the full range, two for the cluster above 2^20 and the remaining four for 0 to 12.
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
        return 0;
    case 1:
        return kMax - std::uniform_int_distribution<std::int32_t>(0, 3)(random);
    case 2:
    case 3:
        return std::uniform_int_distribution<std::int32_t>(0, kMax)(random);
    case 4:
    case 5:
        // Gives 1048576 to 1049176. The offset exceeds 255, so the two lowest bytes vary while the
        // higher bits stay the same.
        return (1 << 20) + std::uniform_int_distribution<std::int32_t>(0, 600)(random);
    default:
        return std::uniform_int_distribution<std::int32_t>(0, 12)(random);
    }
}

struct RankCase {
    unsigned seed;
    int players;
    int submissions;
    std::int64_t firstSequence; // where the sequence counter starts, to cross digit boundaries
    bool tiesOnly;
};

TEST(Rank, MatchesBruteForceOnRandomLeaderboardsWithTies) {
    const RankCase cases[] = {
        {1, 40, 300, 0, false},
        {2, 150, 1200, 0, false},
        {3, 120, 600, 0, true},
        {4, 120, 600, 65'536 - 40, true},    // sequence numbers cross 2^16 amid ties
        {5, 120, 600, (1 << 24) - 40, true}, // and 2^24
        {6, 120, 900, (1 << 24) - 40, false},
        {7, 10, 400, 0, false}, // few players, many improvements each
    };
    for (const auto& c : cases) {
        TempFolder dir;
        Board board = makeBoard(dir.file("rank.db"), c.players);
        // Moves the counter after the accounts exist but before the first score, so no stored
        // entry has a sequence number above the new start. From 65496, about 40 accepted
        // improvements reach 65536.
        if (c.firstSequence != 0) {
            sqlite::Connection connection(dir.file("rank.db"));
            connection.exec("UPDATE counters SET value = " + std::to_string(c.firstSequence) +
                            " WHERE name = 'score_sequence'");
        }
        // A fixed seed per case lets a failure be repeated; the label carries it into the
        // messages.
        std::mt19937 random(c.seed);
        const std::string label = "seed " + std::to_string(c.seed);
        for (int i = 0; i < c.submissions; ++i) {
            const UserId user =
                board.users[std::uniform_int_distribution<std::size_t>(0, board.users.size() - 1)(random)];
            ASSERT_NO_FATAL_FAILURE(board.submit(user, drawScore(random, c.tiesOnly)));
            // With 300 submissions the step is 75, so the board is compared after submissions 1,
            // 76, 151 and 226. The comparison after the loop covers the final state.
            if (i % (c.submissions / 4) == 0) {
                ASSERT_NO_FATAL_FAILURE(board.expectMatchesModel(label));
            }
        }
        ASSERT_NO_FATAL_FAILURE(board.expectMatchesModel(label));
    }
}

TEST(Rank, CountersStayConsistentWithTheEntries) {
    TempFolder dir;
    Board board = makeBoard(dir.file("rank.db"), 60);
    std::mt19937 random(9);
    for (int i = 0; i < 500; ++i)
        board.submit(board.users[std::uniform_int_distribution<std::size_t>(0, 59)(random)],
                     drawScore(random));
    sqlite::Connection connection(dir.file("rank.db"));
    // Each player has one row however often the score improved, so this is the total that the
    // counters of every level must reach.
    const std::string entries = connection.queryText("SELECT COUNT(*) FROM scores");
    for (int level = 1; level <= rank::kLevels; ++level) {
        const std::string l = std::to_string(level);
        // An entry counts once on each level. If an improvement left its old key counted, the sum
        // would exceed the number of rows. COALESCE turns the NULL that SUM yields for no rows
        // into 0.
        EXPECT_EQ(connection.queryText("SELECT COALESCE(SUM(count), 0) FROM rank_counts WHERE level = " + l),
                  entries);
        // A matching sum could still hide a negative count offset by a surplus elsewhere, or
        // leftover rows at zero, so neither may exist.
        EXPECT_EQ(
            connection.queryText("SELECT COUNT(*) FROM rank_counts WHERE level = " + l + " AND count <= 0"),
            "0");
    }
}

TEST(Rank, ExhaustedSequenceRenumbersAndKeepsTheBoard) {
    TempFolder dir;
    Board board = makeBoard(dir.file("rank.db"), 2);
    board.submit(board.users[0], 10);
    {
        sqlite::Connection connection(dir.file("rank.db"));
        // Puts the counter at its last value, so the next accepted score finds no sequence number
        // left. The inner scope closes this second connection before the storage writes again.
        connection.exec("UPDATE counters SET value = " + std::to_string(rank::kMaxSequence) +
                        " WHERE name = 'score_sequence'");
    }
    // This is the second player's first score, so it counts as an improvement although it only
    // ties with the 10 already there.
    EXPECT_TRUE(board.storage->submitScore(backend::Board::All, board.users[1], 10, 0));
    EXPECT_EQ(board.storage->entryOf(backend::Board::All, board.users[0])->rank,
              1); // the earlier of two equal scores
    EXPECT_EQ(board.storage->entryOf(backend::Board::All, board.users[1])->rank, 2);
}

TEST(RankKey, OrdersByScoreThenByEarlierSequence) {
    // The score outweighs the sequence: 11 reached at 900 still beats 10 reached at 1. Between
    // equal scores the smaller sequence gives the larger key.
    EXPECT_GT(rank::makeKey(11, 900), rank::makeKey(10, 1));
    EXPECT_GT(rank::makeKey(10, 1), rank::makeKey(10, 2));
    EXPECT_GT(rank::makeKey(0, 1), rank::makeKey(0, rank::kMaxSequence));
    EXPECT_EQ(rank::scoreOf(rank::makeKey(std::numeric_limits<std::int32_t>::max(), 5)),
              std::numeric_limits<std::int32_t>::max());
    // The key is compared as a signed number, so even the largest score must not reach the sign
    // bit.
    EXPECT_GT(rank::makeKey(std::numeric_limits<std::int32_t>::max(), 1), 0);
}

} // namespace
} // namespace kd::backend::test
