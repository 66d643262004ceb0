#include "engine/platform/WindowPlatform.h"

#include "engine/platform/Window.h"

#ifdef __EMSCRIPTEN__
#include "engine/platform/web/WebPlatform.h"
#else
#include "engine/platform/DesktopPlatform.h"
#endif

namespace kd {

std::unique_ptr<PlatformBackend> makeWindowPlatform(Window& window, std::function<void(int)> answered) {
#ifdef __EMSCRIPTEN__
    (void)window;
    return std::make_unique<WebPlatform>(std::move(answered));
#else
    return std::make_unique<DesktopPlatform>(window.sdlWindow(), std::move(answered));
#endif
}

} // namespace kd
