// The autopilot: its lane choice on made-up roads, and its play of the real game through the controls.
#include "tools/autopilot/AutopilotSession.h"

#include "engine/input/InputEvent.h"
#include "engine/ui/UiSystem.h"
#include "game/vehicles/NewKestrinCar.h"
#include "support/StepUntil.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace kd::soak {
namespace {

constexpr float Clear = std::numeric_limits<float>::infinity();

struct LaneCase {
    const char* name;
    int carLane;
    std::array<float, 4> timeToContact;
    std::array<bool, 4> pickup;
    int expected;
};

// Default settings: danger below 1 s, crossing needs 0.35 s.
const LaneCase kLaneCases[] = {
    {"clear lane is kept", 2, {Clear, Clear, Clear, Clear}, {}, 2},
    {"far traffic is no reason to move", 2, {Clear, Clear, 1.5f, Clear}, {}, 2},
    {"threat moves to the nearest clear lane", 1, {Clear, 0.5f, Clear, Clear}, {}, 0},
    {"nearest clear lane on the right", 2, {0.2f, 0.2f, 0.5f, Clear}, {}, 3},
    {"a lane about to be hit cannot be crossed", 0, {0.5f, 0.1f, Clear, Clear}, {}, 0},
    {"crossing a lane with time to spare", 0, {0.5f, 0.6f, Clear, Clear}, {}, 2},
    {"all threatened: the latest traffic", 1, {0.8f, 0.3f, 0.9f, 0.4f}, {}, 2},
    {"nothing better: stay", 1, {0.2f, 0.6f, 0.4f, 0.5f}, {}, 1},
    {"between lanes: into the nearest clear one", -1, {Clear, Clear, Clear, Clear}, {}, 1},
    {"between lanes with traffic ahead of lane 1", -1, {Clear, 0.4f, Clear, Clear}, {}, 2},
    {"clear neighbour with a pickup is taken",
     1,
     {Clear, Clear, Clear, Clear},
     {false, false, true, false},
     2},
    {"pickup behind traffic is left alone", 1, {Clear, Clear, 2.0f, Clear}, {false, false, true, false}, 1},
    {"pickup two lanes away is not chased", 0, {Clear, Clear, Clear, Clear}, {false, false, true, false}, 0},
    {"escape ties go to the pickup", 1, {Clear, 0.5f, Clear, Clear}, {false, false, true, false}, 2},
};

TEST(AutopilotLanes, ChoosesLaneByTrafficAndPickups) {
    for (const auto& c : kLaneCases) {
        AutopilotView view;
        view.CarLane = c.carLane;
        for (std::size_t i = 0; i < 4; ++i)
            view.Lanes[i] = {c.timeToContact[i], c.pickup[i]};
        EXPECT_EQ(Autopilot::ChooseLane(view, AutopilotSettings{}), c.expected) << c.name;
    }
}

// One autopilot run in a fresh data folder that counts trace lines as it goes.
class PilotRun {
public:
    explicit PilotRun(AutopilotSettings pilot = {}, std::uint64_t seed = 3) {
        RunConfig config;
        config.dataDir = _dir.path();
        config.seed = seed;
        config.pilot = pilot;
        run = std::make_unique<AutopilotSession>(config);
        run->onLine = [this](const nlohmann::json& line) {
            if (line["k"] == "msg") ++messages[line["id"].get<std::string>()];
            if (line["k"] == "event") ++events[line["act"].get<std::string>()];
            if (line["k"] == "quit") ++quits;
        };
    }
    ~PilotRun() { run.reset(); }
    void playSeconds(double seconds) {
        while (run->gameSeconds() < seconds)
            run->step();
    }
    /// Traffic catches: every catch that was not the police's.
    int trafficCatches() const { return run->tally().catches - run->tally().policeCatches; }

