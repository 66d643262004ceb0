#include "app/kestrin-dash/StoredPlayerName.h"

#include "engine/storage/PreferenceStore.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kd::app {

namespace {

constexpr std::size_t kShortest = 2;
constexpr std::size_t kLongest = 20;

std::string characterKey(std::size_t index) {
    return std::string(kPlayerNameKey) + "." + std::to_string(index);
}

} // namespace

bool validPlayerName(const std::string& name) {
    if (name.size() < kShortest || name.size() > kLongest) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return (c < 0x80 && std::isalnum(c)) || c == '-' || c == '_'; });
}

std::optional<std::string> storedPlayerName(PreferenceStore& store) {
    const int length = store.GetInt(kPlayerNameKey, 0);
    if (length < static_cast<int>(kShortest) || length > static_cast<int>(kLongest)) return std::nullopt;
    std::string name;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
        const int code = store.GetInt(characterKey(i), -1);
        if (code <= 0 || code > 0x7F) return std::nullopt;
        name.push_back(static_cast<char>(code));
    }
    if (!validPlayerName(name)) return std::nullopt;
    return name;
}

void storePlayerName(PreferenceStore& store, const std::string& name) {
    if (!validPlayerName(name))
        throw std::invalid_argument("the player name '" + name + "' is not 2 to 20 letters, digits, - or _");
    // The length goes last: a name cut short by a failed write reads as a wrong or absent one, never as
    // a shorter valid name made of the new name's first characters and the old one's length.
    store.SetInt(kPlayerNameKey, 0);
    for (std::size_t i = 0; i < name.size(); ++i)
        store.SetInt(characterKey(i), static_cast<unsigned char>(name[i]));
    store.SetInt(kPlayerNameKey, static_cast<int>(name.size()));
}

} // namespace kd::app
