// A fresh folder under the system's temporary folder for one test, removed with everything in it at the end,
// and a single file kept in a folder of its own.
#pragma once

#include "support/FileContent.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kd::test {

/// Creates a unique empty folder "<tmp>/<prefix>-XXXXXX"; removes it, contents and all, on destruction.
class TempFolder {
public:
    /// Throws std::runtime_error when the folder cannot be made.
    explicit TempFolder(const std::string& prefix = "kd-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        _path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }
    /// The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (_path / name).string(); }
    /// Writes `content` to `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        writeAll(_path / name, content);
        return file(name);
    }

private:
    std::filesystem::path _path;
};

/// A file holding `content`, named `name` inside a fresh folder of its own; both go at destruction.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& content) : _folder(name) {
        _path = _folder.write(name, content);
    }
    const std::string& path() const { return _path; }

private:
    TempFolder _folder;
    std::string _path;
};

} // namespace kd::test
