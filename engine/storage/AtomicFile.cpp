/*
 * Replaces a file by way of a temporary sibling and reads whole files up to a size limit. The
 * order of a replacement carries the guarantee: write, sync and close the temporary file, run the
 * hook, rename, then sync the folder. A failure up to the rename removes the temporary file and
 * passes the error on with the target untouched. System call failures become StorageError with the
 * path and the system's reason.
 */
#include "engine/storage/AtomicFile.h"

#include "engine/storage/DataFolderSync.h"
#include "engine/storage/StorageError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kd {

namespace {

// The error number is a parameter because building the message may itself change errno.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw StorageError(what + " " + path.string() + ": " + std::strerror(error));
}

// Closes a descriptor on every path; close errors matter only where checked explicitly.
class Fd {
public:
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd() {
        if (_fd >= 0) ::close(_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return _fd; }
    // Hands the descriptor over and leaves -1 behind, so the destructor does not close it again.
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

void writeAll(int fd, std::string_view content, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < content.size()) {
        // One write may take only part of the data: if 4096 of 10000 bytes go out, the next round
        // starts at 4096 and asks for 5904.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void syncFolder(const std::filesystem::path& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) fail("cannot open folder", folder, errno);
    if (::fsync(dir.get()) != 0) fail("cannot sync folder", folder, errno);
}

} // namespace

std::filesystem::path atomicTempPathFor(const std::filesystem::path& target) {
    std::filesystem::path temp = target;
    temp += ".tmp";
    return temp;
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const BeforeRenameHook& beforeRename) {
    const std::filesystem::path temp = atomicTempPathFor(target);
    std::filesystem::path folder = target.parent_path();
    // A bare file name has no parent path, and syncFolder could not open an empty one.
    if (folder.empty()) folder = ".";
    try {
        // A temporary file left by an earlier crash is simply overwritten.
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) fail("cannot create", temp, errno);
        writeAll(fd.get(), content, temp);
        // The data must be on disk before the rename, or a crash could leave the target's name on
        // an incomplete file.
        if (::fsync(fd.get()) != 0) fail("cannot sync", temp, errno);
        // Released before closing, so a failed close is reported here and not repeated by the
        // destructor.
        if (::close(fd.release()) != 0) fail("cannot close", temp, errno);
        if (beforeRename) beforeRename(temp);
        if (::rename(temp.c_str(), target.c_str()) != 0) fail("cannot replace", target, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // The rename is durable only once the folder entry is on disk.
    syncFolder(folder);
    dataFolderWritten();
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path, std::size_t maxSize) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Absence is an ordinary answer; other open errors throw, so callers can tell a missing
        // file from an unreadable one.
        if (errno == ENOENT) return std::nullopt;
        fail("cannot open", path, errno);
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", path, errno);
        }
        if (n == 0) break;
        // Checked before appending, so the content never grows past the limit; a file of exactly
        // maxSize bytes is accepted.
        if (content.size() + static_cast<std::size_t>(n) > maxSize)
            throw FileTooLargeError("file " + path.string() + " is larger than " + std::to_string(maxSize) +
                                    " bytes");
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

} // namespace kd
