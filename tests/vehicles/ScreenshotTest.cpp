// Screenshots of a run as a player sees it, written to the build folder (screenshots/vehicles/): the car
// between traffic and pickups, a lane change with its tilt, and a pickup's burst with its pop-up. Each shot
// is checked for the car's own colour where the car must be drawn.
#include "vehicles/VehicleRun.h"

#include <SDL_image.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

using kd::test::FirstInputFrame;
using kd::test::RunStartFrame;
using kd::test::VehicleRun;

// Traffic both ways beside the car's lane, a line of jewels in it and a fuel can ahead.
constexpr const char* ShowRoad = R"({"groups": [{"name": "show", "objects": [
    {"type": "traffic", "lane": 0, "y": 7}, {"type": "traffic", "lane": 3, "y": 10, "up": false},
    {"type": "traffic", "lane": 2, "y": 13}, {"type": "jewel", "lane": 1, "y": 4}, {"type": "jewel", "lane": 1, "y": 5},
    {"type": "jewel", "lane": 1, "y": 6}, {"type": "fuel", "lane": 2, "y": 3}, {"type": "invincibility", "lane": 0, "y": 12}]}]})";

struct Shot {
    const char* name;
    int frame;
    float carX; // the visible car's x on the road, world units
};

// The car starts at frame RunStartFrame at y 0 and drives at 5 units a second; the camera rides 1 unit ahead
// of it, so the car's centre is 100 pixels below the middle of a 720x1280 screen.
TEST(ScreenshotTest, ARunAsThePlayerSeesIt) {
    const auto folder = std::filesystem::path(KD_BINARY_DIR) / "screenshots" / "vehicles";
    std::filesystem::create_directories(folder);
    const Shot shots[] = {
        {"pickup_popup.png", RunStartFrame + 379, -0.6f},
        {"car_between_traffic.png", RunStartFrame + 400, -0.6f},
        {"lane_change_tilt.png", RunStartFrame + 422, 0.0f},
    };
    // Script steps run in file order, so they are listed by frame.
    std::map<int, std::string> steps{{FirstInputFrame, "key left"}, {RunStartFrame + 420, "key right"}};
    for (const Shot& s : shots)
        steps[s.frame] = "screenshot " + (folder / s.name).string();
    std::ostringstream script;
    for (const auto& [frame, command] : steps)
        script << "at " << frame << ' ' << command << '\n';
    VehicleRun run(ShowRoad, script.str(), 2000);
    run.start();
    run.stepTo(RunStartFrame + 430);
    EXPECT_TRUE(run.messages("Event_CatchBoss").empty());

    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        SDL_Surface* loaded = IMG_Load((folder / s.name).string().c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->w, 720);
        EXPECT_EQ(image->h, 1280);
        // Enough pixels of the car's body show its orange-red (#FF4A1C) shows its orange-red (#FF4A1C).
        const int cx = 360 + static_cast<int>(s.carX * 100.0f), cy = 740;
        int hero = 0;
        for (int y = cy - 60; y <= cy + 60; ++y) {
            for (int x = cx - 40; x <= cx + 40; ++x) {
                const auto* p = static_cast<const Uint8*>(image->pixels) + y * image->pitch + x * 4;
                hero += (p[0] > 220 && p[1] > 40 && p[1] < 110 && p[2] < 70) ? 1 : 0;
            }
        }
        SDL_FreeSurface(image);
        EXPECT_GT(hero, 250) << "the car is drawn where it drives";
    }
}

} // namespace
