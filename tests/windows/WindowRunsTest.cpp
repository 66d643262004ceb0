// Whole runs through the real controls, read back from the trace: the menu, the tutorial's first start,
// catches and continues, the countdown, pausing, the game-over window, the leaderboard, sharing and the
// settings.
#include "tests/windows/WindowsRun.h"

#include "engine/render/Label.h"
#include "engine/scene/Scene.h"
#include "game/core/MessageManager.h"
#include "game/hud/UIPlayDistance.h"
#include "game/run/GamePlay.h"
#include "game/windows/UIGameOver.h"
#include "game/windows/UIMenuWindow.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace kd::test {
namespace {

// The menu opens at frame 216 (3.6 s); every script starts from it.
constexpr const char* StartRun = "on Show_MenuWindow +30 click menu.start\n";

/// The points the trace's own scoring messages add up to, from the last Call_GameStart on.
int ScoreFromTrace(const WindowsRun& run) {
    // Worked out from the messages alone, without asking the score display, so the tests can hold
    // the displayed and submitted scores against it. The keys must match the traced ids letter for
    // letter, odd spellings included; an id not listed here scores nothing.
    static const std::map<std::string, int> points{
        {"Event_Item_Jewel", 10},      {"Event_Item_Fuel", 20},           {"Event_Item_FullFuel", 50},
        {"Event_Destroy_Police", 100}, {"Event_Collision_NormalCar", 80}, {"Event_Get_DIstanceScore", 100}};
    int score = 0;
    for (const auto& line : run.of("msg")) {
        // A restart begins again from zero, so points from an earlier run are not carried over.
        if (line["id"] == "Call_GameStart") score = 0;
        // Reading stops at the first game-over window, so in a trace with several runs the result
        // is that of the run which ended there.
        if (line["id"] == "Show_GameOverWindow") break;
        if (auto it = points.find(line["id"]); it != points.end()) score += it->second;
    }
    return score;
}

TEST(WindowRuns, FirstStartShowsTheTutorialAndStoresTheFlag) {
    // The menu opens at 216 and the click comes 30 frames later, at about 246, which leaves some
    // 50 frames for the tutorial to show. The setup is left at its default, where the tutorial has
    // not been seen.
    WindowsRun run(StartRun, 300);
    ASSERT_EQ(run.messages("Show_GameTutorial").size(), 1u) << run.text();
    // The tutorial takes the place of the start: the run must not begin behind it.
    EXPECT_TRUE(run.messages("Call_GameStart").empty());
    const auto prefs = run.of("pref");
    ASSERT_FALSE(prefs.empty());
    EXPECT_EQ(prefs.front()["key"], "TutorialPlay");
    EXPECT_EQ(prefs.front()["v"], 1);
    EXPECT_EQ(run.events("Menu", "Menu_GameStart"), 1);
    EXPECT_EQ(run.screens("Menu"), 1);
}

TEST(WindowRuns, LaterStartsGoStraightIntoTheRun) {
    // The only difference from the first-start test is the seen flag, so the same click now leads
    // to a start message and no tutorial.
    WindowsRun run(StartRun, 300, {.tutorialSeen = true});
    EXPECT_TRUE(run.messages("Show_GameTutorial").empty());
    ASSERT_EQ(run.messages("Call_GameStart").size(), 1u) << run.text();
    EXPECT_EQ(run.screens("GamePlay"), 1);
}

TEST(WindowRuns, ThreeCatchesEndOnTheGameOverWindowWithTheTracedScore) {
    // Script lines are worked through in order, so the two lines waiting for the same message
    // answer the first and the second offer. The third catch gets no offer and ends the run, which
    // is why only two offers are expected.
    const std::string script = std::string(StartRun) +
                               "on Show_GameConitnueWindow +30 click continue.free\n"
                               "on Show_GameConitnueWindow +30 click continue.reward\n"
                               "on Response_Net_SubmitScore +90 click gameover.menu\n";
    WindowsRun run(script, 1500, {.tutorialSeen = true, .onFrame = ForceCatches()});
    const auto offers = run.messages("Show_GameConitnueWindow");
    ASSERT_EQ(offers.size(), 2u) << run.text();
    // The payload tells the offers apart: true for the first, free one and false for the second,
    // which is continued through the reward button.
    EXPECT_EQ(offers[0]["v"], true);
    EXPECT_EQ(offers[1]["v"], false);
    EXPECT_EQ(run.messages("Call_GameContinue").size(), 2u);
    EXPECT_EQ(run.events("Play", "Play_Continue1"), 1);
    EXPECT_EQ(run.events("Play", "Play_Continue2"), 1);
    EXPECT_EQ(run.screens("GameContinue"), 2);

    const auto over = run.messages("Show_GameOverWindow");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0]["v"], true);
    // The same number has to pass through the whole chain: the traced points, the result message,
    // the submitted score and the player's own row, where it has become text.
    const int expected = ScoreFromTrace(run);
    // A full refill is worth 50 points, so two continues alone give 100. This also keeps the
    // comparisons below from passing on a run that scored nothing.
    EXPECT_GE(expected, 2 * 50) << "each continue's refill scores";
    const auto result = run.messages("Event_Result_Score");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["v"], expected);
    const auto submit = run.messages("Request_Net_SumitScore");
    ASSERT_EQ(submit.size(), 1u);
    EXPECT_EQ(submit[0]["v"], expected);
    const auto rows = run.messages("Response_Net_SubmitScore");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["v"]["my"]["Name"], "MyScore");
    EXPECT_EQ(rows[0]["v"]["my"]["Score"], std::to_string(expected));
    EXPECT_EQ(run.screens("GameOver"), 1);

    // The menu button: the world is reset, the menu opens and the run's end is reported.
    EXPECT_EQ(run.messages("Hide_GameOverWindow").size(), 1u);
    EXPECT_EQ(run.messages("Event_GameReset").size(), 1u);
    // Once after the logo and once more through the game-over window's menu button.
    EXPECT_EQ(run.messages("Show_MenuWindow").size(), 2u);
    EXPECT_EQ(run.events("Play", "Play_Over_Menu"), 1);
    // The ended run must not leave the clock slowed or frozen for the menu.
    EXPECT_EQ(run.scene().clock().timeScale(), 1.0f);
}

