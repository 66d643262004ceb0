// The input hook the attract mode steers through: which applied events count as the player's input, the
// hook's place in the frame (after the applied input, before anything reads it), and discarding a frame's
// input.
#include "engine/input/Input.h"
#include "engine/input/InputApplier.h"
#include "engine/render/Screen.h"
#include "engine/scene/Component.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kd::test {
namespace {

using Kind = InputEvent::Kind;

/// Records what a component's update reads of the keys.
class KeyReader : public Component {
public:
    std::vector<std::string> seen;
    void update() override {
        const Input& input = *scene().system<Input>();
        std::string frame;
        if (input.getKeyDown(Key::Left)) frame += "left-down ";
        if (input.getKey(Key::Left)) frame += "left-held ";
        if (input.getKeyDown(Key::Right)) frame += "right-down ";
        if (input.getKey(Key::Right)) frame += "right-held ";
        seen.push_back(frame);
    }
};

class InputHook : public ::testing::Test {
protected:
    InputHook() {
        input = &world.scene->addSystem(std::make_unique<Input>());
        world.scene->addSystem(std::make_unique<Screen>(720, 1280));
        applier = std::make_unique<InputApplier>(*world.scene);
    }
    /// One frame with `events` applied at its input step.
    void frame(const std::vector<InputEvent>& events = {}) {
        world.scene->step(1.0 / 60.0, [&] {
            for (const auto& e : events)
                applier->apply(e);
        });
    }

    TestWorld world;
    Input* input = nullptr;
    std::unique_ptr<InputApplier> applier;
};

TEST_F(InputHook, EveryAppliedEventButPauseScreenAndQuitIsThePlayers) {
    const struct {
        const char* what;
        InputEvent event;
        bool player;
    } cases[] = {
        {"key down", InputEvent::keyDown(Key::Left), true},
        {"key up", InputEvent::keyUp(Key::Left), true},
        {"pointer down", InputEvent::pointer(Kind::PointerDown, {10.0f, 10.0f}), true},
        {"pointer up", InputEvent::pointer(Kind::PointerUp, {10.0f, 10.0f}), true},
        {"pointer move", InputEvent::pointer(Kind::PointerMove, {20.0f, 10.0f}), true},
        {"control press that reaches nothing", InputEvent::controlDown({"menu.start"}), true},
        {"application pause", InputEvent::of(Kind::Pause), false},
        {"application resume", InputEvent::of(Kind::Resume), false},
        {"screen size", InputEvent::screen(720, 1280), false},
    };
    for (const auto& c : cases) {
        bool seen = false;
        input->setFrameHook([&](Input& in) { seen = in.playerInputThisFrame(); });
        frame({c.event});
        EXPECT_EQ(seen, c.player) << c.what;
        // The mark lasts one frame.
        frame();
        EXPECT_FALSE(seen) << c.what << ", a frame later";
    }
}

TEST_F(InputHook, RunsBeforeComponentsReadAndCanSwapThePlayersKeysForItsOwn) {
    auto& reader = world.scene->createObject("Reader").addComponent<KeyReader>();
    bool takeOver = false;
    bool sawPlayer = false;
    input->setFrameHook([&](Input& in) {
        if (!takeOver) return;
        sawPlayer = in.playerInputThisFrame();
        in.discardFrameInput();
        in.keyDown(Key::Right);
    });
    frame(); // the reader starts
    takeOver = true;
    frame({InputEvent::keyDown(Key::Left)});
    EXPECT_TRUE(sawPlayer);
    // The keys the hook adds are not the player's.
    takeOver = false;
    frame();
    ASSERT_EQ(reader.seen.size(), 3u);
    EXPECT_EQ(reader.seen[1], "right-down right-held ");
    EXPECT_EQ(reader.seen[2], "right-held ");
    EXPECT_FALSE(input->playerInputThisFrame());
}

TEST_F(InputHook, DiscardingForgetsThisFramesPressesOnly) {
    frame({InputEvent::keyDown(Key::Right)}); // held from an earlier frame
    input->setFrameHook([](Input& in) { in.discardFrameInput(); });
    frame({InputEvent::keyDown(Key::Left), InputEvent::pointer(Kind::PointerDown, {100.0f, 200.0f})});
    EXPECT_FALSE(input->getKey(Key::Left));
    EXPECT_FALSE(input->pointerHeld());
    EXPECT_TRUE(input->getKey(Key::Right));
    EXPECT_TRUE(input->anyHeld());
    // Removing the hook lets input through again.
    input->setFrameHook({});
    frame({InputEvent::pointer(Kind::PointerDown, {100.0f, 200.0f})});
    EXPECT_TRUE(input->pointerHeld());
}

} // namespace
} // namespace kd::test
