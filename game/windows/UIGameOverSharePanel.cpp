/*
 * Captures the scene to a PNG file and passes it to the platform's share dialog. TakeScreenshot
 * only starts a routine; a frame later that routine renders, saves and hands the file path to the
 * subscribers, one of which may then call ShareScreenshot.
 */
#include "game/windows/UIGameOverSharePanel.h"

#include "engine/render/OffscreenRenderer.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"

#include <algorithm>
#include <stdexcept>

namespace {
kd::Platform& platformOf(const kd::Scene& scene) {
    kd::Platform* platform = scene.system<kd::Platform>();
    if (!platform) throw std::logic_error("SharePanel needs the platform services in the scene");
    return *platform;
}
} // namespace

void SharePanel::TakeScreenshot() {
    startRoutine(Capture());
}

kd::Routine SharePanel::Capture() {
    co_await kd::nextFrame();
    const std::filesystem::path folder = platformOf(scene()).dataFolder();
    // With an empty folder the joined path would be relative and the file would land in the
    // working directory, so the capture stops here.
    if (folder.empty())
        throw std::runtime_error("SharePanel: the platform has no data folder for screenshots");
    // Creates missing parent folders too and leaves an existing folder as it is.
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / ScreenshotFileName;
    const kd::Screen& screen = kd::Screen::of(scene());
    // Sized like the screen, so the picture keeps its proportions.
    kd::OffscreenRenderer renderer(screen.width(), screen.height());
    renderer.render(scene());
    renderer.savePng(file.string());
    // Handlers may unsubscribe or subscribe: notify a copy.
    const std::vector<Subscriber> subscribers = _subscribers;
    for (const Subscriber& s : subscribers)
        s.handler(file);
}

void SharePanel::AddScreenshotTaken(int id, std::function<void(const std::filesystem::path&)> handler) {
    _subscribers.push_back({id, std::move(handler)});
}

void SharePanel::RemoveScreenshotTaken(int id) {
    std::erase_if(_subscribers, [id](const Subscriber& s) { return s.id == id; });
}

void SharePanel::ShareScreenshot(const std::filesystem::path& image) {
    // A stored custom text is left out, not erased, while its use is switched off.
    platformOf(scene()).share(_useCustomText ? _customText : std::string(), image);
}
