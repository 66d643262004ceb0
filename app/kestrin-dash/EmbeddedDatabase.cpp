#include "app/kestrin-dash/EmbeddedDatabase.h"

#include "app/kestrin-dash/EmbeddedBackend.h"
#include "backend/sqlite/SqliteDb.h"
#include "backend/sqlite/SqliteSchema.h"
#include "engine/core/Log.h"
#include "engine/storage/DamagedFile.h"
#include "engine/storage/StorageError.h"

namespace kd::app {

namespace {

// Moves the database aside with its write-ahead log and shared-memory index, named so that SQLite opens the
// copy with its log: "<file><suffix>", "<file><suffix>-wal", "<file><suffix>-shm".
std::filesystem::path moveDatabaseAside(const std::filesystem::path& file) {
    const std::filesystem::path aside = moveAside(file, damagedSuffixNow());
    for (const char* journal : {"-wal", "-shm"}) {
        std::filesystem::path from = file, to = aside;
        from += journal;
        to += journal;
        if (entryExists(from) && ::rename(from.c_str(), to.c_str()) != 0)
            throw StorageError("cannot move " + from.string() + " aside to " + to.string());
    }
    return aside;
}

std::unique_ptr<BackendTransport> offline(Log& log, const std::string& why) {
    log.warning(why + "; the leaderboard is offline in this run");
    return std::make_unique<OfflineTransport>();
}

} // namespace

std::unique_ptr<BackendTransport> openEmbeddedDatabase(const std::filesystem::path& dataDir,
                                                       int answerDelayFrames, Log& log) {
    const std::filesystem::path file = dataDir / kEmbeddedDatabaseFile;
    std::string damage;
    if (auto problem = unreadableEntry(file)) damage = file.string() + " " + *problem;
    if (damage.empty()) {
        try {
            return EmbeddedBackend::open(dataDir, answerDelayFrames);
        } catch (const backend::sqlite::NewerSchemaError& error) {
            return offline(log, "the leaderboard database " + file.string() +
                                    " was written by a newer version of the game (" + error.what() +
                                    "); it is kept as it is");
        } catch (const backend::sqlite::SqliteError& error) {
            if (!error.damagedFile())
                return offline(log, "cannot open the leaderboard database: " + std::string(error.what()));
            damage = error.what();
        } catch (const backend::StorageError& error) {
            return offline(log, "cannot open the leaderboard database: " + std::string(error.what()));
        }
    }
    std::filesystem::path aside;
    try {
        aside = moveDatabaseAside(file);
    } catch (const StorageError& error) {
        return offline(log, "the leaderboard database is damaged (" + damage + ") and " + error.what());
    }
    log.warning("the leaderboard database is damaged (" + damage + "); moved aside to " + aside.string() +
                "; a new one is made");
    try {
        return EmbeddedBackend::open(dataDir, answerDelayFrames);
    } catch (const backend::StorageError& error) {
        return offline(log, "cannot make a new leaderboard database: " + std::string(error.what()));
    }
}

} // namespace kd::app
