#include "engine/storage/PreferenceFile.h"

#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/Base64.h"
#include "engine/crypto/CryptoError.h"
#include "engine/crypto/Hex.h"
#include "engine/crypto/Hmac.h"
#include "engine/crypto/SecureRandom.h"
#include "engine/crypto/SecureWipe.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>

namespace kd {

namespace {

constexpr std::string_view MagicName = "KDPREFS";
constexpr std::string_view KeyMagicName = "KDPREFSKEY";
constexpr std::string_view Magic = "KDPREFS1";
constexpr std::string_view KeyMagic = "KDPREFSKEY1";
constexpr std::string_view EncryptionLabel = "kestrin-dash preferences encryption";
constexpr std::string_view MacLabel = "kestrin-dash preferences mac";

// A derived key that wipes itself.
struct DerivedKey {
    Bytes bytes;
    DerivedKey(ByteView installKey, std::string_view label)
        : bytes(HmacSha256::compute(installKey, bytesOf(label))) {}
    ~DerivedKey() { secureWipe(bytes.data(), bytes.size()); }
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1; // upper case is never written, so it is not accepted either
}

Bytes fromHex(std::string_view text, const char* what) {
    if (text.size() % 2 != 0)
        throw DamagedPreferencesError(std::string(what) + " has an odd number of hex digits");
    Bytes out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) throw DamagedPreferencesError(std::string(what) + " is not lower-case hex");
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return out;
}

// Splits "a\nb\n...\n" into its lines; the text must end with a newline and hold exactly `count` lines.
std::vector<std::string_view> splitLines(std::string_view text, std::size_t count, const char* what) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) throw DamagedPreferencesError(std::string(what) + " is truncated");
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() != count)
        throw DamagedPreferencesError(std::string(what) + " has " + std::to_string(lines.size()) +
                                      " lines, not " + std::to_string(count));
    return lines;
}

// A first line "<name><version>" with a version above 1 is a later program's file: refused as newer, not
// as damaged, so that it is kept.
void refuseNewerFormat(std::string_view fileText, std::string_view name, const char* what) {
    const std::string_view firstLine = fileText.substr(0, fileText.find('\n'));
    if (firstLine.size() <= name.size() || firstLine.substr(0, name.size()) != name) return;
    const std::string_view version = firstLine.substr(name.size());
    if (version.size() > 9) return;
    int number = 0;
    for (char c : version) {
        if (c < '0' || c > '9') return;
        number = number * 10 + (c - '0');
    }
    if (number > 1)
        throw NewerPreferencesError(std::string(what) + " has format " + std::string(version) +
                                    ", newer than this program's 1");
}

Bytes macOf(ByteView installKey, std::string_view payloadLine) {
    const DerivedKey macKey(installKey, MacLabel);
    std::string message;
    message.reserve(Magic.size() + 1 + payloadLine.size());
    message.append(Magic).append("\n").append(payloadLine);
    return HmacSha256::compute(macKey.bytes, bytesOf(message));
}

void checkInstallKey(ByteView installKey) {
    if (installKey.size() != InstallKeySize)
        throw CryptoError("preference install key must be 32 bytes, got " +
                          std::to_string(installKey.size()));
}

} // namespace

std::string sealPreferences(const PreferenceValues& values, ByteView installKey) {
    checkInstallKey(installKey);
    nlohmann::json body = nlohmann::json::object();
    for (const auto& [key, value] : values)
        body[key] = value;
    std::string plain = body.dump();
    const Bytes iv = secureRandomBytes(Aes256Cbc::BlockSize);
    Bytes cipher;
    {
        const DerivedKey encryptionKey(installKey, EncryptionLabel);
        cipher = Aes256Cbc::encrypt(encryptionKey.bytes, iv, bytesOf(plain));
    }
    secureWipe(plain.data(), plain.size());
    Bytes payload = iv;
    payload.insert(payload.end(), cipher.begin(), cipher.end());
    const std::string payloadLine = Base64::encode(payload);
    std::string text;
    text.append(Magic).append("\n").append(payloadLine).append("\n");
    text.append(toHex(macOf(installKey, payloadLine))).append("\n");
    return text;
}

void refuseNewerPreferences(std::string_view fileText) {
    refuseNewerFormat(fileText, MagicName, "preference file");
}

PreferenceValues openPreferences(std::string_view fileText, ByteView installKey) {
    checkInstallKey(installKey);
    refuseNewerFormat(fileText, MagicName, "preference file");
    const auto lines = splitLines(fileText, 3, "preference file");
    if (lines[0] != Magic) throw DamagedPreferencesError("preference file has an unknown header");
    const Bytes storedMac = fromHex(lines[2], "preference file check");
    // The check comes first: nothing of an edited file is deciphered or parsed.
    if (!HmacSha256::equal(storedMac, macOf(installKey, lines[1])))
        throw DamagedPreferencesError("preference file fails its integrity check");
    Bytes plain;
    try {
        const Bytes payload = Base64::decode(lines[1]);
        if (payload.size() < 2 * Aes256Cbc::BlockSize)
            throw DamagedPreferencesError("preference file payload is too short");
        const ByteView iv(payload.data(), Aes256Cbc::BlockSize);
        const ByteView cipher(payload.data() + Aes256Cbc::BlockSize, payload.size() - Aes256Cbc::BlockSize);
        const DerivedKey encryptionKey(installKey, EncryptionLabel);
        plain = Aes256Cbc::decrypt(encryptionKey.bytes, iv, cipher);
    } catch (const CryptoError& error) {
        throw DamagedPreferencesError(std::string("preference file cannot be deciphered: ") + error.what());
    }
    const nlohmann::json body = nlohmann::json::parse(plain.begin(), plain.end(), nullptr, false);
    secureWipe(plain.data(), plain.size());
    if (!body.is_object()) throw DamagedPreferencesError("preference file body is not an object");
    PreferenceValues values;
    for (const auto& [key, value] : body.items()) {
        const bool fits = (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT_MAX) ||
                          (value.is_number_integer() && !value.is_number_unsigned() &&
                           value.get<std::int64_t>() >= INT_MIN && value.get<std::int64_t>() <= INT_MAX);
        if (!fits) throw DamagedPreferencesError("preference \"" + key + "\" is not an int");
        values[key] = value.get<int>();
    }
    return values;
}

std::string formatInstallKey(ByteView installKey) {
    checkInstallKey(installKey);
    std::string text;
    text.append(KeyMagic).append("\n").append(toHex(installKey)).append("\n");
    return text;
}

Bytes parseInstallKey(std::string_view fileText) {
    refuseNewerFormat(fileText, KeyMagicName, "install key file");
    const auto lines = splitLines(fileText, 2, "install key file");
    if (lines[0] != KeyMagic) throw DamagedPreferencesError("install key file has an unknown header");
    Bytes key = fromHex(lines[1], "install key");
    if (key.size() != InstallKeySize) throw DamagedPreferencesError("install key has the wrong length");
    return key;
}

} // namespace kd
