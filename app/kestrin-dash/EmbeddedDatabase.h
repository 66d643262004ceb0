// Opens the embedded leaderboard on the data folder's database file so that nothing in the folder stops the
// game from starting: a damaged file is kept aside and replaced, a newer one is kept and the run goes
// offline.
#pragma once

#include "engine/services/BackendClient.h"

#include <filesystem>
#include <memory>

namespace kd {
class Log;
}

namespace kd::app {

/// The database file of the embedded backend in a data folder.
inline constexpr const char* kEmbeddedDatabaseFile = "backend.db";

/// The embedded backend on "<dataDir>/backend.db" (the folder exists). A file that is damaged or no
/// database, or a folder, a link to nothing or an unreadable file in its place, is moved aside with its
/// journal files ("backend.db.damaged-<UTC time>") and a fresh database is made. A database of a newer
/// version is kept as it is, and so is one that cannot be opened for another reason (a lock, a full disk):
/// the run then plays offline. Each case writes one warning to `log`.
std::unique_ptr<BackendTransport> openEmbeddedDatabase(const std::filesystem::path& dataDir,
                                                       int answerDelayFrames, Log& log);

} // namespace kd::app
