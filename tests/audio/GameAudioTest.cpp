// The game's sound mapping, driven through the bus in a small world and read back from the `sound` trace
// lines: one effect per game event, menu and run music, stop at a catch, ducking while paused, countdown
// ticks on real time, button pops, and the builder's set-up.
#include "game/run/GameAudio.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/scene/AudioBuilder.h"
#include "game/scene/GameSceneContext.h"
#include "game/windows/UIGameContinue.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kd::test::TestWorld;

// A trace observer copies each `sound` line into two parallel vectors, one holding operation and
// name, the other the frame number, and the tests compare these with the list a series of messages
// should produce. Messages leave a mock sender on the bus and reach GameAudio while the world
// steps, so a typical test sends, steps and then compares once. The later tests leave the fixture:
// they run BuildAudio on scenes of their own, or hold the names in GameSoundName::All against the
// generated sound folder.
class GameAudioTest : public ::testing::Test {
protected:
    GameAudioTest() {
        kd::Scene& scene = *world.scene;
        scene.addSystem(std::make_unique<kd::AudioSystem>(scene.trace(), scene.log(), kd::AudioSettings{}));
        // Registered before GameAudio is created, so a sound asked for during its set-up would be
        // recorded too.
        scene.trace().observe([this](const nlohmann::json& line) {
            if (line["k"] != "sound") return;
            // A null name becomes "-", since reading a JSON null as a string throws.
            const std::string name = line["name"].is_null() ? "-" : line["name"].get<std::string>();
            sounds.push_back(line["op"].get<std::string>() + " " + name);
            frames.push_back(line["f"].get<std::int64_t>());
        });
        sender = &scene.createObject("Sender").addComponent<MessageListenerMockup>();
        audio = &scene.createObject("GameAudio").addComponent<GameAudio>();
        // Set by hand because BuildAudio does not run in this fixture; the countdown tests below
        // expect three ticks for it.
        audio->CountdownSteps = 3;
    }

    // Sends on the bus and steps until it has been delivered.
    void send(MessageID id, MessagePayload payload = {}) {
        sender->SendMessage(id, std::move(payload));
        world.step(2);
    }
    // Full fuel with this payload expects the invincibility sound, while the same message with an
    // empty payload expects silence. The sender serves as the component the payload refers to.
    CarPayload car() { return CarPayload{kd::Ref<kd::Component>(sender)}; }

    TestWorld world;
    // Both pointers are borrowed: the components belong to objects of world's scene and live no
    // longer than it does.
    MessageListener* sender = nullptr;
    GameAudio* audio = nullptr;
    std::vector<std::string> sounds;
    // frames[i] belongs to sounds[i] only as long as neither is cleared alone. Tests that clear
    // sounds therefore do not read frames.
    std::vector<std::int64_t> frames;
};

// Every row starts without music and with an empty record, so the rows do not depend on their
// order. Rows with an empty expected list check that the message stays silent.
TEST_F(GameAudioTest, EachEventAsksForItsSound) {
    struct Case {
        const char* what;
        MessageID id;
        MessagePayload payload;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"lane", MessageID::Event_Touch_RoadLine, 2, {"effect lane_change"}},
        {"jewel", MessageID::Event_Item_Jewel, {}, {"effect pickup_jewel"}},
        {"fuel", MessageID::Event_Item_Fuel, car(), {"effect pickup_fuel"}},
        {"invincibility", MessageID::Event_Item_FullFuel, car(), {"effect pickup_invincibility"}},
        {"refill of a continue", MessageID::Event_Item_FullFuel, {}, {}},
        {"turbo start", MessageID::Event_Start_Turbo, 5.0f, {"effect turbo_start"}},
        {"turbo end", MessageID::Event_End_Turbo, {}, {"effect turbo_end"}},
        {"smash", MessageID::Event_Collision_NormalCar, {}, {"effect smash"}},
        {"police crash", MessageID::Event_Collision_Police, {}, {"effect police_crash"}},
        {"police score only", MessageID::Event_Destroy_Police, {}, {}},
        {"catch without music", MessageID::Event_CatchBoss, {}, {"effect catch"}},
        {"menu", MessageID::Show_MenuWindow, {}, {"music music_menu"}},
        {"start", MessageID::Call_GameStart, {}, {"music music_run"}},
        {"distance", MessageID::Event_Update_Distance, 12.0f, {}},
    };
    for (const Case& c : cases) {
        sounds.clear();
        // The reset is handed straight to the component instead of going through the sender, and
        // the music is stopped separately. Otherwise the loop started by the "menu" row would
        // still be playing when the "start" row runs.
        audio->DirectMessage(MessageID::Event_GameReset, nullptr, {});
        kd::AudioSystem::of(*world.scene).stopMusic();
        world.step(60); // any music fades out completely
        // Stopping the music of the row before can leave a trace line of its own. It is dropped
        // here, so that only the answer to c.id is compared.
        sounds.clear();
        send(c.id, c.payload);
        EXPECT_EQ(sounds, c.expected) << c.what;
    }
}

