// Device services: alerts answered on a later frame, traced requests, and the sign-in stand-in.
#include "engine/services/Platform.h"
#include "engine/services/GameServices.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

// Checks device requests and sign-in by calling the services, stepping the test world and reading
// the traced lines or callback results. The Platform tests share this Fixture, which collects each
// line traced after its construction; the sign-in test builds its own world. Answers are not given
// inside the call that asks for them: a test asks, steps the world and only then looks at the
// result. The observer keeps `this`, so a Fixture must stay where it was built.
struct Fixture {
    TestWorld world;
    std::vector<nlohmann::json> lines;
    kd::Platform& platform;
    Fixture()
        : platform(world.scene->addSystem(std::make_unique<kd::Platform>(
              world.scene->trace(), world.scene->log(), kd::Platform::Settings{}))) {
        world.scene->trace().observe([this](const nlohmann::json& l) { lines.push_back(l); });
    }
};

TEST(PlatformTest, AlertIsTracedAndItsAnswerArrivesInTheNextInputPhase) {
    Fixture f;
    auto alert = f.platform.showAlert("Quit", "Are you sure you want to quit the game?", {"No", "Yes"});
    int answered = -1;
    // Setting the callback after showAlert is early enough, because the answer arrives in a later
    // step.
    alert->onComplete = [&](int i) { answered = i; };
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0]["k"], "alert");
    EXPECT_EQ(f.lines[0]["buttons"], nlohmann::json::array({"No", "Yes"}));
    f.world.step(3);
    EXPECT_EQ(answered, -1) << "an alert waits for its answer";
    // Two buttons allow the answers 0 and 1, so 2 is refused. The alert stays open, and the valid
    // answer below still reaches it.
    EXPECT_THROW(f.platform.answerAlert(2), std::runtime_error);
    f.platform.answerAlert(1);
    f.world.step();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(f.platform.currentAlert(), nullptr);
    // The alert is gone once it is answered, so even the valid number 0 throws now.
    EXPECT_THROW(f.platform.answerAlert(0), std::runtime_error);
    EXPECT_THROW(f.platform.showAlert("x", "y", {}), std::invalid_argument);
}

TEST(PlatformTest, RequestsAreTraced) {
    Fixture f;
    f.platform.vibrate();
    f.platform.openUrl("market://details?id=com.kestrin.dash");
    f.platform.share("KestrinDASH!!", "/tmp/shot.png");
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[0]["k"], "vibrate");
    EXPECT_EQ(f.lines[1]["v"], "market://details?id=com.kestrin.dash");
    EXPECT_EQ(f.lines[2]["k"], "share");
    EXPECT_EQ(f.lines[2]["file"], "/tmp/shot.png");
}

TEST(GameServicesTest, SignInCompletesOnALaterFrame) {
    for (const std::string user : {"kim", ""}) {
        TestWorld world;
        auto& services = world.scene->addSystem(std::make_unique<kd::GameServices>(user));
        // Counters rather than flags, so a callback that ran twice would show.
        int ok = 0, failed = 0;
        services.onLoginSucceeded([&] { ++ok; });
        services.onLoginFailed([&] { ++failed; });
        EXPECT_FALSE(services.localUserName());
        services.initialise();
        // The call only starts the sign-in; the result and its callback come with the step below.
        EXPECT_FALSE(services.initialised());
        world.step();
        EXPECT_EQ(ok, user.empty() ? 0 : 1);
        EXPECT_EQ(failed, user.empty() ? 1 : 0);
        EXPECT_EQ(services.initialised(), !user.empty());
        if (!user.empty()) {
            EXPECT_EQ(services.localUserName(), user);
        }
    }
}

} // namespace
