// The storage tests' temporary folder and whole-file helpers.
#pragma once

#include "support/TempFolder.h"

#include <filesystem>
#include <string>

namespace kd::test {

/// The whole content of a file (empty when it does not exist).
std::string readAll(const std::filesystem::path& file);
/// Replaces the content of a file.
void writeAll(const std::filesystem::path& file, const std::string& content);

} // namespace kd::test
