// Data-folder files that cannot be used: telling what is wrong with one, and moving it aside under a name
// that keeps it (never deleting what could not be read).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kd {

/// What is in the way of reading `path` as a regular file, or nothing when it is one that can be opened
/// for reading or does not exist at all: "is a folder", "is a link to nothing", "cannot be read: <reason>".
std::optional<std::string> unreadableEntry(const std::filesystem::path& path);

/// True when `path` names anything, a dangling link included.
bool entryExists(const std::filesystem::path& path);

/// The suffix damaged files of one moment are moved aside with: ".damaged-YYYYMMDDTHHMMSSZ" (UTC).
std::string damagedSuffixNow();

/// Renames `path` (a file, folder or link, as it is) to "<path><suffix>", or "<path><suffix>-2" and so on
/// when that name is taken; returns the new path. Throws StorageError when the rename fails.
std::filesystem::path moveAside(const std::filesystem::path& path, const std::string& suffix);

/// Nothing when a file can be created in `folder` (checked with a probe file that is removed at once),
/// else the reason it cannot.
std::optional<std::string> folderWriteProblem(const std::filesystem::path& folder);

} // namespace kd
