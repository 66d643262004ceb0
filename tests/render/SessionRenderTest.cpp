// The headless runner's `click CONTROL` and `screenshot FILE` on the test scene, through the real hit test.
#include "TestScene.h"

#include "app/kestrin-dash/Session.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kd {
namespace {

namespace fs = std::filesystem;

class SessionRender : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(KD_BINARY_DIR) / "render_session" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // Runs `script` headless on the test scene; `extra` may change the scene after it is built.
    int run(const std::string& script, std::optional<std::pair<int, int>> screen = std::nullopt,
            std::function<void(Scene&)> extra = {}) {
        const fs::path scriptPath = dir / "script.txt";
        std::ofstream(scriptPath) << script;
        app::Options options;
        options.headless = true;
        options.script = scriptPath.string();
        options.screen = screen;
        app::GameHooks hooks;
        hooks.build = [&](Scene& scene, const app::Options&) {
            test::buildRenderTestScene(scene);
            Button* play = UiSystem::findControl(scene, test::kTestButton);
            play->onClick = [this, &scene] { clicks.push_back(scene.clock().frame()); };
            if (extra) extra(scene);
        };
        std::ostringstream trace;
        app::Session session(options, hooks, trace);
        return session.runHeadless();
    }

    SDL_Surface* loadPng(const fs::path& path) {
        SDL_Surface* loaded = IMG_Load(path.string().c_str());
        if (!loaded) return nullptr;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        return rgba;
    }

    SDL_Color at(SDL_Surface* s, int x, int y) {
        SDL_Color c;
        SDL_GetRGBA(reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x], s->format,
                    &c.r, &c.g, &c.b, &c.a);
        return c;
    }

    fs::path dir;
    std::vector<std::int64_t> clicks;
};

TEST_F(SessionRender, ClickReachesTheButtonAndReleasesNextFrame) {
    EXPECT_EQ(run("at 2 click test.play\nat 5 quit\n"), 0);
    EXPECT_EQ(clicks, (std::vector<std::int64_t>{3})); // down on frame 2, up (and click) on frame 3
}

TEST_F(SessionRender, ClickIsBlockedByWhatLiesOverTheControl) {
    run("at 2 click test.play\nat 5 quit\n", std::nullopt, [](Scene& scene) {
        GameObject& dim = scene.createObject("Dim", scene.find("Canvas"));
        dim.addComponent<Image>().setColor({0, 0, 0, 0.5f});
    });
    EXPECT_TRUE(clicks.empty());
}

TEST_F(SessionRender, ClickOnAHiddenControlStopsTheScriptNamingTheLine) {
    try {
        run("at 1 tap 10 10\nat 2 click test.play\nat 5 quit\n", std::nullopt,
            [](Scene& scene) { scene.find("PlayButton")->setActive(false); });
        FAIL() << "the click should have failed";
    } catch (const app::ScriptRunError& e) {
        EXPECT_NE(std::string(e.what()).find("script.txt:2"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("test.play"), std::string::npos) << e.what();
    }
}

TEST_F(SessionRender, ScreenshotIsThePlayersFrameAtTheScreenSize) {
    const fs::path shot = dir / "shot.png";
    // The scene changes on frame 3 (fuel bar refilled by a click); the screenshot on frame 4 shows it.
    run("at 2 click test.play\nat 4 screenshot " + shot.string() + "\nat 5 quit\n", std::pair{1080, 2340},
        [](Scene& scene) {
            UiSystem::findControl(scene, test::kTestButton)->onPointerUp = [&scene] {
                scene.find("FuelBar")->getComponent<Image>()->setFillAmount(1.0f);
            };
        });
    SDL_Surface* png = loadPng(shot);
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, 1080);
    EXPECT_EQ(png->h, 2340);
    // The canvas scales by 2340/1280 (reference 720x1280, matching the height); the fuel bar hangs from the
    // top centre: 200 wide, 100 down. Its right half is now filled.
    const float k = 2340.0f / 1280.0f;
    const SDL_Color right = at(png, static_cast<int>(540 + 60 * k), static_cast<int>(120 * k));
    EXPECT_EQ(right.r, 255);
    EXPECT_EQ(right.g, 255);
    SDL_FreeSurface(png);
}

TEST_F(SessionRender, ScreenshotToAMissingFolderStopsTheScriptNamingTheLine) {
    try {
        run("at 1 screenshot " + (dir / "missing" / "shot.png").string() + "\nat 2 quit\n");
        FAIL() << "the screenshot should have failed";
    } catch (const app::ScriptRunError& e) {
        EXPECT_NE(std::string(e.what()).find("script.txt:1"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace kd
