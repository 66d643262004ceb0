// The browser side of the device services: the page's dialogs for alerts, navigator.vibrate, the Web Share
// panel for screenshots (a download where there is none), new tabs for URLs and the page's wake lock.
#pragma once

#include "engine/services/Platform.h"

#include <functional>

namespace kd {

class WebPlatform : public PlatformBackend {
public:
    explicit WebPlatform(std::function<void(int)> answered = {}) : _answered(std::move(answered)) {}

    /// One button: an alert; two: a confirm whose OK is the second (the "Yes") button.
    std::optional<int> showAlert(const Alert& alert) override;
    void openUrl(const std::string& url) override;
    /// A page cannot open the device's folders; the file is offered as a download instead.
    void openFolder(const std::filesystem::path& folder) override;
    void vibrate() override;
    void shareFile(const std::string& text, const std::filesystem::path& file) override;
    /// The page holds a Screen Wake Lock while `on` and the tab is shown (where the browser has one).
    void keepScreenOn(bool on) override;

private:
    std::function<void(int)> _answered;
};

} // namespace kd