TEST(WindowRuns, TheSecondOfferRunsOutAfterFiveRealSeconds) {
    // Only the first offer gets an answer. The second is left alone so that its countdown decides.
    const std::string script = std::string(StartRun) + "on Show_GameConitnueWindow +30 click continue.free\n";
    WindowsRun run(script, 1500, {.tutorialSeen = true, .onFrame = ForceCatches()});
    const auto offers = run.messages("Show_GameConitnueWindow");
    ASSERT_EQ(offers.size(), 2u) << run.text();
    const auto hides = run.messages("Hide_GameConitnueWindow");
    ASSERT_EQ(hides.size(), 2u);
    EXPECT_EQ(hides[1]["v"], false);
    // Shown on the frame after it was sent; five batteries go out one per second at 60 frames a second.
    EXPECT_EQ(hides[1]["f"].get<std::int64_t>() - offers[1]["f"].get<std::int64_t>(), 1 + 5 * 60);
    const auto over = run.messages("Show_GameOverWindow");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0]["v"], true);
    // The report names the offer at which the run ended. The first was accepted, so its own
    // counter has to stay at 0.
    EXPECT_EQ(run.events("Play", "Play_Continue2ToGameOver"), 1);
    EXPECT_EQ(run.events("Play", "Play_Continue1ToGameOver"), 0);
}

