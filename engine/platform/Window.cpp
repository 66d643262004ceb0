#include "engine/platform/Window.h"

#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef __EMSCRIPTEN__
#include "engine/platform/web/BrowserArt.h"

#include <emscripten.h>
#endif

#ifdef __EMSCRIPTEN__
// The page's back button (the phone's back gesture reaching the page through its history): the same back
// key the desktop's escape gives, one press.
extern "C" EMSCRIPTEN_KEEPALIVE void kdWebBackKey() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_AC_BACK;
    event.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

// The page: the canvas's WebGL context was restored after a loss (everything the GPU held is gone). SDL's
// own notice for a GPU reset: the window makes its renderer again before the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void kdWebContextRestored() {
    SDL_Event event{};
    event.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&event);
}

// clang-format off
// Deleting a GL context also takes every emscripten event handler off its canvas (SDL's mouse and touch
// input among them); while the window's renderer is made again on the same canvas they stay.
EM_JS(void, kdWebKeepCanvasHandlers, (int keep), {
    if (typeof JSEvents !== "object") return;
    if (keep) {
        JSEvents.kdRemoveAllHandlersOnTarget = JSEvents.removeAllHandlersOnTarget;
        JSEvents.removeAllHandlersOnTarget = function() {};
    } else if (JSEvents.kdRemoveAllHandlersOnTarget) {
        JSEvents.removeAllHandlersOnTarget = JSEvents.kdRemoveAllHandlersOnTarget;
        delete JSEvents.kdRemoveAllHandlersOnTarget;
    }
});
// The renderers made again so far, for the page's figures and checks.
EM_JS(void, kdWebRendererReset, (int resets), {
    Module.kdRendererResets = resets;
});
EM_JS(void, kdWebDrawWork, (double collectMs, double drawMs, double rasters, double rasterMs, double texts,
                            double textMs, double fonts, double fontMs, double sourced), {
    Module.kdDrawWork = {collectMs: collectMs, drawMs: drawMs, rasters: rasters, rasterMs: rasterMs, sourced: sourced,
                         texts: texts, textMs: textMs, fonts: fonts, fontMs: fontMs};
});
// What was made ahead after the frame: pieces and time, filed with the frame's drawing work.
EM_JS(void, kdWebPreparedWork, (double prepared, double prepareMs), {
    Module.kdDrawWork = Object.assign(Module.kdDrawWork || {}, {prepared: prepared, prepareMs: prepareMs});
});
// clang-format on
#endif

namespace kd {

namespace {

// The layout the window is shaped for.
constexpr int kLayoutWidth = 720;
constexpr int kLayoutHeight = 1280;

std::optional<Key> keyOf(SDL_Keycode code) {
    switch (code) {
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return Key::Escape;
    case SDLK_a:
        return Key::Left;
    case SDLK_d:
        return Key::Right;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Enter;
    case SDLK_F11:
        return Key::F11;
    default:
        return std::nullopt;
    }
}

// A vsynced GPU renderer for `window`, or SDL's software one; null when neither can be made.
SDL_Renderer* makeSdlRenderer(SDL_Window* window) {
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return sdl;
}

} // namespace

Window::Window(const std::string& title, std::optional<std::pair<int, int>> screenOverride)
    : _override(screenOverride) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("cannot start the video system: ") + SDL_GetError());
    }
    // Without a display SDL falls back to drivers that show nothing; a player would wait at an invisible
    // window. Those drivers are used only when asked for by name (tests set SDL_VIDEODRIVER=dummy).
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string driverName = driver ? driver : "";
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if ((driverName == "offscreen" || driverName == "dummy" || driverName == "evdev") &&
        !(requested && *requested)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("no display found to open the game window; run it headless instead: "
                                 "kestrin-dash --headless --frames 600 --trace -");
    }
    // Controllers are optional: without the subsystem the game still plays with keys and pointer.
    _controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // The portrait layout scaled down to fit the display's usable area (never up), keeping its shape.
    const float shapeW = static_cast<float>(_override ? _override->first : kLayoutWidth);
    const float shapeH = static_cast<float>(_override ? _override->second : kLayoutHeight);
    float scale = 1.0f;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        scale = std::min({1.0f, 0.95f * static_cast<float>(usable.w) / shapeW,
                          0.95f * static_cast<float>(usable.h) / shapeH});
    }
    int w = std::max(1, static_cast<int>(shapeW * scale));
    int h = std::max(1, static_cast<int>(shapeH * scale));
