// The browser's AES-256-CBC: the portable cipher, which gives OpenSSL's bytes without OpenSSL.
#include "engine/crypto/Aes256Cbc.h"

#include "engine/crypto/PortableAes256Cbc.h"

namespace kd {

Bytes Aes256Cbc::encrypt(ByteView key, ByteView iv, ByteView plain) {
    return PortableAes256Cbc::encrypt(key, iv, plain);
}

Bytes Aes256Cbc::decrypt(ByteView key, ByteView iv, ByteView cipher) {
    return PortableAes256Cbc::decrypt(key, iv, cipher);
}

} // namespace kd
