// The windows' and the score display's rules driven through the bus in a small world: the count-up and its
// looks, the distance bonus, the own leaderboard score, the rank rows' pop-in and blinking, the rate links.
#include "tests/support/TestWorld.h"

#include "engine/EngineSystems.h"
#include "engine/render/Screen.h"
#include "engine/tween/TweenEngine.h"
#include "game/hud/UIGameScore.h"
#include "game/hud/UIGameSpeed.h"
#include "game/hud/UIPlayDistance.h"
#include "game/windows/UIGameOver.h"
#include "game/windows/UIRank.h"

#include <gtest/gtest.h>

namespace kd::test {
namespace {

/// Sends from outside any component, as a scene would.
void Send(MessageID id, MessagePayload data = {}) {
    // The null sender marks the message as coming from no component. Sending only hands it over:
    // the tests step the world afterwards so that it arrives before they read any result.
    MessageManager::Instance()->Send(id, nullptr, std::move(data));
}

// Holds a single score display with its label, so points can come only from the messages a test
// sends. No game objects run here that could score by themselves.
class ScoreWorld : public ::testing::Test {
protected:
    ScoreWorld() {
        world.scene->addSystem(std::make_unique<Screen>(720, 1280));
        installEngineSystems(*world.scene, EngineSettings{});
        GameObject& object = world.scene->createObject("ScoreBoard");
        label = &object.addComponent<Label>("0", 60.0f);
        score = &object.addComponent<UIGameScore>();
        score->ScoreText = label;
        // The names Look0 to Look3 let a test tell the current look from the label's material
        // alone.
        for (int i = 0; i < 4; ++i)
            score->ScoreMaterialList.push_back({"Look" + std::to_string(i)});
        world.step();
    }
    /// Sends, lets it arrive and lets the count-up finish (0.2 s of real time).
    void SendAndSettle(MessageID id, MessagePayload data = {}) {
        Send(id, std::move(data));
        // Twenty steps at 60 a second are about 0.33 s, which leaves room for the arrival and the
        // 0.2 s count-up. With fewer steps the label could still show a number on its way to the
        // total.
        world.step(20);
    }

