#include "engine/platform/web/WebPlatform.h"

#include <emscripten.h>

namespace kd {

namespace {

// clang-format off
EM_JS(int, kdWebConfirm, (const char* title, const char* message, int buttons), {
    const text = UTF8ToString(title) + "\n\n" + UTF8ToString(message);
    if (Module.kdDialog) return Module.kdDialog(text, buttons);
    if (buttons < 2) { window.alert(text); return 0; }
    return window.confirm(text) ? 1 : 0;
});

EM_JS(void, kdWebOpenUrl, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});

EM_JS(void, kdWebKeepScreenOn, (int on), {
    if (Module.kdKeepScreenOn) Module.kdKeepScreenOn(!!on);
});

EM_JS(void, kdWebVibrate, (), {
    if (navigator.vibrate) navigator.vibrate(60);
});

EM_JS(void, kdWebShare, (const char* text, const char* path), {
    const file = UTF8ToString(path);
    const name = file.substring(file.lastIndexOf("/") + 1);
    let bytes;
    try { bytes = FS.readFile(file); } catch (e) { console.warn("share: cannot read " + file); return; }
    const blob = new Blob([bytes], {type: "image/png"});
    const shared = { text: UTF8ToString(text), files: [new File([blob], name, {type: "image/png"})] };
    const download = () => {
        const a = document.createElement("a");
        a.href = URL.createObjectURL(blob);
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    };
    if (navigator.canShare && navigator.canShare(shared)) {
        navigator.share(shared).catch((e) => { if (e && e.name !== "AbortError") download(); });
    } else {
        download();
    }
});
// clang-format on

} // namespace

std::optional<int> WebPlatform::showAlert(const Alert& alert) {
    const int pressed =
        kdWebConfirm(alert.title.c_str(), alert.message.c_str(), static_cast<int>(alert.buttons.size()));
    if (_answered) _answered(pressed);
    return pressed;
}

void WebPlatform::openUrl(const std::string& url) {
    kdWebOpenUrl(url.c_str());
}

void WebPlatform::openFolder(const std::filesystem::path&) {}

void WebPlatform::vibrate() {
    kdWebVibrate();
}

void WebPlatform::keepScreenOn(bool on) {
    kdWebKeepScreenOn(on ? 1 : 0);
}

void WebPlatform::shareFile(const std::string& text, const std::filesystem::path& file) {
    kdWebShare(text.c_str(), file.string().c_str());
}

} // namespace kd
