#include "app/kestrin-dash/InputFile.h"

#include "engine/storage/AtomicFile.h"
#include "engine/storage/StorageError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kd::app {

std::string readInputFile(const std::string& path, std::size_t maxBytes, const std::string& what) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw InputFileError(path + ": cannot read the " + what + " file: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw InputFileError(path + ": is a folder, not a " + what + " file");
    try {
        auto text = readFileIfExists(path, maxBytes);
        if (!text)
            throw InputFileError(path + ": cannot read the " + what + " file: " + std::strerror(ENOENT));
        return std::move(*text);
    } catch (const FileTooLargeError&) {
        throw InputFileError(path + ": the " + what + " file is larger than " + std::to_string(maxBytes) +
                             " bytes, more than a " + what + " may hold");
    } catch (const StorageError& error) {
        throw InputFileError(path + ": cannot read the " + what + " file: " + error.what());
    }
}

} // namespace kd::app
