// Reading a file named on the command line (a script, a replay) with a bound on its size.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kd::app {

/// A command-line file that cannot be read: the text names it and says why.
class InputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The bytes of `path`, a `what` ("script", "replay") of at most `maxBytes` bytes. Throws InputFileError
/// "PATH: is a folder, not a WHAT file", "PATH: cannot read the WHAT file: REASON" or "PATH: the WHAT file is
/// larger than N bytes"; reads no further than the bound (a device that never ends is refused too).
std::string readInputFile(const std::string& path, std::size_t maxBytes, const std::string& what);

} // namespace kd::app
