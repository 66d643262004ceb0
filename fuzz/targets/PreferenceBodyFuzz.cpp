// Fuzz target: the deciphered body of a preference file. The input is sealed into a file that passes the
// integrity check, so the JSON decoding behind it, which an edited file never reaches, is exercised too.
// The sealing below repeats the file format of engine/storage/PreferenceFile.h; start-up checks that it
// still matches, or every input would stop at the integrity check.
#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/Base64.h"
#include "engine/crypto/Hex.h"
#include "engine/crypto/Hmac.h"
#include "engine/storage/PreferenceFile.h"
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/PreferenceFuzzKey.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A file whose payload deciphers to `body` under the fuzz install key, with a valid check line.
std::string sealBody(kd::ByteView body) {
    const kd::ByteView installKey = kd::fuzz::preferenceFuzzKey();
    const kd::Bytes encryptionKey =
        kd::HmacSha256::compute(installKey, kd::bytesOf("kestrin-dash preferences encryption"));
    const kd::Bytes macKey = kd::HmacSha256::compute(installKey, kd::bytesOf("kestrin-dash preferences mac"));
    kd::Bytes payload(kd::Aes256Cbc::BlockSize, 0x5a); // a fixed IV keeps runs reproducible
    const kd::Bytes cipher = kd::Aes256Cbc::encrypt(encryptionKey, payload, body);
    payload.insert(payload.end(), cipher.begin(), cipher.end());
    const std::string line = kd::Base64::encode(payload);
    const std::string mac = kd::toHex(kd::HmacSha256::compute(macKey, kd::bytesOf("KDPREFS1\n" + line)));
    return "KDPREFS1\n" + line + "\n" + mac + "\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto values =
        kd::openPreferences(sealBody(kd::bytesOf(R"({"a":1})")), kd::fuzz::preferenceFuzzKey());
    kd::fuzz::check(values == kd::PreferenceValues{{"a", 1}},
                    "the target's sealing still matches the preference file format");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const kd::ByteView key = kd::fuzz::preferenceFuzzKey();
    try {
        const kd::PreferenceValues values = kd::openPreferences(sealBody({data, size}), key);
        check(kd::openPreferences(kd::sealPreferences(values, key), key) == values,
              "opened values survive sealing and opening again");
    } catch (const kd::DamagedPreferencesError&) {
    }
    return 0;
}
