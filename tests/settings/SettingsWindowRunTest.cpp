// The settings window in the real game: the volume buttons step, store and apply at once; the reduced-motion
// toggle stores its option; a later launch shows and applies what was stored; and a run with reduced motion
// plays exactly as one without, only with a still camera and a steady glow.
#include "settings/SettingsRun.h"

#include "engine/audio/AudioSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/core/MessageManager.h"
#include "game/hud/UIPlayDistance.h"
#include "game/run/GamePlay.h"
#include "game/vehicles/GlowOverlay.h"
#include "game/windows/UISettingWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace kd::test {
namespace {

// Plays scripted clicks through whole headless sessions and checks three results: the preference
// writes in the trace, the live audio volumes, and the widgets of the window as the run left them.
// A SettingsRun keeps its session alive until it is destroyed, which is why the scene can still be
// read after the script. The last test instead samples the scene on each frame through the onFrame
// hook. This shared script opening ends in a bare delay, so each test must append a command
// directly after it.
const std::string OpenSettings = "on Show_MenuWindow +30 click menu.setting\n"
                                 "on Show_SettingWindow +40 ";

/// What the settings window shows when the run ends.
struct Shown {
    float effectsFill, musicFill;
    std::string effectsText, musicText, motionText;
    // True when the toggle's image has the default Color, which the window uses for the ON state.
    bool motionLit;
};

// A missing window, bar or toggle throws, as nothing useful can be compared without them. A
// missing label reads as an empty string, so it fails the caller's text comparison instead of
// crashing.
Shown ShownBy(Scene& scene) {
    auto* window = scene.findComponent<UISettingWindow>();
    if (!window || !window->EffectsBar || !window->MusicBar || !window->MotionButtonImage)
        throw std::runtime_error("no settings window with its volume bars and motion toggle");
    return {window->EffectsBar->fillAmount(),
            window->MusicBar->fillAmount(),
            window->EffectsValueText ? window->EffectsValueText->text() : "",
            window->MusicValueText ? window->MusicValueText->text() : "",
            window->MotionStateText ? window->MotionStateText->text() : "",
            window->MotionButtonImage->color() == Color{}};
}

TEST(SettingsWindowRun, VolumeButtonsStepStoreAndApplyAtOnce) {
    TempFolder dir;
    // One click here and two from the loop make three steps down, written as 70, 60 and 50. Music
    // starts at 60, so four clicks reach 100 and the fifth must write nothing.
    std::string script = OpenSettings + "click setting.effects.down\n";
    for (int i = 0; i < 2; ++i)
        script += "+10 click setting.effects.down\n";
    for (int i = 0; i < 5; ++i)
        script += "+10 click setting.music.up\n"; // the fifth finds it at 100
    script += "+10 click setting.motion\n";
    SettingsRun run(script, 500, dir.path());

    EXPECT_EQ(run.stored("Op_EffectsVolume"), (std::vector<int>{70, 60, 50})) << run.text();
    EXPECT_EQ(run.stored("Op_MusicVolume"), (std::vector<int>{70, 80, 90, 100}));
    EXPECT_EQ(run.stored("Op_ReducedMotion"), (std::vector<int>{1}));
    EXPECT_TRUE(run.stored("Op_Vibration").empty()) << "the other options are left alone";
    // The one event comes from opening the window through the menu. The size is tested first, so
    // the index is reached only when that event exists.
    EXPECT_TRUE(run.of("event").size() == 1 && run.of("event")[0]["act"] == "Menu_Setting")
        << "the new controls log no analytics events of their own";

    AudioSystem& audio = AudioSystem::of(run.scene());
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.5f);
    EXPECT_FLOAT_EQ(audio.musicVolume(), 1.0f);
    const Shown shown = ShownBy(run.scene());
    EXPECT_FLOAT_EQ(shown.effectsFill, 0.5f);
    EXPECT_FLOAT_EQ(shown.musicFill, 1.0f);
    EXPECT_EQ(shown.effectsText, "50%");
    EXPECT_EQ(shown.musicText, "100%");
    EXPECT_EQ(shown.motionText, "ON");
    EXPECT_TRUE(shown.motionLit);
}