TEST_F(GameAudioTest, ARunWithACatchAndAContinue) {
    send(MessageID::Show_MenuWindow);
    send(MessageID::Call_GameStart);
    send(MessageID::Show_GamePuaseWindow);
    send(MessageID::Hide_GamePuaseWindow);
    send(MessageID::Event_CatchBoss);
    // With scaled time at zero, a countdown that ran on scaled time would never tick and the
    // expected list would come out short.
    world.scene->clock().setTimeScale(0.0f);
    sender->SendMessage(MessageID::Show_GameConitnueWindow, true);
    world.step(2);
    const std::int64_t shownAt = world.scene->clock().frame() - 1; // the frame it was delivered in
    // 300 steps are five seconds, two more than the three ticks need, so a fourth tick would show
    // up in the list.
    world.step(60 * 5); // the window's three battery steps run out on real time
    sender->SendMessage(MessageID::Hide_GameConitnueWindow, true);
    sender->SendMessage(MessageID::Call_GameContinue);
    world.step(2);
    EXPECT_EQ(sounds, (std::vector<std::string>{"music music_menu", "music music_run", "duck music_run",
                                                "unduck music_run", "effect catch", "stop music_run",
                                                "effect countdown_tick", "effect countdown_tick",
                                                "effect countdown_tick", "music music_run"}));
    // One tick per real second after the window opened, while scaled time stands still.
    ASSERT_EQ(frames.size(), 10u);
    // Entries 6 to 8 are the three ticks. At 60 steps a second, a window shown in frame 10 ticks
    // in frames 70, 130 and 190. The size check above ends the test before a short list could be
    // read past its end.
    EXPECT_EQ(frames[6], shownAt + 60);
    EXPECT_EQ(frames[7], shownAt + 120);
    EXPECT_EQ(frames[8], shownAt + 180);
}

TEST_F(GameAudioTest, ClosingTheContinueWindowStopsTheTicks) {
    send(MessageID::Show_GameConitnueWindow, false);
    // One and a half seconds: the tick due after 60 frames has sounded, and the one due after 120
    // has not when the window closes.
    world.step(90);
    send(MessageID::Hide_GameConitnueWindow, false);
    world.step(300);
    EXPECT_EQ(sounds, (std::vector<std::string>{"effect countdown_tick"}));

    // A reset (menu from the pause window, say) stops them too.
    sounds.clear();
    // The reset follows within a few frames, long before the first tick is due, so nothing at all
    // may sound.
    send(MessageID::Show_GameConitnueWindow, true);
    send(MessageID::Event_GameReset);
    world.step(300);
    EXPECT_EQ(sounds, std::vector<std::string>{});
}

TEST_F(GameAudioTest, PauseToMenuRestoresTheMusicAndSwitchesToTheMenuLoop) {
    send(MessageID::Call_GameStart);
    send(MessageID::Show_GamePuaseWindow);
    // All three messages are sent before the world steps again, so they are handled in close
    // succession. The duck has to be lifted before the menu loop takes over, and the reset must
    // not add a stop line between the two.
    sender->SendMessage(MessageID::Hide_GamePuaseWindow);
    sender->SendMessage(MessageID::Event_GameReset);
    sender->SendMessage(MessageID::Show_MenuWindow);
    world.step(2);
    EXPECT_EQ(sounds, (std::vector<std::string>{"music music_run", "duck music_run", "unduck music_run",
                                                "music music_menu"}));
    // The state is read as well as the trace, so that a duck left over from the pause cannot carry
    // on into the menu loop.
    EXPECT_FALSE(kd::AudioSystem::of(*world.scene).musicDucked());
}

