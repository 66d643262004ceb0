// The embedded database's memory stays flat while the game keeps appending to it (every run posts analytics
// hits): SQLite's page cache keeps each page written until it reaches its bound, so the bound must be small.
#include "app/kestrin-dash/EmbeddedBackend.h"
#include "backend/Storage.h"
#include "backend/sqlite/SqliteStorage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

namespace sqlite = kd::backend::sqlite;

// One analytics hit of about the size the game sends.
std::string hitText(int n) {
    return nlohmann::json{
        {"t", "event"}, {"ec", "Play"}, {"ea", "Play_Start"}, {"n", n}, {"pad", std::string(200, 'x')}}
        .dump();
}

// Adds `batches` transactions of 50 hits each.
void appendHits(sqlite::SqliteStorage& storage, int batches, int& next) {
    for (int b = 0; b < batches; ++b) {
        std::vector<std::string> hits;
        for (int i = 0; i < 50; ++i)
            hits.push_back(hitText(next++));
        storage.addHits(hits, 1'700'000'000);
    }
}

TEST(DatabaseMemory, PageCacheStaysWithinItsBoundWhileTheFileGrows) {
    struct Case {
        const char* name;
        int cacheKiB;
        bool levelsOff; // whether ~1.3 MiB of appended rows stay within the bound
    };
    const Case cases[] = {
        {"64 KiB", 64, true},
        {"8 KiB", 8, true},
        // The server's bound is far above what these rows need: its cache holds every page they fill.
        {"server bound", sqlite::SqliteSettings{}.cacheKiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kd::test::TempFolder dir;
        sqlite::SqliteSettings settings;
        settings.cacheKiB = c.cacheKiB;
        sqlite::SqliteStorage storage((dir.path() / "backend.db").string(), settings);
        int next = 0;
        appendHits(storage, 10, next);
        const std::int64_t early = storage.cacheBytesUsed();
        appendHits(storage, 100, next);
        const std::int64_t late = storage.cacheBytesUsed();
        // Page headers come on top of the pages themselves: allow a quarter more than the bound.
        const std::int64_t bound = std::int64_t{c.cacheKiB} * 1024 * 5 / 4;
        if (c.levelsOff) {
            EXPECT_LE(late, std::max<std::int64_t>(bound, early)) << "early " << early;
        } else {
            EXPECT_GT(late, early + 512 * 1024) << "the unbounded case should show the growth";
        }
    }
}

TEST(DatabaseMemory, RefusesBoundsThatMakeNoSense) {
    kd::test::TempFolder dir;
    const std::string path = (dir.path() / "backend.db").string();
    sqlite::SqliteSettings noCache;
    noCache.cacheKiB = 0;
    EXPECT_THROW(sqlite::SqliteStorage(path, noCache), kd::backend::StorageError);
    sqlite::SqliteSettings negativeMap;
    negativeMap.mmapBytes = -1;
    EXPECT_THROW(sqlite::SqliteStorage(path, negativeMap), kd::backend::StorageError);
}

// Posts one batch of hits through the embedded transport and waits the frames for its answer.
int postHits(kd::app::EmbeddedBackend& backend, int& next) {
    nlohmann::json batch{{"hits", nlohmann::json::array()}};
    for (int i = 0; i < 20; ++i)
        batch["hits"].push_back(nlohmann::json::parse(hitText(next++)));
    std::optional<int> status;
    backend.start(kd::BackendRequest{"POST", "/v1/collect", {}, std::nullopt, batch.dump()},
                  [&](kd::TransportResult result) {
                      if (auto* reply = std::get_if<kd::BackendReply>(&result)) status = reply->status;
                  });
    for (int i = 0; i < kd::app::EmbeddedBackend::DefaultAnswerDelayFrames && !status; ++i)
        backend.pump();
    return status.value_or(0);
}

TEST(DatabaseMemory, EmbeddedBackendStaysFlatOverManyRunsOfHits) {
    kd::test::TempFolder dir;
    auto backend = kd::app::EmbeddedBackend::open(dir.path());
    int next = 0;
    // Hits of a few dozen runs first (the cache's start-up pages), then of a few hundred more.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(postHits(*backend, next), 204);
    const sqlite3_int64 early = sqlite3_memory_used();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(postHits(*backend, next), 204);
    const sqlite3_int64 late = sqlite3_memory_used();
    // About 1.5 MiB were appended; the embedded database's memory may move by a small cache's worth only.
    EXPECT_LE(late - early, 128 * 1024) << "SQLite memory " << early << " -> " << late << " bytes";
}

} // namespace
