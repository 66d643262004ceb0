#include "engine/render/Assets.h"

#include <filesystem>
#include <stdexcept>

namespace kd {

const std::string& assetDirectory() {
    static const std::string dir = KD_ASSET_DIR;
    return dir;
}

// The same text as std::filesystem's `directory / path` (absolute paths kept as they are), without building
// path objects: the renderer resolves every sprite it draws, each frame.
std::string resolveAssetPath(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    std::string resolved = assetDirectory();
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    resolved += path;
    return resolved;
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
