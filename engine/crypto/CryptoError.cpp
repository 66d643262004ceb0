#include "engine/crypto/CryptoError.h"

#include <openssl/err.h>

namespace kd {

void throwOpenSslError(const std::string& what) {
    std::string text = what;
    bool first = true;
    // Drain the whole queue so a later operation does not report this one's reasons.
    while (unsigned long code = ERR_get_error()) {
        char reason[256] = {};
        ERR_error_string_n(code, reason, sizeof reason);
        text += first ? ": " : "; ";
        text += reason;
        first = false;
    }
    if (first) text += ": no reason given by OpenSSL";
    throw CryptoError(text);
}

} // namespace kd