TEST_F(GameAudioTest, ButtonPressesPopExceptControlsWithTheirOwnSound) {
    kd::Scene& scene = *world.scene;
    auto& input = scene.addSystem(std::make_unique<kd::Input>());
    scene.addSystem(std::make_unique<kd::Screen>(720, 1280));
    scene.addSystem(std::make_unique<kd::UiSystem>());
    kd::GameObject& canvas = scene.createObject("Canvas");
    canvas.addComponent<kd::Canvas>();
    canvas.addComponent<kd::CanvasScaler>();
    struct Control {
        const char* name;
        float y;
        bool interactable;
    };
    // The controls are 100 high and 200 apart, so one press cannot touch two of them. "lane.1" and
    // "hud.turbo" can be pressed like "menu.start", yet no button sound is expected from them.
    const Control controls[] = {
        {"menu.start", -400, true},
        {"lane.1", -200, true},
        {"hud.turbo", 0, true},
        {"gameover.share", 200, false},
    };
    for (const Control& c : controls) {
        kd::GameObject& o = scene.createObject(c.name, &canvas);
        o.addComponent<kd::RectTransform>(kd::anchor::Center, kd::Vec2{200, 100})
            .setAnchoredPosition({0, c.y});
        o.addComponent<kd::Image>();
        o.addComponent<kd::Button>(c.name).interactable = c.interactable;
    }
    auto press = [&](float y, int holdFrames) {
        // The pointer's y runs opposite to the anchored y, and the centre of the 720 by 1280
        // screen is (360, 640). A control at y -400 is therefore pressed at (360, 1040).
        const kd::Vec2 at{360, 640 - y};
        // The pointer event is fed from inside the step, and the release gets a step of its own,
        // so even a press held for 0 frames spans two frames.
        scene.step(1.0 / 60.0, [&] { input.pointer({kd::PointerEvent::Kind::Down, at}); });
        world.step(holdFrames);
        scene.step(1.0 / 60.0, [&] { input.pointer({kd::PointerEvent::Kind::Up, at}); });
        world.step();
    };
    struct Case {
        const char* what;
        float y;
        int hold;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"menu button", -400, 0, {"effect button"}},
        {"held for a while pops once", -400, 30, {"effect button"}},
        {"lane touch area", -200, 0, {}},
        {"turbo button", 0, 0, {}},
        {"not interactable", 200, 0, {}},
    };
    for (const Case& c : cases) {
        sounds.clear();
        press(c.y, c.hold);
        EXPECT_EQ(sounds, c.expected) << c.what;
    }
}

// A name added to GameSoundName::All without a generated sound of that name fails here, instead of
// going unnoticed until the game asks for it.
TEST(GameAudioNamesTest, EverySoundTheGameAsksForIsGenerated) {
    kd::Scene scene;
    kd::AudioSettings settings;
    settings.soundDirectory = KD_SOUND_DIR;
    kd::AudioSystem audio(scene.trace(), scene.log(), settings);
    for (const char* name : GameSoundName::All)
        EXPECT_EQ(audio.knownSounds().count(name), 1u) << name;
}

// The continue window the builder reads the countdown from, with `batteries` icons.
void AddContinueWindow(kd::Scene& scene, int batteries) {
    auto& window = scene.createObject("UIGameContinue").addComponent<UIGameContinue>();
    for (int i = 0; i < batteries; ++i)
        window.Battery.push_back(&scene.createObject("Battery" + std::to_string(i)));
}

// Four batteries differ from the three steps used by the fixture above, so the count must have
// come from the window. The second half compares addresses, which shows that the caller's system
// was not replaced by an equal one.
TEST(AudioBuilderTest, InstallsATraceOnlySystemWhenNoneIsThereAndTicksWithTheBatteries) {
    TestWorld world;
    AddContinueWindow(*world.scene, 4);
    GameSceneSettings settings;
    GameSceneContext context(*world.scene, settings);
    BuildAudio(context);
    kd::AudioSystem* installed = world.scene->system<kd::AudioSystem>();
    ASSERT_NE(installed, nullptr);
    EXPECT_FALSE(installed->hasOutput());
    EXPECT_EQ(context.component<GameAudio>(AudioObjectName).CountdownSteps, 4);

    // A system installed by the caller (the window's, with a device) is kept.
    TestWorld second;
    AddContinueWindow(*second.scene, 5);
    auto& own = second.scene->addSystem(
        std::make_unique<kd::AudioSystem>(second.scene->trace(), second.scene->log(), kd::AudioSettings{}));
    GameSceneContext secondContext(*second.scene, settings);
    BuildAudio(secondContext);
    EXPECT_EQ(second.scene->system<kd::AudioSystem>(), &own);
}

// The builder has to throw before it registers its object, so a failed set-up leaves no GameAudio
// with an unset countdown in the context.
TEST(AudioBuilderTest, WithoutTheContinueWindowItIsASetUpError) {
    TestWorld world;
    GameSceneSettings settings;
    GameSceneContext context(*world.scene, settings);
    EXPECT_THROW(BuildAudio(context), SceneSetupError);
    EXPECT_FALSE(context.has(AudioObjectName));
}

} // namespace
