#include "engine/storage/PreferenceStore.h"

#include "engine/crypto/CryptoError.h"
#include "engine/crypto/SecureRandom.h"
#include "engine/crypto/Utf8.h"
#include "engine/storage/DamagedFile.h"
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
    SetInts({{key, value}});
}

void PreferenceStore::SetInts(const std::vector<std::pair<std::string, int>>& values) {
    ensureLoaded();
    PreferenceValues next = _values;
    for (const auto& [key, value] : values) {
        if (!isValidUtf8(key)) throw StorageError("preference key is not UTF-8 text");
        next[key] = value;
    }
    if (_changesInMemory) {
        _values = std::move(next);
        return;
    }
    writeThrough(next);
    _values = std::move(next);
    if (_writeHook) {
        for (const auto& [key, value] : values)
            _writeHook(key, value);
    }
}

void PreferenceStore::writeThrough(const PreferenceValues& next) {
    if (!_installKey) _installKey = secureRandomBytes(InstallKeySize);
    const std::string text = sealPreferences(next, *_installKey);
    std::error_code error;
    std::filesystem::create_directories(_folder, error);
    if (error) throw StorageError("cannot create folder " + _folder.string() + ": " + error.message());
    writeInstallKeyIfNeeded();
    writeFileAtomically(_folder / FileName, text, _beforeRename);
}

void PreferenceStore::ensureLoaded() {
    if (_loaded) return;
    load();
    _loaded = true;
}

// What stands in the way of reading one file of the store, or nothing; `text` is its content when it exists.
std::string PreferenceStore::readFile(const std::filesystem::path& path, std::optional<std::string>& text) {
    if (!entryExists(path)) return {};
    if (auto problem = unreadableEntry(path)) return path.filename().string() + " " + *problem;
    try {
        text = readFileIfExists(path, MaxFileSize);
    } catch (const StorageError& error) {
        return error.what();
    }
    return {};
}

void PreferenceStore::load() {
    const std::filesystem::path file = _folder / FileName;
    const std::filesystem::path keyFile = _folder / KeyFileName;
    std::optional<std::string> keyText;
    std::optional<std::string> fileText;
    std::string newer;
    std::string damage = readFile(keyFile, keyText);
    if (damage.empty() && keyText) {
        try {
            _installKey = parseInstallKey(*keyText);
            _installKeyOnDisk = true;
        } catch (const NewerPreferencesError& error) {
            newer = error.what();
        } catch (const DamagedPreferencesError& error) {
            damage = error.what();
        }
    }
    const std::string fileDamage = readFile(file, fileText);
    if (damage.empty()) damage = fileDamage;
    if (fileText && newer.empty()) {
        try {
            refuseNewerPreferences(*fileText);
            if (damage.empty() && !_installKey)
                damage = "its install key file " + keyFile.string() + " is missing";
            if (damage.empty()) _values = openPreferences(*fileText, *_installKey);
        } catch (const NewerPreferencesError& error) {
            newer = error.what();
        } catch (const DamagedPreferencesError& error) {
            damage = error.what();
        }
    }
    if (!newer.empty()) {
        // A later version's files are left exactly as they are; this run plays on defaults.
        _values.clear();
        _changesInMemory = true;
        warn("preferences in " + _folder.string() + " were written by a newer version of the game (" + newer +
             "); they are kept as they are, stored settings read as defaults and changes are not saved");
        return;
    }
    if (damage.empty()) return;
    // Neither file of the pair can be trusted now (a wrong key looks like a damaged file): both are kept
    // aside under one suffix, so that the pair can still be read together, and the next write starts anew.
    _values.clear();
    _installKey.reset();
    _installKeyOnDisk = false;
    const std::string suffix = damagedSuffixNow();
    std::string moved;
    std::string moveProblem;
    for (const auto& path : {file, keyFile}) {
        if (!entryExists(path)) continue;
        try {
            moved += (moved.empty() ? "" : " and ") + moveAside(path, suffix).string();
        } catch (const StorageError& error) {
            moveProblem = error.what();
            break;
        }
    }
    std::string text =
        "preferences in " + _folder.string() + " are damaged or were edited (" + damage + "); ";
    if (moveProblem.empty()) {
        if (!moved.empty()) text += "moved aside to " + moved + "; ";
        text += "stored settings read as defaults";
    } else {
        // What could not be moved aside is never overwritten.
        _changesInMemory = true;
        text += moveProblem + "; stored settings read as defaults and changes are not saved";
    }
    warn(text);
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
