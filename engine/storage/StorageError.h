// The error the file layer of the preference store raises when the operating system refuses a read or write.
#pragma once

#include <stdexcept>

namespace kd {

/// A file operation that failed, with the path and the system's reason in its text.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A file larger than its reader accepts.
class FileTooLargeError : public StorageError {
public:
    using StorageError::StorageError;
};

} // namespace kd
