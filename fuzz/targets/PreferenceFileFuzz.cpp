// Fuzz target: the bytes of a preference file and of an install key file, as read from the data folder.
// Opening either yields values (or a key), a DamagedPreferencesError or, for a later format's header, a
// NewerPreferencesError; what opens must survive a re-seal.
#include "engine/storage/PreferenceFile.h"
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/PreferenceFuzzKey.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kd::ByteView key = kd::fuzz::preferenceFuzzKey();

    try {
        const kd::PreferenceValues values = kd::openPreferences(text, key);
        check(kd::openPreferences(kd::sealPreferences(values, key), key) == values,
              "opened values survive sealing and opening again");
    } catch (const kd::DamagedPreferencesError&) {
    } catch (const kd::NewerPreferencesError&) {
    }

    try {
        const kd::Bytes installKey = kd::parseInstallKey(text);
        check(installKey.size() == kd::InstallKeySize, "an install key is 32 bytes");
        check(kd::formatInstallKey(installKey) == text, "an install key file has one spelling");
    } catch (const kd::DamagedPreferencesError&) {
    } catch (const kd::NewerPreferencesError&) {
    }
    return 0;
}
