// The verified board beside the board of every score, on SQLite and PostgreSQL alike.
#include "StoreKinds.h"

#include <gtest/gtest.h>

namespace kd::backend::test {
namespace {

class VerifiedBoardTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == StoreKind::postgresql && !testPostgresUrl()) GTEST_SKIP() << kNoPostgres;
        db_ = makeTestDatabase(GetParam());
        store_ = db_->open();
    }
    UserId account(const std::string& name) {
        return *store_->createAccount(NewAccount{name, name + " D", std::nullopt, "hash", 0});
    }

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<Storage> store_;
};

TEST_P(VerifiedBoardTest, BoardsKeepTheirOwnBestAndRanks) {
    const UserId a = account("alice"), b = account("bob"), c = account("carol");
    // All three on the board of every score; only a and c verified, with lower verified bests.
    store_->submitScore(Board::All, a, 300, 1);
    store_->submitScore(Board::All, b, 500, 2);
    store_->submitScore(Board::All, c, 400, 3);
    EXPECT_TRUE(store_->submitScore(Board::Verified, a, 300, 4));
    EXPECT_TRUE(store_->submitScore(Board::Verified, c, 100, 5));
    EXPECT_FALSE(store_->submitScore(Board::Verified, c, 90, 6)); // lower: the verified best stays

    const auto all = store_->topEntries(Board::All, 10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].userId, b);
    EXPECT_EQ(store_->entryOf(Board::All, a)->rank, 3);

    const auto verified = store_->topEntries(Board::Verified, 10);
    ASSERT_EQ(verified.size(), 2u);
    EXPECT_EQ(verified[0].userId, a);
    EXPECT_EQ(verified[0].score, 300);
    EXPECT_EQ(verified[1].userId, c);
    EXPECT_EQ(verified[1].score, 100);
    EXPECT_EQ(verified[1].rank, 2);
    EXPECT_EQ(store_->entryOf(Board::Verified, c)->rank, 2);
    EXPECT_EQ(store_->entryOf(Board::Verified, c)->score, 100);
    EXPECT_FALSE(store_->entryOf(Board::Verified, b));

    // A verified best that overtakes moves that board's ranks only.
    store_->submitScore(Board::Verified, c, 350, 7);
    EXPECT_EQ(store_->entryOf(Board::Verified, c)->rank, 1);
    EXPECT_EQ(store_->entryOf(Board::Verified, a)->rank, 2);
    EXPECT_EQ(store_->entryOf(Board::All, c)->rank, 2);
    EXPECT_EQ(store_->entryOf(Board::All, c)->score, 400);
}

INSTANTIATE_TEST_SUITE_P(Stores, VerifiedBoardTest,
                         ::testing::Values(StoreKind::sqlite, StoreKind::postgresql),
                         [](const auto& testInfo) { return storeKindName(testInfo.param); });

} // namespace
} // namespace kd::backend::test
