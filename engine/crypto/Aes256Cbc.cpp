/*
 * Enciphers or deciphers a whole buffer in one call through OpenSSL. Both directions check sizes
 * first and then share run, where only the direction flag and the error text differ; padding is
 * left at the EVP default, PKCS #7. The output sits under a wipe guard that is released once the
 * final step has succeeded, so a throw before that leaves the guard armed.
 */
#include "engine/crypto/Aes256Cbc.h"

#include "engine/crypto/CryptoError.h"
#include "engine/crypto/WipeUnlessReleased.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <string>

namespace kd {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

void checkSizes(ByteView key, ByteView iv, std::size_t input) {
    if (key.size() != Aes256Cbc::KeySize)
        throw CryptoError("AES-256 key must be 32 bytes, got " + std::to_string(key.size()));
    if (iv.size() != Aes256Cbc::BlockSize)
        throw CryptoError("AES-CBC initialisation vector must be 16 bytes, got " + std::to_string(iv.size()));
    // EVP_CipherUpdate takes an int length and the output can be one block longer than the input,
    // so this keeps both within int.
    if (input > static_cast<std::size_t>(INT_MAX - Aes256Cbc::BlockSize))
        throw CryptoError("AES input too large");
}

Bytes run(ByteView key, ByteView iv, ByteView input, bool encrypting) {
    const char* what = encrypting ? "AES-256-CBC encryption" : "AES-256-CBC decryption";
    ERR_clear_error(); // only this operation's reasons belong in its error text
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throwOpenSslError(std::string(what) + " could not allocate a context");
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypting ? 1 : 0) !=
        1)
        throwOpenSslError(std::string(what) + " set-up failed");
    // Leaves room for padding: 5 plain bytes become 16, and 16 become 32.
    Bytes out(input.size() + Aes256Cbc::BlockSize);
    WipeUnlessReleased wipe(out);
    int length = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &length, input.data(), static_cast<int>(input.size())) != 1)
        throwOpenSslError(std::string(what) + " failed");
    int finalLength = 0;
    // Encrypting, this writes the padded last block; decrypting, it checks the padding, so a wrong
    // key usually shows up here.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + length, &finalLength) != 1)
        throwOpenSslError(std::string(what) + " failed");
    const std::size_t total = static_cast<std::size_t>(length) + static_cast<std::size_t>(finalLength);
    // Shrinking a vector does not clear the dropped bytes, so the tail is wiped first.
    OPENSSL_cleanse(out.data() + total, out.size() - total);
    out.resize(total);
    wipe.release();
    return out;
}

} // namespace

Bytes Aes256Cbc::encrypt(ByteView key, ByteView iv, ByteView plain) {
    checkSizes(key, iv, plain.size());
    return run(key, iv, plain, true);
}

Bytes Aes256Cbc::decrypt(ByteView key, ByteView iv, ByteView cipher) {
    checkSizes(key, iv, cipher.size());
    if (cipher.empty())
        throw CryptoError("AES-256-CBC ciphertext is empty; it must hold at least one 16-byte block");
    if (cipher.size() % BlockSize != 0)
        throw CryptoError("AES-256-CBC ciphertext length " + std::to_string(cipher.size()) +
                          " is not a multiple of 16");
    return run(key, iv, cipher, false);
}

} // namespace kd
