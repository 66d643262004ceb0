// A fresh folder under the system's temporary folder, removed with everything in it at the end of a test.
#pragma once

#include <filesystem>
#include <string>

namespace kd::test {

/// Creates a unique empty folder; removes it on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

/// The whole content of a file (empty when it does not exist).
std::string readAll(const std::filesystem::path& file);
/// Replaces the content of a file.
void writeAll(const std::filesystem::path& file, const std::string& content);

} // namespace kd::test