TEST(WindowRuns, PauseByButtonBackKeyAndApplicationPause) {
    // The steps open and close the window by button, then by the back key, and then open it by
    // pausing the application. Resuming the application does not close it, so the last click still
    // finds the menu button.
    const std::string script = std::string(StartRun) + "on Call_GameStart +60 click hud.pause\n"
                                                       "+30 click pause.continue\n"
                                                       "+30 key escape\n"
                                                       "+30 key escape\n"
                                                       "+30 pause\n"
                                                       "+30 resume\n"
                                                       "+30 click pause.menu\n";
    WindowsRun run(script, 700, {.tutorialSeen = true});
    EXPECT_EQ(run.messages("Show_GamePuaseWindow").size(), 3u) << run.text();
    // Closed by the continue button, by the second back key and by the menu button. Every opening
    // has its closing.
    EXPECT_EQ(run.messages("Hide_GamePuaseWindow").size(), 3u);
    EXPECT_EQ(run.screens("GamePause"), 3);
    EXPECT_EQ(run.events("Play", "Play_Pause_Continue"), 3);
    EXPECT_EQ(run.events("Play", "Play_Pause_Menu"), 1);
    EXPECT_EQ(run.messages("Event_GameReset").size(), 1u);
    EXPECT_EQ(run.messages("Show_MenuWindow").size(), 2u);
    int frozen = 0;
    for (const auto& line : run.of("timescale"))
        frozen += line["v"] == 0.0 ? 1 : 0;
    // Each of the three pauses sets the time scale to 0 once. A pause that froze twice or not at
    // all would change the count, and the check after it makes sure that time runs again in the
    // menu.
    EXPECT_EQ(frozen, 3);
    EXPECT_EQ(run.scene().clock().timeScale(), 1.0f);
}

// The browser page offers a new version only while this says the menu is open: it must be false from the
// moment the player leaves the menu until the menu is back, through the run, a pause, the continue offer
// and the game-over window.
TEST(WindowRuns, TheMenuIsOpenOnlyWhileItIsShownBetweenRuns) {
    // One answer per frame, keyed by the frame number, so that whole stretches can be checked
    // after the run against the frames its messages arrived in.
    auto open = std::make_shared<std::map<std::int64_t, bool>>();
    auto record = [open](Scene& scene, std::int64_t frame) { (*open)[frame] = MenuIsOpen(scene); };
    // One catch is enough, because the script gives up at the first offer.
    auto catches = ForceCatches(1);
    const std::string script = std::string(StartRun) +
                               "on Call_GameStart +60 click hud.pause\n"
                               "+30 click pause.continue\n"
                               "on Show_GameConitnueWindow +30 click continue.giveup\n"
                               "on Response_Net_SubmitScore +90 click gameover.menu\n"
                               "+60 quit\n";
    // A run takes a single frame hook, so this one calls both. It refers to the local functions
    // above, which must therefore be declared before the run and outlive it.
    WindowsRun run(script, 1500, {.tutorialSeen = true, .onFrame = [&](Scene& scene, std::int64_t frame) {
                                      catches(scene, frame);
                                      record(scene, frame);
                                  }});
    ASSERT_TRUE(run.quit()) << run.text();
    const auto shows = run.messages("Show_MenuWindow");
    const auto hides = run.messages("Hide_MenuWindow");
    // These counts have to stop the test when they fail, since the frames below are read from both
    // menu openings and from the hide.
    ASSERT_EQ(shows.size(), 2u) << run.text();
    ASSERT_EQ(hides.size(), 1u);
    ASSERT_EQ(run.messages("Show_GamePuaseWindow").size(), 1u);
    ASSERT_EQ(run.messages("Show_GameOverWindow").size(), 1u);
    const std::int64_t firstShow = shows[0]["f"], leave = hides[0]["f"], back = shows[1]["f"];
    // The script quits before the 1500 frames are used up, so the end is taken from what was
    // recorded.
    const std::int64_t last = open->rbegin()->first;
    // The logo: no menu yet. The menu: open until the start button's hide arrives (one frame later).
    for (std::int64_t f = 1; f <= firstShow; ++f)
        EXPECT_FALSE(open->at(f)) << "logo, frame " << f;
    // The frame right after the message is left unchecked, as the window is only just opening
    // there. The frame of the hide itself still counts as open. A frame that was never recorded
    // makes the lookup throw, so a gap cannot pass as an answer.
    for (std::int64_t f = firstShow + 2; f <= leave; ++f)
        EXPECT_TRUE(open->at(f)) << "menu, frame " << f;
    // One unbroken stretch from the start click to the return, so the pause, the offer and the
    // game-over window in between are covered without naming their frames.
    for (std::int64_t f = leave + 1; f <= back; ++f)
        EXPECT_FALSE(open->at(f)) << "run, frame " << f;
    for (std::int64_t f = back + 2; f <= last; ++f)
        EXPECT_TRUE(open->at(f)) << "menu again, frame " << f;
}

