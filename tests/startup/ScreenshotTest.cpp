// Headless screenshots of the real scene: the road showing through the fading logo, and the road scrolling
// under the car. The pictures stay in the build folder (screens/) to be looked at.
#include "startup/HeadlessGame.h"

#include "game/core/MessageManager.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

namespace {

using kd::test::HeadlessGame;
using kd::test::headlessOptions;

struct Picture {
    SDL_Surface* surface = nullptr;
    explicit Picture(const std::filesystem::path& file) {
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        if (loaded) surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    ~Picture() { SDL_FreeSurface(surface); }
    SDL_Color at(int x, int y) const {
        const auto* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    /// How many pixels of a coarse grid differ from `other`.
    int differences(const Picture& other) const {
        int n = 0;
        for (int y = 0; y < surface->h; y += 8)
            for (int x = 0; x < surface->w; x += 8) {
                const SDL_Color a = at(x, y), b = other.at(x, y);
                n += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
            }
        return n;
    }
};

TEST(ScreenshotTest, RoadBehindTheLogoAndScrollingUnderTheCar) {
    const std::filesystem::path dir = std::filesystem::path(KD_BINARY_DIR) / "screens";
    std::filesystem::create_directories(dir);
    HeadlessGame game(headlessOptions(800));
    const auto shoot = [&](int frame, const char* name) {
        game.step(frame - static_cast<int>(game.frame()) - 1);
        game.session().screenshot((dir / name).string()); // taken once the next frame is done
        game.step();
    };
    // 3.25 s: the logo half faded out over the road; 7 s and 7.2 s: the menu over the scrolling road.
    shoot(195, "logo-over-road.png");
    shoot(420, "road-1.png");
    shoot(432, "road-2.png");
    // A run started as the menu's start button would; its first groups come up from y 28 on.
    game.step(440 - static_cast<int>(game.frame()));
    MessageManager::Instance()->Send(MessageID::Hide_MenuWindow, nullptr);
    MessageManager::Instance()->Send(MessageID::Call_GameStart, nullptr);
    shoot(760, "run-1.png");
    shoot(772, "run-2.png");

    const Picture logo(dir / "logo-over-road.png"), first(dir / "road-1.png"), second(dir / "road-2.png");
    const Picture run1(dir / "run-1.png"), run2(dir / "run-2.png");
    ASSERT_TRUE(logo.surface && first.surface && second.surface && run1.surface && run2.surface);
    EXPECT_EQ(first.surface->w, 720);
    EXPECT_EQ(first.surface->h, 1280);
    EXPECT_GT(run1.differences(run2), 100) << "the road moved during the run";
    EXPECT_GT(logo.differences(first), 100) << "the logo is still on screen at 3.25 s";
    EXPECT_GT(first.differences(second), 100) << "the road moved between the two road pictures";
}

} // namespace
