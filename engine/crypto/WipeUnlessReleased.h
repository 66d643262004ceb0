// Wipes a working buffer of a cipher when it goes out of scope, unless it was handed to the caller: a
// failed decryption leaves no plaintext behind in freed memory.
#pragma once

#include "engine/crypto/Bytes.h"
#include "engine/crypto/SecureWipe.h"

namespace kd {

class WipeUnlessReleased {
public:
    explicit WipeUnlessReleased(Bytes& buffer) : _buffer(buffer) {}
    ~WipeUnlessReleased() {
        if (!_released) secureWipe(_buffer.data(), _buffer.size());
    }
    WipeUnlessReleased(const WipeUnlessReleased&) = delete;
    WipeUnlessReleased& operator=(const WipeUnlessReleased&) = delete;
    void release() { _released = true; }

private:
    Bytes& _buffer;
    bool _released = false;
};

} // namespace kd