#ifdef __EMSCRIPTEN__
    // In the page the window is the whole viewport (CSS pixels; SDL draws at the device's pixel ratio),
    // and follows it as the phone turns or the browser's bars come and go.
    // clang-format off
    w = EM_ASM_INT({ return Math.max(1, Math.floor(window.innerWidth)); });
    h = EM_ASM_INT({ return Math.max(1, Math.floor(window.innerHeight)); });
    // clang-format on
#endif
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        const std::string error = SDL_GetError();
        if (_controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open the game window: " + error);
    }
    _sdl = makeSdlRenderer(_window);
    if (!_sdl) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(_window);
        if (_controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot make the window's renderer: " + error);
    }
    // With a fixed screen size the game's frame is scaled into the window, letterboxed; SDL then reports
    // mouse and touch positions in that frame's pixels.
    if (_override) SDL_RenderSetLogicalSize(_sdl, _override->first, _override->second);
    _renderer = std::make_unique<Renderer>(_sdl);
#ifdef __EMSCRIPTEN__
    // The page rasterises art on the phone's CPU: sizes that animate reuse held rasters instead of making
    // one a frame, and art not drawn for a while is kept.
    _renderer->textures().setPolicy(TextureCache::browserPolicy());
    // The browser rasterises SVG art far faster than the wasm can, from images the page loads while the
    // logo plays (queueBrowserArt, after the first frame); until an image is ready the game rasterises it.
    _renderer->textures().setRasterSource(browserRaster);
    // Fonts and texts likewise: a font opened again is parsed again, slowly on a phone's CPU.
    _renderer->text().keepIdle(TextureCache::browserPolicy().keepIdleFrames);
    _renderer->text().fontFilesInMemory(true);
    // A window's controls popping in draw from their rest-size art and texts, not anew per frame.
    _renderer->text().drawShrunkFromRestSize(true);
    // And the first frame of a window would still make its art and texts: they are made ahead, a slice
    // after each frame, while the screen before it shows.
    _ahead.emplace();
#endif
}