TEST(WindowRuns, RestartPressedTwiceStartsOneRun) {
    // The second press follows two frames after the first, while the window is still on its way
    // out, so a button that accepted both would start two runs.
    const std::string script = std::string(StartRun) +
                               "on Show_GameConitnueWindow +30 click continue.giveup\n"
                               "on Response_Net_SubmitScore +90 click gameover.restart\n"
                               "+2 click gameover.restart\n";
    WindowsRun run(script, 1000, {.tutorialSeen = true, .onFrame = ForceCatches(1)});
    EXPECT_EQ(run.events("Play", "Play_Continue1ToGameOver"), 1) << run.text();
    // One start from the menu and one from the restart; a second accepted press would make it
    // three. The single menu opening shows that a restart does not pass through the menu.
    EXPECT_EQ(run.messages("Call_GameStart").size(), 2u);
    EXPECT_EQ(run.messages("Show_MenuWindow").size(), 1u);
    EXPECT_EQ(run.events("Play", "Play_Over_GameStart"), 1);
    EXPECT_EQ(run.events("Play", "Play_Over_Menu"), 0);
    EXPECT_EQ(run.messages("Hide_GameOverWindow").size(), 1u);
}

TEST(WindowRuns, LeaderboardFromTheMenu) {
    // The label is empty only until the count to the own best begins, so it is watched on every
    // frame and the sighting is kept. Looking once after the run would miss it.
    auto emptyWhileOpen = std::make_shared<bool>(false);
    auto check = [emptyWhileOpen](Scene& scene, std::int64_t) {
        GameObject* window = scene.find("GameOverWindow");
        GameObject* label = scene.find("ScoreText");
        if (window && label && label->getComponent<Label>()->text().empty()) *emptyWhileOpen = true;
    };
    const std::string script = "on Show_MenuWindow +30 click menu.leaderboard\n"
                               "on Response_Net_SubmitScore +120 key escape\n";
    WindowsRun run(script, 700, {.onFrame = check});
    EXPECT_EQ(run.events("Menu", "Menu_Leaderboard"), 1) << run.text();
    const auto over = run.messages("Show_GameOverWindow");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0]["v"], false);
    const auto submit = run.messages("Request_Net_SumitScore");
    ASSERT_EQ(submit.size(), 1u);
    // No run was played, so a score of 0 is submitted just to get the leaderboard rows back.
    EXPECT_EQ(submit[0]["v"], 0);
    EXPECT_TRUE(*emptyWhileOpen);
    EXPECT_EQ(run.screens("GameOver"), 1);
    // Closed by the back key: back to the menu, and no run's end is reported.
    EXPECT_EQ(run.messages("Show_MenuWindow").size(), 2u);
    EXPECT_EQ(run.events("Play", "Play_Over_Menu"), 0);
}

TEST(WindowRuns, ShareRateAndLoginOnTheGameOverWindow) {
    const std::string script = std::string(StartRun) +
                               "on Show_GameConitnueWindow +30 click continue.giveup\n"
                               "on Response_Net_SubmitScore +90 click gameover.share\n"
                               "+30 click gameover.rate\n"
                               "+30 click gameover.login\n";
    // The run is ended quickly by a forced catch and a refused offer, because the three buttons
    // under test are on the game-over window.
    WindowsRun run(script, 1100, {.tutorialSeen = true, .onFrame = ForceCatches()});
    const auto shares = run.of("share");
    ASSERT_EQ(shares.size(), 1u) << run.text();
    EXPECT_EQ(shares[0]["text"], "KestrinDASH!!");
    const std::string file = shares[0]["file"];
    EXPECT_TRUE(file.ends_with(".png"));
    std::ifstream png(file, std::ios::binary);
    // A PNG file begins with one non-text byte followed by the letters PNG, hence the three
    // characters from the second byte on. If the file cannot be read the array keeps its zeros and
    // the comparison fails.
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG") << file;
    EXPECT_EQ(run.messages("Event_ShareReady").size(), 1u);
    EXPECT_EQ(run.events("Play", "Play_Over_Share"), 1);
    // The desktop build opens no store page, but the press is reported.
    EXPECT_EQ(run.events("Play", "Play_Over_Rate"), 1);
    EXPECT_TRUE(run.of("url").empty());
    EXPECT_EQ(run.messages("Request_Login_For_Rank").size(), 1u);
    // The login may end either way, so the alert is required only when the answer was false. Then
    // there must be exactly one, with these texts.
    for (const auto& line : run.of("msg"))
        if (line["id"] == "Response_Login_For_Rank" && line["v"] == false) {
            const auto alerts = run.of("alert");
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]["title"], "Failed");
            EXPECT_EQ(alerts[0]["message"], "Login failed.");
        }
}

