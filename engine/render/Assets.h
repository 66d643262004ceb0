// Where art and fonts live: paths relative to the shipped assets folder resolve against it.
#pragma once

#include <string>
#include <string_view>

namespace kd {

/// The folder of the shipped assets (the build's KD_ASSET_DIR).
const std::string& assetDirectory();
/// `path` itself when absolute, otherwise the assets folder joined with it ("sprites/ui/btn_play.svg").
std::string resolveAssetPath(std::string_view path);
/// Like resolveAssetPath, but throws std::runtime_error naming the path when no such file exists.
std::string requireAssetFile(std::string_view path);
/// The font labels use unless they name another ("fonts/LeagueSpartan-Black.otf").
inline constexpr const char* kDefaultFontPath = "fonts/LeagueSpartan-Black.otf";

} // namespace kd
