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
/// An asset path whose file was found once: for the many copies of one sprite (particles), which then need
/// not look at the disk again.
class CheckedAsset {
public:
    /// Throws std::runtime_error naming the path when no such file exists.
    explicit CheckedAsset(std::string path) : _path(std::move(path)) { requireAssetFile(_path); }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};
/// The font labels use unless they name another ("fonts/LeagueSpartan-Black.otf").
inline constexpr const char* kDefaultFontPath = "fonts/LeagueSpartan-Black.otf";

} // namespace kd