TEST(WindowRuns, SettingsToggleVibrationAndClose) {
    const std::string script = "on Show_MenuWindow +30 click menu.setting\n"
                               "on Show_SettingWindow +30 click setting.vibration\n"
                               "+10 click setting.vibration\n"
                               "+10 click setting.close\n";
    WindowsRun run(script, 400);
    EXPECT_EQ(run.events("Menu", "Menu_Setting"), 1) << run.text();
    EXPECT_EQ(run.screens("Setting"), 1);
    EXPECT_EQ(run.events("Setting", "Setting_Vibration_Off"), 1);
    EXPECT_EQ(run.events("Setting", "Setting_Vibration_On"), 1);
    // Vibration starts switched on, so the first click stores 0 and the second 1. The list keeps
    // the order of the writes, and other stored keys are passed over.
    std::vector<int> stored;
    for (const auto& line : run.of("pref"))
        if (line["key"] == "Op_Vibration") stored.push_back(line["v"]);
    EXPECT_EQ(stored, (std::vector<int>{0, 1}));
    EXPECT_EQ(run.messages("Hide_SettingWindow").size(), 1u);
    // Closing the settings opens the menu again through the same message as after the logo.
    EXPECT_EQ(run.messages("Show_MenuWindow").size(), 2u);
}

} // namespace
} // namespace kd::test

namespace kd::test {
namespace {

// Pictures of every window for a look by eye; KD_WINDOW_SHOTS names the folder (skipped without it).
TEST(WindowShots, EveryWindow) {
    const char* folder = std::getenv("KD_WINDOW_SHOTS");
    // Without the variable the test counts as skipped, so ordinary runs write no files.
    if (!folder) GTEST_SKIP() << "set KD_WINDOW_SHOTS to a folder to take the pictures";
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{720, 1280}, {1080, 1920}, {1536, 2048}}) {
        // Each size gets its own prefix, as in 720x1280_menu.png, so the three passes do not
        // overwrite each other's pictures.
        const std::string p = std::string(folder) + "/" + std::to_string(w) + "x" + std::to_string(h) + "_";
        // Each picture waits 40 frames or more after its window's message so that the opening
        // movement is over, and the click that leaves the window follows with no further delay.
        // The second wait for the menu is for its return after the settings close.
        const std::string script = "on Show_MenuWindow +40 screenshot " + p + "menu.png\n" +
                                   "+0 click menu.setting\n"
                                   "on Show_SettingWindow +40 screenshot " +
                                   p + "settings.png\n" +
                                   "+0 click setting.close\n"
                                   "on Show_MenuWindow +40 click menu.start\n"
                                   "on Call_GameStart +60 click hud.pause\n"
                                   "on Show_GamePuaseWindow +40 screenshot " +
                                   p + "pause.png\n" +
                                   "+0 click pause.continue\n"
                                   "on Show_GameConitnueWindow +60 screenshot " +
                                   p + "continue.png\n" +
                                   "+0 click continue.giveup\n"
                                   "on Response_Net_SubmitScore +130 screenshot " +
                                   p + "gameover.png\n" + "+0 click gameover.login\n" + "+60 screenshot " +
                                   p + "login.png\n";
        WindowsRun run(
            script, 1600,
            {.screen = std::pair<int, int>{w, h}, .tutorialSeen = true, .onFrame = ForceCatches(1)});
        // The pictures themselves are for the eye; this only makes sure that the run went through
        // some screens.
        EXPECT_EQ(run.of("screen").size() > 0, true);
    }
}

} // namespace
} // namespace kd::test
