// The protected preference store: ints under string keys, enciphered and sealed in one data-folder file.
#pragma once

#include "engine/crypto/Bytes.h"
#include "engine/storage/AtomicFile.h"
#include "engine/storage/PreferenceFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kd {

/// Ints under string keys in "<folder>/prefs.dat", sealed with a per-install key in "<folder>/prefs.key".
/// A damaged, edited, truncated or unreadable file (or key file) reads as absent keys and is reported once
/// through the warning hook; both files are then moved aside ("<name>.damaged-<UTC time>") and the next
/// write starts a new pair. Files of a newer format are kept as they are and changes stay in memory, as
/// they do where damaged files cannot be moved aside. Main thread only.
class PreferenceStore {
public:
    using WarningHook = std::function<void(const std::string& text)>;
    using WriteHook = std::function<void(const std::string& key, int value)>;

    static constexpr const char* FileName = "prefs.dat";
    static constexpr const char* KeyFileName = "prefs.key";

    /// A store over `folder` (created at the first write if missing); nothing is read before the first use.
    explicit PreferenceStore(std::filesystem::path folder);

    /// The value under `key`, or `defaultValue` when the key is absent.
    int GetInt(const std::string& key, int defaultValue);
    /// Stores `value` under `key` and writes the file through at once (in memory only once
    /// KeepChangesInMemory was called or the files on disk must be kept as they are); throws StorageError or
    /// CryptoError on failure, leaving both the file and the values read before unchanged.
    void SetInt(const std::string& key, int value);
    /// Stores every (key, value) of `values` in order (a key given twice keeps its last value) with one
    /// sealed write of the file: all of them or, when it fails, none (a cut write leaves the previous
    /// file). The write hook then receives each pair in order. Throws as SetInt does.
    void SetInts(const std::vector<std::pair<std::string, int>>& values);
    /// True when a value is stored under `key`.
    bool HasKey(const std::string& key);

    /// Changes from now on stay in memory for this run (a data folder that cannot be written).
    void KeepChangesInMemory() { _changesInMemory = true; }
    /// False once changes stay in memory only.
    bool SavesChanges() {
        ensureLoaded();
        return !_changesInMemory;
    }

    /// Receives the one warning about a damaged file (stderr until one is set).
    void SetWarningHook(WarningHook hook) { _warningHook = std::move(hook); }
    /// Receives (key, value) after each successful write.
    void SetWriteHook(WriteHook hook) { _writeHook = std::move(hook); }
    /// Runs between the completed temporary file and its rename; lets tests stop the program at that point.
    void SetBeforeRenameHook(BeforeRenameHook hook) { _beforeRename = std::move(hook); }

    /// The folder the store lives in.
    const std::filesystem::path& folder() const { return _folder; }

private:
    void ensureLoaded();
    void load();
    static std::string readFile(const std::filesystem::path& path, std::optional<std::string>& text);
    void warn(const std::string& text);
    void writeInstallKeyIfNeeded();
    void writeThrough(const PreferenceValues& next);

    std::filesystem::path _folder;
    WarningHook _warningHook;
    WriteHook _writeHook;
    BeforeRenameHook _beforeRename;
    bool _loaded = false;
    std::optional<Bytes> _installKey; // none until read or created
    bool _installKeyOnDisk = false;
    bool _changesInMemory = false;
    PreferenceValues _values;
};

} // namespace kd
