#include "engine/storage/PreferenceStore.h"

#include "engine/crypto/CryptoError.h"
#include "engine/crypto/SecureRandom.h"
#include "engine/crypto/Utf8.h"
#include "engine/storage/StorageError.h"

#include <iostream>

namespace kd {

namespace {

// Far above anything the game stores; a larger file is not ours.
constexpr std::size_t MaxFileSize = 1 << 20;

} // namespace

PreferenceStore::PreferenceStore(std::filesystem::path folder) : _folder(std::move(folder)) {}

int PreferenceStore::GetInt(const std::string& key, int defaultValue) {
    ensureLoaded();
    const auto found = _values.find(key);
    return found == _values.end() ? defaultValue : found->second;
}

bool PreferenceStore::HasKey(const std::string& key) {
    ensureLoaded();
    return _values.count(key) != 0;
}

void PreferenceStore::SetInt(const std::string& key, int value) {
    ensureLoaded();
    if (!isValidUtf8(key)) throw StorageError("preference key is not UTF-8 text");
    PreferenceValues next = _values;
    next[key] = value;
    if (!_installKey) _installKey = secureRandomBytes(InstallKeySize);
    const std::string text = sealPreferences(next, *_installKey);
    std::error_code error;
    std::filesystem::create_directories(_folder, error);
    if (error) throw StorageError("cannot create folder " + _folder.string() + ": " + error.message());
    writeInstallKeyIfNeeded();
    writeFileAtomically(_folder / FileName, text, _beforeRename);
    _values = std::move(next);
    if (_writeHook) _writeHook(key, value);
}

void PreferenceStore::ensureLoaded() {
    if (_loaded) return;
    load();
    _loaded = true;
}

void PreferenceStore::load() {
    const std::filesystem::path file = _folder / FileName;
    const std::filesystem::path keyFile = _folder / KeyFileName;
    std::optional<std::string> keyText;
    std::optional<std::string> fileText;
    std::string damage;
    try {
        keyText = readFileIfExists(keyFile, MaxFileSize);
        if (keyText) {
            _installKey = parseInstallKey(*keyText);
            _installKeyOnDisk = true;
        }
    } catch (const FileTooLargeError& error) {
        damage = error.what();
    } catch (const DamagedPreferencesError& error) {
        damage = error.what();
    }
    try {
        fileText = readFileIfExists(file, MaxFileSize);
    } catch (const FileTooLargeError& error) {
        if (damage.empty()) damage = error.what();
    }
    if (damage.empty() && fileText) {
        if (!_installKey) {
            damage = "its install key file " + keyFile.string() + " is missing";
        } else {
            try {
                _values = openPreferences(*fileText, *_installKey);
            } catch (const DamagedPreferencesError& error) {
                damage = error.what();
            }
        }
    }
    if (damage.empty()) return;
    // Start over: a damaged key is replaced at the next write, together with the file it sealed.
    _values.clear();
    if (!_installKeyOnDisk) _installKey.reset();
    warn("preferences in " + _folder.string() + " are damaged or were edited (" + damage +
         "); stored settings read as defaults until written again");
}

void PreferenceStore::writeInstallKeyIfNeeded() {
    if (_installKeyOnDisk) return;
    writeFileAtomically(_folder / KeyFileName, formatInstallKey(*_installKey));
    _installKeyOnDisk = true;
}

void PreferenceStore::warn(const std::string& text) {
    if (_warningHook)
        _warningHook(text);
    else
        std::cerr << "warning: " << text << '\n';
}

} // namespace kd
