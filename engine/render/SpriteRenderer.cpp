#include "engine/render/SpriteRenderer.h"

#include "engine/render/Assets.h"

namespace kd {

void SpriteRenderer::setSprite(std::string path) {
    if (!path.empty()) requireAssetFile(path);
    _sprite = std::move(path);
}

} // namespace kd
