#include "engine/render/Assets.h"

#include <filesystem>
#include <stdexcept>

namespace kd {

const std::string& assetDirectory() {
    static const std::string dir = KD_ASSET_DIR;
    return dir;
}

std::string resolveAssetPath(std::string_view path) {
    const std::filesystem::path p(path);
    if (p.is_absolute()) return p.string();
    return (std::filesystem::path(assetDirectory()) / p).string();
}

std::string requireAssetFile(std::string_view path) {
    std::string resolved = resolveAssetPath(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(resolved, ec)) {
        throw std::runtime_error("no such asset file '" + std::string(path) + "' (" + resolved + ")");
    }
    return resolved;
}

} // namespace kd
