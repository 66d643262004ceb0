/*
 * Helps deal with files that cannot be used: tells why a path is unreadable, renames an entry to a
 * free name beside it, and tests whether a folder takes new files. The two checks return a reason
 * as text, or nothing when they find no problem, while moveAside throws when it cannot finish.
 */
#include "engine/storage/DamagedFile.h"

#include "engine/storage/StorageError.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kd {

std::optional<std::string> unreadableEntry(const std::filesystem::path& path) {
    // Asks about the entry itself first, without following a link, so that a missing entry (no
    // problem) can be told from a link whose target is missing (a problem).
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt; // nothing there
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        if (S_ISLNK(link.st_mode) && errno == ENOENT) return std::string("is a link to nothing");
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    if (S_ISDIR(target.st_mode)) return std::string("is a folder");
    if (!S_ISREG(target.st_mode)) return std::string("is not a regular file");
    // Opening the file shows whether this process may read it, which its type does not tell.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return std::nullopt;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat link {};
    return ::lstat(path.c_str(), &link) == 0;
}

std::string damagedSuffixNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(".damaged-") + text;
}

std::filesystem::path moveAside(const std::filesystem::path& path, const std::string& suffix) {
    // The first try uses the plain suffix, later ones add "-2" up to "-999".
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = path;
        aside += suffix;
        if (n > 1) aside += "-" + std::to_string(n);
        // rename would silently replace a file of that name, so taken names are skipped; a
        // dangling link counts as taken too.
        if (entryExists(aside)) continue;
        if (::rename(path.c_str(), aside.c_str()) != 0)
            throw StorageError("cannot move " + path.string() + " aside to " + aside.string() + ": " +
                               std::strerror(errno));
        return aside;
    }
    throw StorageError("cannot move " + path.string() + " aside: every name for it is taken");
}

std::optional<std::string> folderWriteProblem(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / (".write-probe-" + std::to_string(::getpid()));
    // Creating a file also finds obstacles that permission bits do not show, such as a file system
    // mounted read-only.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::string(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

} // namespace kd
