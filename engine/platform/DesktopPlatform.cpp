/*
 * Shows an alert as a blocking SDL message box and hands URLs and folders to the desktop through
 * SDL_OpenURL.
 */
#include "engine/platform/DesktopPlatform.h"

#include <vector>

namespace kd {

std::optional<int> DesktopPlatform::showAlert(const Alert& alert) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        // The id is the button's index, so what SDL writes to `pressed` is already the answer.
        b.buttonid = static_cast<int>(i);
        b.text = alert.buttons[i].c_str();
        // Enter takes the last button, escape the first (the "No" of a two-button alert).
        if (i + 1 == alert.buttons.size()) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // With a single button, i = 0 passes both tests, so it takes both keys.
        if (i == 0) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = _parent;
    box.title = alert.title.c_str();
    box.message = alert.message.c_str();
    box.numbuttons = static_cast<int>(buttons.size());
    box.buttons = buttons.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) pressed = 0;
    if (_answered) _answered(pressed);
    return pressed;
}

void DesktopPlatform::openUrl(const std::string& url) {
    SDL_OpenURL(url.c_str());
}

void DesktopPlatform::openFolder(const std::filesystem::path& folder) {
    // A file URL has no working directory to start from, so a relative folder is made absolute
    // first.
    SDL_OpenURL(("file://" + std::filesystem::absolute(folder).string()).c_str());
}

} // namespace kd