    // The scene inside the world holds the components, so the two pointers are good only as long
    // as the world lives.
    TestWorld world;
    Label* label = nullptr;
    UIGameScore* score = nullptr;
};

TEST_F(ScoreWorld, EveryScoringEventAddsItsPoints) {
    SendAndSettle(MessageID::Call_GameStart);
    const std::pair<MessageID, int> events[] = {
        {MessageID::Event_Item_Jewel, 10},          {MessageID::Event_Item_Jewel, 10},
        {MessageID::Event_Item_Jewel, 10},          {MessageID::Event_Item_Fuel, 20},
        {MessageID::Event_Collision_NormalCar, 80}, {MessageID::Event_Item_FullFuel, 50},
        {MessageID::Event_Destroy_Police, 100},
    };
    // The running total is checked after each event: 10, 20, 30, 50, 130, 180 and 280. A wrong
    // value therefore fails at the event that caused it, not just at the end.
    int total = 0;
    for (const auto& [id, points] : events) {
        SendAndSettle(id);
        total += points;
        EXPECT_EQ(score->Score(), total) << MessageIDName(id);
        EXPECT_EQ(label->text(), std::to_string(total));
    }
    EXPECT_EQ(score->ResultScore(), 280);
}

TEST_F(ScoreWorld, TwoEventsInOneFrameCountOnFromTheFirstsEnd) {
    SendAndSettle(MessageID::Call_GameStart);
    Send(MessageID::Event_Item_Jewel);
    Send(MessageID::Event_Item_Fuel);
    // Two steps are too few for the whole count-up, yet the score is already at least 10: the
    // second count starts from the first one's end, not from 0. The final 30 shows that neither
    // event is lost.
    world.step(2);
    EXPECT_GE(score->Score(), 10);
    world.step(20);
    EXPECT_EQ(score->Score(), 30);
}

TEST_F(ScoreWorld, TheDistanceBonusIsPaidOncePerHundredMetres) {
    SendAndSettle(MessageID::Call_GameStart);
    // 50 and 99.9 pay nothing, 100 pays the first bonus, 150 and 199 are still in the same
    // hundred, 200.5 pays the second and 201 adds nothing: 2 x 100 = 200.
    for (float metres : {50.0f, 99.9f, 100.0f, 150.0f, 199.0f, 200.5f, 201.0f})
        SendAndSettle(MessageID::Event_Update_Distance, metres);
    EXPECT_EQ(score->ResultScore(), 200);
}

TEST_F(ScoreWorld, TheLookStepsAboveEachTwoThousand) {
    SendAndSettle(MessageID::Call_GameStart);
    EXPECT_EQ(label->fontMaterial().name, "Look0");
    // 2000 exactly does not step; 2100 does (looks 1, 2, 3 and back to 1 above 2000, 4000, 6000, 8000).
    const std::pair<int, const char*> steps[] = {
        {2000, "Look0"}, {2100, "Look1"}, {4100, "Look2"}, {6100, "Look3"}, {8100, "Look1"}};
    for (const auto& [total, look] : steps) {
        // Bonuses are paid one mark at a time: walk the distance up mark by mark.
        while (score->ResultScore() < total)
            SendAndSettle(MessageID::Event_Update_Distance, static_cast<float>(score->ResultScore() + 100));
        EXPECT_EQ(label->fontMaterial().name, look) << total;
    }
    EXPECT_EQ(score->ResultScore(), 8100);
    EXPECT_EQ(label->fontMaterial().name, "Look1");
    // The fixture made the label with size 60; it stands at 76 after the four steps at 2000, 4000,
    // 6000 and 8000. The next threshold is then 10000.
    EXPECT_EQ(label->fontSize(), 76.0f);
    EXPECT_EQ(score->CheckScore(), 10000);
}

TEST_F(ScoreWorld, OpenedFromTheMenuTheLabelEmptiesAndCountsToTheOwnBest) {
    // The payload false means opened from the menu, with no run behind it; a finished run sends
    // true.
    SendAndSettle(MessageID::Show_GameOverWindow, false);
    EXPECT_EQ(label->text(), "");
    auto info = std::make_shared<Msg_RankInfo>();
    info->MyRankInfo.Score = "1234";
    SendAndSettle(MessageID::Response_Net_SubmitScore, std::shared_ptr<const Msg_RankInfo>(info));
    EXPECT_EQ(label->text(), "1234");
    // The own best is only displayed. It must not leak into the result score, which belongs to a
    // run.
    EXPECT_EQ(score->ResultScore(), 0);
    // Before the first run the look first steps above 1000.
    EXPECT_EQ(label->fontMaterial().name, "Look1");
}

TEST_F(ScoreWorld, AnOwnScoreThatIsNoWholeNumberChangesNothing) {
    SendAndSettle(MessageID::Show_GameOverWindow, false);
    auto info = std::make_shared<Msg_RankInfo>();
    // The digits before the x must not be taken as 12. The text is refused as a whole, so the
    // label stays as empty as opening the window left it.
    info->MyRankInfo.Score = "12x";
    SendAndSettle(MessageID::Response_Net_SubmitScore, std::shared_ptr<const Msg_RankInfo>(info));
    EXPECT_EQ(label->text(), "");
}

TEST(ScoreText, WholeNumbers) {
    EXPECT_EQ(UIGameScore::ParseWholeNumber("130"), 130);
    EXPECT_EQ(UIGameScore::ParseWholeNumber("-5"), -5);
    EXPECT_FALSE(UIGameScore::ParseWholeNumber(""));
    EXPECT_FALSE(UIGameScore::ParseWholeNumber("1.5"));
    // Eleven digits do not fit a 32-bit int, so the text is refused, not wrapped or clamped.
    EXPECT_FALSE(UIGameScore::ParseWholeNumber("99999999999"));
}

TEST(DistanceAndSpeedLabels, Texts) {
    EXPECT_EQ(UIPlayDistance::DistanceLabel(99.9f), "99<size=2.4> m");
    EXPECT_EQ(UIPlayDistance::DistanceLabel(842.2f), "842<size=2.4> m");
    EXPECT_EQ(UIGameSpeed::SpeedLabel(10.0f), "300 km");
    EXPECT_EQ(UIGameSpeed::SpeedLabel(5.0f), "150 km");
    // The speed is multiplied by 30 and the fraction cut off, not rounded: 3.33 x 30 = 99.9 gives
    // 99. The distance label cuts in the same way, 99.9 to 99.
    EXPECT_EQ(UIGameSpeed::SpeedLabel(3.33f), "99 km");
}

TEST(RateLinks, PerPlatform) {
    EXPECT_EQ(UIGameOver::RateUrl(RuntimePlatform::Android, "com.kestrin.dash"),
              "market://details?id=com.kestrin.dash");
    // Here the link is built from the app id macro and the passed identifier goes unused, unlike
    // on Android. A platform without a store gives an empty link.
    EXPECT_EQ(UIGameOver::RateUrl(RuntimePlatform::IPhonePlayer, "x"),
              std::string("itms-apps://itunes.apple.com/app/id") + KD_IOS_APP_ID + "?action=write-review");
    EXPECT_EQ(UIGameOver::RateUrl(RuntimePlatform::LinuxPlayer, "x"), "");
}

class RankWorld : public ::testing::Test {
protected:
    RankWorld() {
        world.scene->addSystem(std::make_unique<Screen>(720, 1280));
        installEngineSystems(*world.scene, EngineSettings{});
        GameObject& row = world.scene->createObject("Row");
        rank = &row.addComponent<UIRank>();
        rank->Back = &world.scene->createObject("Back", &row).addComponent<Image>();
        // Starts hidden so that the test can see Set turn it on.
        rank->Back->gameObject().setActive(false);
        rank->Contry = &world.scene->createObject("Contry", &row).addComponent<Label>();
        rank->Name = &world.scene->createObject("Name", &row).addComponent<Label>();
        rank->Score = &world.scene->createObject("Score", &row).addComponent<Label>();
        rank->Rank = &world.scene->createObject("Rank", &row).addComponent<Label>();
    }
    TestWorld world;
    UIRank* rank = nullptr;
};

TEST_F(RankWorld, SetFillsTheLabelsAndShowPopsTheRowIn) {
    rank->Set("-", std::nullopt, "MyScore", "120");
    EXPECT_EQ(rank->Rank->text(), "-");
    EXPECT_EQ(rank->Contry->text(), "");
    EXPECT_EQ(rank->Name->text(), "MyScore");
    EXPECT_TRUE(rank->Back->gameObject().activeSelf());
    // Set leaves the row at scale 0, filled but invisible, until Show's delay has passed. A row
    // that is set and never shown stays unseen.
    EXPECT_EQ(rank->transform().localScale().x, 0.0f);
    rank->Show(0.4f);
    world.step(20); // 0.33 s: still waiting
    EXPECT_EQ(rank->transform().localScale().x, 0.0f);
    world.step(30);
    EXPECT_EQ(rank->transform().localScale().x, 1.0f);
}

TEST_F(RankWorld, BlinksTenTimesAndEndsShown) {
    rank->BlinkBack();
    // One blink is half a second shown and half a second hidden. 31 steps end just inside the
    // hidden half, and 30 more reach the shown half of the next blink, with the count down from 10
    // to 9.
    world.step(31); // 0.5 s shown, then hidden
    EXPECT_FALSE(rank->LabelsShown());
    world.step(30);
    EXPECT_TRUE(rank->LabelsShown());
    EXPECT_EQ(rank->BlinkCount(), 9);
    // Ten more seconds cover the nine blinks left, one second each.
    world.step(60 * 10);
    EXPECT_TRUE(rank->LabelsShown());
    EXPECT_FALSE(rank->Blinking());
    EXPECT_EQ(rank->BlinkCount(), 0);
}

TEST_F(RankWorld, StopBlinkLeavesTheLabelsOn) {
    rank->BlinkBack();
    // 40 steps are about 0.67 s, inside the hidden half, so the stop has to turn the labels back
    // on itself.
    world.step(40);
    ASSERT_FALSE(rank->LabelsShown());
    rank->StopBlink();
    EXPECT_TRUE(rank->LabelsShown());
    world.step(120);
    EXPECT_TRUE(rank->LabelsShown());
}

} // namespace
} // namespace kd::test