Window::~Window() {
    _renderer.reset();
    if (_sdl) SDL_DestroyRenderer(_sdl);
    if (_window) SDL_DestroyWindow(_window);
    if (_controllers) {
        _gamepads.closeAll();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::resetRenderer() {
    // The textures go while their renderer is still there; the new renderer makes them again when drawn.
    _renderer->dropTextures();
    _shownValid = false;
#ifdef __EMSCRIPTEN__
    kdWebKeepCanvasHandlers(1);
#endif
    SDL_DestroyRenderer(_sdl);
#ifdef __EMSCRIPTEN__
    kdWebKeepCanvasHandlers(0);
#endif
    _sdl = makeSdlRenderer(_window);
    if (!_sdl)
        throw std::runtime_error(std::string("cannot make the window's renderer again: ") + SDL_GetError());
    if (_override) SDL_RenderSetLogicalSize(_sdl, _override->first, _override->second);
    _renderer->useRenderer(_sdl);
    // What was made ahead is gone too: the passes start again with the next frame.
    if (_ahead) _ahead.emplace();
    ++_resets;
#ifdef __EMSCRIPTEN__
    kdWebRendererReset(_resets);
#endif
}

std::pair<int, int> Window::screenSize() const {
    if (_override) return *_override;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_sdl, &w, &h);
    return {std::max(1, w), std::max(1, h)};
}

Vec2 Window::toScreen(int windowX, int windowY) const {
    if (_override) return {static_cast<float>(windowX), static_cast<float>(windowY)};
    // Window coordinates to drawable pixels (they differ on high-density displays).
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    const auto [sw, sh] = screenSize();
    const float fx = ww > 0 ? static_cast<float>(sw) / static_cast<float>(ww) : 1.0f;
    const float fy = wh > 0 ? static_cast<float>(sh) / static_cast<float>(wh) : 1.0f;
    return {static_cast<float>(windowX) * fx, static_cast<float>(windowY) * fy};
}

std::optional<SafeArea> Window::safeArea() const {
#ifdef __EMSCRIPTEN__
    // The page measures env(safe-area-inset-*) in CSS pixels; the game's screen is the drawable's pixels.
    // clang-format off
    const int top = EM_ASM_INT({ return Module.kdSafeArea ? Module.kdSafeArea().top : 0; });
    const int right = EM_ASM_INT({ return Module.kdSafeArea ? Module.kdSafeArea().right : 0; });
    const int bottom = EM_ASM_INT({ return Module.kdSafeArea ? Module.kdSafeArea().bottom : 0; });
    const int left = EM_ASM_INT({ return Module.kdSafeArea ? Module.kdSafeArea().left : 0; });
    // clang-format on
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    const auto [sw, sh] = screenSize();
    const float fx = ww > 0 ? static_cast<float>(sw) / static_cast<float>(ww) : 1.0f;
    const float fy = wh > 0 ? static_cast<float>(sh) / static_cast<float>(wh) : 1.0f;
    const auto scaled = [](int css, float factor) {
        return std::max(0, static_cast<int>(std::lround(static_cast<float>(css) * factor)));
    };
    SafeArea insets{scaled(top, fy), scaled(right, fx), scaled(bottom, fy), scaled(left, fx)};
    // Insets that leave no room are a measuring fault, not a screen: the game then keeps the whole screen.
    if (sw - insets.left - insets.right < 16 || sh - insets.top - insets.bottom < 16) insets = {};
    return insets;
#else
    return std::nullopt;
#endif
}

std::optional<SafeArea> Window::changedSafeArea() {
    const auto insets = safeArea();
    if (!insets || insets == _reportedSafeArea) return std::nullopt;
    _reportedSafeArea = insets;
    return insets;
}

void Window::setPaused(bool paused, std::vector<InputEvent>& out) {
    if (_paused == paused) return;
    _paused = paused;
    out.push_back(InputEvent::of(paused ? InputEvent::Kind::Pause : InputEvent::Kind::Resume));
}

void Window::fixScreenSize(std::pair<int, int> size) {
    _override = size;
    SDL_RenderSetLogicalSize(_sdl, size.first, size.second);
}

bool Window::fullscreen() const {
    return (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Window::toggleFullscreen() {
    // The desktop's own mode: no mode switch, the portrait frame is fitted into the whole display.
    SDL_SetWindowFullscreen(_window, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::pumpEvents(std::vector<InputEvent>& out) {
    using Kind = InputEvent::Kind;
    bool open = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (_gamepads.handle(event, out)) continue;
        switch (event.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events; SDL's mouse copies of them are skipped.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            _mouseDown = event.type == SDL_MOUSEBUTTONDOWN;
            out.push_back(InputEvent::pointer(_mouseDown ? Kind::PointerDown : Kind::PointerUp,
                                              toScreen(event.button.x, event.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID && _mouseDown) {
                out.push_back(
                    InputEvent::pointer(Kind::PointerMove, toScreen(event.motion.x, event.motion.y)));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const auto [sw, sh] = screenSize();
            const Vec2 p{event.tfinger.x * static_cast<float>(sw), event.tfinger.y * static_cast<float>(sh)};
            const Kind kind = event.type == SDL_FINGERMOTION ? Kind::PointerMove
                              : event.type == SDL_FINGERDOWN ? Kind::PointerDown
                                                             : Kind::PointerUp;
            out.push_back(InputEvent::pointer(kind, p));
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_F11) {
                // The window's own key: it changes how the frame is shown, not the game.
                if (event.type == SDL_KEYDOWN && !event.key.repeat) toggleFullscreen();
            } else if (auto key = keyOf(event.key.keysym.sym)) {
                if (event.type == SDL_KEYUP) {
                    out.push_back(InputEvent::keyUp(*key));
                } else if (!event.key.repeat) {
                    out.push_back(InputEvent::keyDown(*key));
                }
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The GPU lost what it held (a lost WebGL context given back): drawn again from scratch.
            resetRenderer();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            setPaused(true, out);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setPaused(false, out);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                open = false;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                setPaused(true, out);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN: // a browser tab shown again
                setPaused(false, out);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (!_override) {
                    const auto [w, h] = screenSize();
                    out.push_back(InputEvent::screen(w, h));
                    if (const auto insets = changedSafeArea()) out.push_back(InputEvent::safeArea(*insets));
                }
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return open;
}

bool Window::pumpEvents(Scene& scene, Input& input) {
    std::vector<InputEvent> events;
    const bool open = pumpEvents(events);
    for (const auto& e : events) {
        switch (e.kind) {
        case InputEvent::Kind::KeyDown:
            input.keyDown(e.key);
            break;
        case InputEvent::Kind::KeyUp:
            input.keyUp(e.key);
            break;
        case InputEvent::Kind::PointerDown:
            input.pointer({PointerEvent::Kind::Down, e.at});
            break;
        case InputEvent::Kind::PointerUp:
            input.pointer({PointerEvent::Kind::Up, e.at});
            break;
        case InputEvent::Kind::PointerMove:
            input.pointerMove(e.at);
            break;
        case InputEvent::Kind::Pause:
            scene.broadcastApplicationPause(true);
            break;
        case InputEvent::Kind::Resume:
            scene.broadcastApplicationPause(false);
            break;
        case InputEvent::Kind::Screen:
            if (auto* screen = scene.system<Screen>()) screen->resize(e.width, e.height);
            break;
        default:
            break;
        }
    }
    return open;
}

#ifdef __EMSCRIPTEN__
namespace {

// The frame bench's figures: what this frame's drawing cost (collecting the calls, with the rasters, texts
// and fonts it made; then drawing and presenting them), left for the page to file beside the frame.
void reportDrawWork(const RenderWork& before, const RenderWork& after, double collectMs, double drawMs) {
    kdWebDrawWork(collectMs, drawMs, static_cast<double>(after.rasters - before.rasters),
                  after.rasterMs - before.rasterMs, static_cast<double>(after.texts - before.texts),
                  after.textMs - before.textMs, static_cast<double>(after.fonts - before.fonts),
                  after.fontMs - before.fontMs, static_cast<double>(after.sourced - before.sourced));
}

RenderWork workOf(Renderer& renderer) {
    RenderWork work = renderer.textures().work();
    const RenderWork& text = renderer.text().work();
    work.texts = text.texts;
    work.textMs = text.textMs;
    work.fonts = text.fonts;
    work.fontMs = text.fontMs;
    return work;
}

} // namespace
#endif

bool Window::draw(const Scene& scene) {
    const auto [w, h] = screenSize();
    const Vec2 size{static_cast<float>(w), static_cast<float>(h)};
    const std::uint64_t madeBefore = _renderer->piecesMade();
    if (!_onlyChanges) {
        _renderer->render(scene, size);
        SDL_RenderPresent(_sdl);
        prepareAhead(scene, size, _renderer->piecesMade() != madeBefore);
        return true;
    }
#ifdef __EMSCRIPTEN__
    const RenderWork before = workOf(*_renderer);
    const Uint64 started = SDL_GetPerformanceCounter();
#endif
    _renderer->collect(scene, size, _next);
#ifdef __EMSCRIPTEN__
    const double collectMs = millisecondsSince(started);
    const Uint64 drawStarted = SDL_GetPerformanceCounter();
    const RenderWork after = workOf(*_renderer);
#endif
    const bool made = _renderer->piecesMade() != madeBefore;
    if (_shownValid && Renderer::sameFrame(_next, _shown)) {
        ++_unchanged;
#ifdef __EMSCRIPTEN__
        reportDrawWork(before, after, collectMs, 0.0);
#endif
        prepareAhead(scene, size, made);
        return false;
    }
    _renderer->draw(_next);
    SDL_RenderPresent(_sdl);
#ifdef __EMSCRIPTEN__
    reportDrawWork(before, after, collectMs, millisecondsSince(drawStarted));
#endif
    std::swap(_shown, _next);
    _shownValid = true;
    _unchanged = 0;
    prepareAhead(scene, size, made);
    return true;
}

void Window::prepareAhead(const Scene& scene, Vec2 size, bool frameMadeSomething) {
    if (!_ahead) return;
    const Uint64 started = SDL_GetPerformanceCounter();
    const Renderer::Preparation done = _ahead->afterFrame(*_renderer, scene, size, frameMadeSomething);
#ifdef __EMSCRIPTEN__
    if (done.made > 0) kdWebPreparedWork(static_cast<double>(done.made), millisecondsSince(started));
#else
    (void)done;
    (void)started;
#endif
}

} // namespace kd
