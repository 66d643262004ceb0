#include "app/kestrin-dash/StoredPlayerName.h"

#include "engine/storage/PreferenceStore.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>
#include <vector>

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
    // One sealed write: a write cut short leaves the file as it was, never half a name. The length still
    // goes last in the batch, so the store's write hook sees the characters before the name is whole.
    std::vector<std::pair<std::string, int>> values;
    values.reserve(name.size() + 1);
    for (std::size_t i = 0; i < name.size(); ++i)
        values.emplace_back(characterKey(i), static_cast<unsigned char>(name[i]));
    values.emplace_back(kPlayerNameKey, static_cast<int>(name.size()));
    store.SetInts(values);
}

} // namespace kd::app
