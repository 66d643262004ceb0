// The device services of the game window on the platform the program is built for: the desktop's message
// boxes and URL opener, or the browser's dialogs, vibration and share panel.
#pragma once

#include "engine/services/Platform.h"

#include <functional>
#include <memory>

namespace kd {

class Window;

/// The services for `window`; each answered alert is reported to `answered`.
std::unique_ptr<PlatformBackend> makeWindowPlatform(Window& window, std::function<void(int)> answered);

} // namespace kd