// The first run sits in its own block so that its session has ended before the second opens the
// same folder. One step down each leaves effects at 70 and music at 50, which the later launch
// must show as 0.7 and 0.5.
TEST(SettingsWindowRun, ALaterLaunchShowsAndAppliesWhatWasStored) {
    TempFolder dir;
    {
        SettingsRun first(OpenSettings + "click setting.effects.down\n+10 click setting.music.down\n"
                                         "+10 click setting.motion\n",
                          400, dir.path());
        ASSERT_EQ(first.stored("Op_ReducedMotion"), (std::vector<int>{1})) << first.text();
    }
    SettingsRun later(OpenSettings + "quit\n", 600, dir.path());
    AudioSystem& audio = AudioSystem::of(later.scene());
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.7f);
    EXPECT_FLOAT_EQ(audio.musicVolume(), 0.5f);
    const Shown shown = ShownBy(later.scene());
    EXPECT_FLOAT_EQ(shown.effectsFill, 0.7f);
    EXPECT_FLOAT_EQ(shown.musicFill, 0.5f);
    EXPECT_EQ(shown.motionText, "ON");
    EXPECT_TRUE(shown.motionLit);
    EXPECT_TRUE(later.of("pref").empty()) << "showing the window writes nothing";
}

TEST(SettingsWindowRun, StoredEndsAndOffGridValuesShowAndStepCorrectly) {
    struct Case {
        int effects, music;
        std::string clicks;
        std::vector<int> effectsWritten, musicWritten;
        float effectsFill, musicFill;
        std::string motionText;
    };
    // The first row clicks past both ends, so nothing is written. The second starts off the grid
    // of tens: 35 goes up to 40, not 45, and 5 goes down to 0.
    const Case cases[] = {
        {0, 100, "setting.effects.down\n+10 click setting.music.up", {}, {}, 0.0f, 1.0f, "OFF"},
        {35, 5, "setting.effects.up\n+10 click setting.music.down", {40}, {0}, 0.4f, 0.0f, "OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        TempFolder dir;
        SettingsRunSetup setup;
        // SettingsRun stores these through a separate PreferenceStore before the session exists,
        // so they do not appear among the writes the trace reports.
        setup.prefs = {{"Op_EffectsVolume", c.effects}, {"Op_MusicVolume", c.music}};
        SettingsRun run(OpenSettings + "click " + c.clicks + "\n", 450, dir.path(), setup);
        EXPECT_EQ(run.stored("Op_EffectsVolume"), c.effectsWritten) << run.text();
        EXPECT_EQ(run.stored("Op_MusicVolume"), c.musicWritten);
        const Shown shown = ShownBy(run.scene());
        EXPECT_FLOAT_EQ(shown.effectsFill, c.effectsFill);
        EXPECT_FLOAT_EQ(shown.musicFill, c.musicFill);
        EXPECT_EQ(shown.motionText, c.motionText);
        EXPECT_FALSE(shown.motionLit);
    }
}

TEST(SettingsWindowRun, VibrationAndCloseBehaveAsBefore) {
    TempFolder dir;
    SettingsRun run(OpenSettings +
                        "click setting.vibration\n+10 click setting.vibration\n+10 click setting.close\n",
                    500, dir.path());
    // The first click writes 0, so vibration is on when nothing is stored, and the second click
    // turns it back on.
    EXPECT_EQ(run.stored("Op_Vibration"), (std::vector<int>{0, 1})) << run.text();
    int on = 0, off = 0;
    for (const auto& line : run.of("event")) {
        on += line["act"] == "Setting_Vibration_On";
        off += line["act"] == "Setting_Vibration_Off";
    }
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 1);
    EXPECT_EQ(run.count("Hide_SettingWindow"), 1u);
    // Once when the menu first comes up and once more when closing the settings returns to it.
    EXPECT_EQ(run.count("Show_MenuWindow"), 2u);
    EXPECT_TRUE(run.stored("Op_EffectsVolume").empty());
    EXPECT_TRUE(run.stored("Op_MusicVolume").empty());
    EXPECT_TRUE(run.stored("Op_ReducedMotion").empty());
}

