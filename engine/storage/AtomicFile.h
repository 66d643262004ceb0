// Whole-file reads and crash-safe whole-file replacement (temporary file, fsync, rename, fsync of the
// folder).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kd {

/// Called with the temporary file once it is complete on disk and before it replaces the target.
using BeforeRenameHook = std::function<void(const std::filesystem::path& tempFile)>;

/// The temporary file a replacement of `target` writes first ("<target>.tmp").
std::filesystem::path atomicTempPathFor(const std::filesystem::path& target);

/// Replaces `target` with `content` (mode 0600) so that a crash leaves either the old or the new file, whole;
/// throws StorageError on any failure, leaving the old file in place.
void writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const BeforeRenameHook& beforeRename = {});

/// The content of `path`, or nothing when it does not exist; throws FileTooLargeError when it is larger than
/// `maxSize` bytes and StorageError when it cannot be read.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path, std::size_t maxSize);

} // namespace kd
