// The share panel the game-over window uses: a custom share text, a screenshot of the screen as a PNG in the
// data folder, a screenshot-taken notification and the hand-over to the platform's share dialog.
#pragma once

#include "engine/scene/Component.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// Lives on a scene object; a screenshot is taken on the frame after it is asked for, once the frame before
/// has been fully drawn, and then announced to every subscriber.
class SharePanel : public kd::Component {
public:
    /// A subscriber of the screenshot-taken notification; `id` tells subscribers apart for removal.
    struct Subscriber {
        int id = 0;
        std::function<void(const std::filesystem::path&)> handler;
    };

    /// The file name of the shared screenshot inside the data folder.
    static constexpr const char* ScreenshotFileName = "share_screenshot.png";

    /// Whether the custom share text is used.
    void SetUseCustomShareText(bool on) { _useCustomText = on; }
    /// The custom share text.
    void SetCustomShareText(std::string text) { _customText = std::move(text); }
    const std::string& CustomShareText() const { return _customText; }

    /// Asks for a screenshot; the notification follows on the next frame.
    void TakeScreenshot();
    /// Adds a screenshot-taken subscriber.
    void AddScreenshotTaken(int id, std::function<void(const std::filesystem::path&)> handler);
    /// Removes every subscriber with this id.
    void RemoveScreenshotTaken(int id);
    /// Number of subscribers.
    std::size_t ScreenshotTakenCount() const { return _subscribers.size(); }

    /// Shares `image` through the platform's share dialog with the custom text (empty when it is not used).
    void ShareScreenshot(const std::filesystem::path& image);

private:
    kd::Routine Capture();

    bool _useCustomText = false;
    std::string _customText;
    std::vector<Subscriber> _subscribers;
};