/// A run with a catch, a continue (which starts a turbo) and some driving in the turbo; what moved for show.
struct MotionRun {
    std::vector<nlohmann::json> lines;
    float largestCameraOffset = 0.0f;
    // Counts only frames on which the glow was active; the alpha and tints below are sampled on
    // those same frames.
    int glowFrames = 0;
    float lowestGlowAlpha = 1.0f;
    std::set<std::tuple<float, float, float>> glowTints;
};

// The two kinds of run differ only in the stored option. The hook keeps its counter behind a
// shared pointer, so copies of the hook share one count, and it writes into seen by reference,
// which is declared before the run and so outlives it.
MotionRun PlayWithMotion(bool reduced) {
    TempFolder dir;
    auto driving = std::make_shared<int>(0);
    MotionRun seen;
    SettingsRunSetup setup;
    setup.prefs = {{"TutorialPlay", 1}, {"Op_ReducedMotion", reduced ? 1 : 0}};
    setup.onFrame = [driving, &seen](Scene& scene, std::int64_t) {
        auto* distance = scene.findComponent<UIPlayDistance>();
        auto* gamePlay = scene.findComponent<GamePlay>();
        // Counts consecutive frames of normal driving: a single frame with the run over, the
        // distance not playing or the clock off normal speed starts the count again. The catch is
        // sent when it reaches 90.
        const bool running = distance && distance->Playing() && gamePlay && !gamePlay->Over() &&
                             scene.clock().timeScale() == 1.0f;
        *driving = running ? *driving + 1 : 0;
        if (*driving == 90) {
            MessageManager::Instance()->Send(MessageID::Event_CatchBoss, nullptr);
            *driving = -100000; // once
        }
        if (GameObject* camera = scene.find("Main Camera", true)) {
            const Vec3 p = camera->transform().localPosition();
            seen.largestCameraOffset = std::max(seen.largestCameraOffset, std::hypot(p.x, p.y));
        }
        if (auto* glow = scene.findComponent<GlowOverlay>(); glow && glow->gameObject().activeInHierarchy()) {
            ++seen.glowFrames;
            seen.lowestGlowAlpha = std::min(seen.lowestGlowAlpha, glow->alpha());
            const Color c = glow->Sprite->color();
            // Alpha is left out, so the pulse alone cannot add entries and the set measures only
            // the change of tint.
            seen.glowTints.insert({c.r, c.g, c.b});
        }
    };
    SettingsRun run("on Show_MenuWindow +30 click menu.start\n"
                    "on Show_GameConitnueWindow +60 click continue.free\n",
                    900, dir.path(), setup);
    // Copied out because the session and its trace go away when this function returns.
    seen.lines = run.lines();
    return seen;
}

TEST(SettingsWindowRun, ReducedMotionStillsTheShowButPlaysTheSameRun) {
    const MotionRun full = PlayWithMotion(false);
    const MotionRun reduced = PlayWithMotion(true);

    // Guards the checks below: with no glow frames the lowest alpha would keep its initial 1.0 and
    // prove nothing.
    ASSERT_GT(full.glowFrames, 60) << "the continue starts a turbo";
    EXPECT_GT(full.largestCameraOffset, 0.05f) << "the catch shakes the camera";
    EXPECT_LT(full.lowestGlowAlpha, 0.6f);
    EXPECT_GT(full.glowTints.size(), 20u);

    EXPECT_EQ(reduced.glowFrames, full.glowFrames);
    EXPECT_EQ(reduced.largestCameraOffset, 0.0f);
    EXPECT_EQ(reduced.lowestGlowAlpha, 1.0f);
    EXPECT_EQ(reduced.glowTints.size(), 1u);

    // Equal lengths are required first so the loop can index both traces. The comparison then
    // stops at the first differing line, which is where the two runs part.
    ASSERT_EQ(reduced.lines.size(), full.lines.size());
    for (std::size_t i = 0; i < full.lines.size(); ++i)
        ASSERT_EQ(reduced.lines[i], full.lines[i]) << "line " << i << " of the trace";
}

} // namespace
} // namespace kd::test
