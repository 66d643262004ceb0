// The error a protected in-memory value raises when its scrambled form was changed behind its back.
#pragma once

#include <stdexcept>

namespace kd {

/// A protected value whose check no longer matches: the memory was altered from outside.
class ProtectedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kd
