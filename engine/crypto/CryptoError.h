// The error every cryptography routine raises, with OpenSSL's own reason when OpenSSL refused.
#pragma once

#include <stdexcept>
#include <string>

namespace kd {

/// A failed cryptographic operation or an input the routines refuse.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Throws CryptoError with `what` followed by the reasons queued by OpenSSL (the queue is emptied).
[[noreturn]] void throwOpenSslError(const std::string& what);

} // namespace kd