    std::unique_ptr<AutopilotSession> run;
    std::map<std::string, int> messages;
    std::map<std::string, int> events;
    int quits = 0;

private:
    test::TempFolder _dir{"kd-autopilot"};
};

TEST(AutopilotPlay, GoesFromTheMenuThroughContinuesToRestarts) {
    PilotRun p;
    p.playSeconds(240.0);
    const AutopilotStats& s = p.run->pilot().Stats();
    const RunTally& t = p.run->tally();
    EXPECT_EQ(t.errors, 0) << t.firstError;
    // Every click it counts landed on its control: the game reacted to each one.
    EXPECT_EQ(s.MenuStarts, 1);
    EXPECT_EQ(s.TutorialSteps, 2);
    EXPECT_EQ(p.messages["Event_TutorialLeft"], 1);
    EXPECT_EQ(p.messages["Event_TutorialRight"], 1);
    EXPECT_EQ(p.events["Play_Continue1"] + p.events["Play_Continue2"], s.Continues);
    EXPECT_GE(p.events["Play_Continue2"], 1);
    EXPECT_EQ(p.messages["Call_GameStart"], 1 + s.Restarts);
    EXPECT_GE(t.gameOvers, 1);
    EXPECT_GE(s.Restarts, t.gameOvers - 1);
    EXPECT_EQ(t.answers, t.gameOvers);
    // Each lane key and tutorial step became one lane command.
    EXPECT_EQ(p.messages["Event_Touch_RoadLine"], s.LaneKeys + s.TutorialSteps);
}

TEST(AutopilotPlay, SteeringAvoidsTheTrafficThatCatchesAnIdleCar) {
    // One application at a time (the bus is the program's): the runs go one after the other.
    AutopilotSettings idle;
    idle.Steer = false;
    auto play = [](AutopilotSettings settings) {
        PilotRun p(settings);
        p.playSeconds(180.0);
        return std::pair{p.trafficCatches(), p.run->tally().catches};
    };
    const auto [steeredTraffic, steeredCatches] = play(AutopilotSettings{});
    const auto [idleTraffic, idleCatches] = play(idle);
    EXPECT_GE(idleTraffic, 3);
    EXPECT_LE(steeredTraffic, idleTraffic / 3);
    EXPECT_GT(steeredCatches, 0); // the police still catch it: runs end
    (void)idleCatches;
}

TEST(AutopilotPlay, GivesUpWhenTold) {
    AutopilotSettings settings;
    settings.TakeContinues = false;
    PilotRun p(settings);
    p.playSeconds(150.0);
    const AutopilotStats& s = p.run->pilot().Stats();
    EXPECT_EQ(s.Continues, 0);
    EXPECT_GE(s.GiveUps, 2);
    EXPECT_EQ(p.events["Play_Continue1ToGameOver"], s.GiveUps);
    EXPECT_EQ(p.run->tally().gameOvers, s.GiveUps);
}

TEST(AutopilotPlay, AnswersAnAlertWithItsFirstButton) {
    PilotRun p;
    ASSERT_TRUE(test::stepUntil(
        [&] { p.run->step(); },
        [&] { return UiSystem::findControl(p.run->scene(), "menu.start") != nullptr; }, 60 * 60))
        << "the menu never came up";
    // The back key asks whether to quit; the first button is "No".
    p.run->session().queueInput(InputEvent::keyDown(Key::Escape));
    p.run->step();
    p.run->session().queueInput(InputEvent::keyUp(Key::Escape));
    p.playSeconds(20.0);
    EXPECT_EQ(p.run->pilot().Stats().AlertsAnswered, 1);
    EXPECT_EQ(p.quits, 0);
    EXPECT_FALSE(p.run->session().quitting());
    EXPECT_GE(p.messages["Call_GameStart"], 1); // and it went on to play
}

TEST(AutopilotPlay, SameSeedSameRun) {
    auto play = [] {
        PilotRun p(AutopilotSettings{}, 9);
        p.playSeconds(90.0);
        return std::pair{p.messages, p.run->pilot().Stats().LaneKeys};
    };
    const auto first = play();
    const auto second = play();
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    EXPECT_GT(first.second, 0);
}

// A look reads the scene as it is at that moment: traffic and pickups that arrive after earlier looks are
// seen at once, and ones destroyed (even only asked for, within the frame) are gone from the next look.
TEST(AutopilotLook, SeesWhatArrivesAndForgetsWhatIsDestroyed) {
    PilotRun p;
    Scene& scene = p.run->scene();
    const Autopilot& pilot = p.run->pilot();
    NewKestrinCar* car = nullptr;
    std::optional<AutopilotView> before;
    for (int i = 0; i < 60 * 120 && !before; ++i) {
        p.run->step();
        car = scene.findComponent<NewKestrinCar>(false);
        if (!car || car->IsInvincible()) continue;
        before = pilot.Look(scene);
        if (before && before->CarLane < 0) before.reset();
    }
    ASSERT_TRUE(before) << "the autopilot never got into a run with the car in a lane";
    int lane = -1;
    for (int i = 0; i < 4 && lane < 0; ++i) {
        const AutopilotLane& l = before->Lanes[static_cast<std::size_t>(i)];
        if (std::isinf(l.TimeToContact) && !l.Pickup) lane = i;
    }
    ASSERT_GE(lane, 0) << "no lane is clear";
    const float x = car->transform().position().x + car->RoadPositions()[static_cast<std::size_t>(lane)];
    const float y = car->LeftRightMoveCar->position().y;
    const Template* trafficTemplate = scene.templates().find("Road/Traffic");
    const Template* fuelTemplate = scene.templates().find("Road/Fuel");
    ASSERT_TRUE(trafficTemplate && fuelTemplate);

    // Beside the car in that lane: contact now, and a pickup just ahead.
    GameObject& traffic = scene.instantiate(*trafficTemplate);
    traffic.transform().setPosition({x, y + 0.5f, 0.0f});
    GameObject& fuel = scene.instantiate(*fuelTemplate);
    fuel.transform().setPosition({x, y + 0.25f, 0.0f});
    const auto seen = pilot.Look(scene);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->CarLane, before->CarLane);
    for (std::size_t i = 0; i < 4; ++i) {
        const AutopilotLane& now = seen->Lanes[i];
        const AutopilotLane& then = before->Lanes[i];
        if (static_cast<int>(i) == lane) {
            EXPECT_EQ(now.TimeToContact, 0.0f);
            EXPECT_TRUE(now.Pickup);
        } else {
            EXPECT_EQ(now.TimeToContact, then.TimeToContact) << "lane " << i;
            EXPECT_EQ(now.Pickup, then.Pickup) << "lane " << i;
        }
    }

    scene.destroy(&traffic);
    scene.destroy(&fuel);
    const auto after = pilot.Look(scene);
    ASSERT_TRUE(after);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(after->Lanes[i].TimeToContact, before->Lanes[i].TimeToContact) << "lane " << i;
        EXPECT_EQ(after->Lanes[i].Pickup, before->Lanes[i].Pickup) << "lane " << i;
    }
}

} // namespace
} // namespace kd::soak
