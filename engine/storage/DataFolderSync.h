// Making completed writes to the data folder durable where the file system itself is not: in the browser
// the data folder is an in-memory tree mirrored to IndexedDB, and a completed write is mirrored at once.
#pragma once

namespace kd {

/// Called after a write to the data folder has completed (an atomic replacement, a committed database
/// change). On the desktop the file system is durable already and this does nothing; in the browser the
/// page copies the folder's changed files to IndexedDB in one transaction, so a tab closed meanwhile keeps
/// the previous complete state.
void dataFolderWritten();

} // namespace kd
