// A preference file sealed by the browser build (libsodium and the portable AES) opens on the desktop.
#include "engine/storage/PreferenceFile.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

TEST(PreferenceExchange, AFileTheBrowserSealedOpensOnTheDesktop) {
    Bytes installKey(InstallKeySize);
    for (std::size_t i = 0; i < installKey.size(); ++i)
        installKey[i] = static_cast<std::uint8_t>(0x30 + i);
    // Sealed by the browser's crypto with this key.
    const char* const browserSealed = "KDPREFS1\n"
                                      "jJ3wNLCHUKRAYyVWvaRpUBwX7vZPc02M8vwzDgnpXnReKVcNw9ZCIHh8BCWAP/"
                                      "A+VXyMBO4AwI3zTUDUOdC61QxS57ZVMww+1ByAP8VdA2Q=\n"
                                      "275dea4c474cf0f0e3563c98c600187efde22144e89af06ea62d48bce5248ecf\n";
    const PreferenceValues expected = {
        {"BestScore", 41250}, {"Music", 0}, {"PlayerName", 5}, {"Tutorial", 1}};
    EXPECT_EQ(openPreferences(browserSealed, installKey), expected);
    std::string edited = browserSealed;
    edited[20] = edited[20] == 'A' ? 'B' : 'A';
    EXPECT_THROW(openPreferences(edited, installKey), DamagedPreferencesError);
}

} // namespace
} // namespace kd
