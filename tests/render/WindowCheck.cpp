// Opens the game window on the test scene (run it under Xvfb: xvfb-run -a render_window_check), steps it with
// the window's frame pacing, clicks the test button through the window's event pump, reads the drawn frame
// back and checks pixels. Exit status 0 when everything was seen, 1 otherwise (with a line on stderr).
#include "TestScene.h"

#include "engine/input/Input.h"
#include "engine/platform/Window.h"
#include "engine/platform/WindowPacer.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"

#include <SDL_image.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool nearColour(const SDL_Color& c, unsigned rgb) {
    return std::abs(c.r - static_cast<int>((rgb >> 16) & 0xFF)) <= 6 &&
           std::abs(c.g - static_cast<int>((rgb >> 8) & 0xFF)) <= 6 &&
           std::abs(c.b - static_cast<int>(rgb & 0xFF)) <= 6;
}

} // namespace

int main() {
    using namespace kd;
    try {
        Scene scene;
        Input& input = scene.addSystem(std::make_unique<Input>());
        Screen& screen = scene.addSystem(std::make_unique<Screen>(720, 1280));
        scene.addSystem(std::make_unique<UiSystem>());
        test::buildRenderTestScene(scene);
        int clicks = 0;
        UiSystem::findControl(scene, test::kTestButton)->onClick = [&] { ++clicks; };

        Window window("Kestrin Dash - render check");
        const auto [w, h] = window.screenSize();
        screen.resize(w, h);
        std::cout << "window screen " << w << "x" << h << '\n';

        // A left click at the button's centre, as the window system would deliver it.
        const Vec2 centre = UiSystem::controlCentre(scene, test::kTestButton);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window.sdlWindow(), &ww, &wh);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.windowID = SDL_GetWindowID(window.sdlWindow());
            e.button.x = static_cast<int>(centre.x * static_cast<float>(ww) / static_cast<float>(w));
            e.button.y = static_cast<int>(centre.y * static_cast<float>(wh) / static_cast<float>(h));
            SDL_PushEvent(&e);
        }

        WindowPacer pacer;
        for (int frame = 0; frame < 30; ++frame) {
            if (!window.pumpEvents(scene, input)) break;
            // Pace as if the display ran at 60 Hz: one step per drawn frame.
            for (int i = pacer.advance(1.0 / 60.0); i > 0; --i)
                scene.step(pacer.step());
            if (frame < 29) window.draw(scene);
        }

        // Read back the last frame before presenting it.
        window.renderer().render(scene, {static_cast<float>(w), static_cast<float>(h)});
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (SDL_RenderReadPixels(window.sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, frame->pixels,
                                 frame->pitch) != 0) {
            std::cerr << "cannot read the window's pixels: " << SDL_GetError() << '\n';
            return 1;
        }
        SDL_RenderPresent(window.sdlRenderer());
        IMG_SavePNG(frame, (std::string(KD_BINARY_DIR) + "/render_window_check.png").c_str());

        // World and canvas both scale with the height here; positions are taken from the screen's centre
        // line.
        const float s = static_cast<float>(h) / 1280.0f;
        struct Probe {
            const char* what;
            float x, y;
            unsigned rgb;
        };
        const std::vector<Probe> probes = {{"red sprite", 130, 240, 0xFF0000},
                                           {"green sprite over blue", 240, 240, 0x00FF00},
                                           {"flipped sprite", 450, 240, 0x0000FF},
                                           {"fuel bar fill", 300, 120, 0xFFFFFF},
                                           {"background", 360, 340, test::kTestBackground}};
        int failures = 0;
        for (const Probe& p : probes) {
            const int x = static_cast<int>(static_cast<float>(w) * 0.5f + (p.x - 360.0f) * s),
                      y = static_cast<int>(p.y * s);
            SDL_Color c;
            SDL_GetRGBA(reinterpret_cast<Uint32*>(static_cast<Uint8*>(frame->pixels) + y * frame->pitch)[x],
                        frame->format, &c.r, &c.g, &c.b, &c.a);
            if (!nearColour(c, p.rgb)) {
                std::cerr << p.what << " at (" << x << ", " << y << ") is " << int(c.r) << "," << int(c.g)
                          << "," << int(c.b) << '\n';
                ++failures;
            }
        }
        SDL_FreeSurface(frame);
        if (clicks != 1) {
            std::cerr << "the window's click reached the button " << clicks << " times\n";
            ++failures;
        }
        std::cout << (failures ? "render check failed\n" : "render check passed\n");
        return failures ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << "render check: " << e.what() << '\n';
        return 1;
    }
}
