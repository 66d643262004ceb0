#include "engine/ui/Image.h"

#include "engine/render/Assets.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <stdexcept>

namespace kd {

void Image::setSprite(std::string path) {
    if (!path.empty()) requireAssetFile(path);
    _sprite = std::move(path);
}

void Image::setFillAmount(float amount) {
    _fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

void Image::setNativeSize() {
    auto* rect = gameObject().getComponent<RectTransform>();
    if (!rect) throw std::logic_error("setNativeSize: '" + gameObject().name() + "' has no RectTransform");
    if (_sprite.empty()) throw std::logic_error("setNativeSize: '" + gameObject().name() + "' has no sprite");
    SDL_Surface* surface = loadImageSurface(resolveAssetPath(_sprite), 0);
    rect->sizeDelta = {static_cast<float>(surface->w), static_cast<float>(surface->h)};
    SDL_FreeSurface(surface);
}

} // namespace kd
