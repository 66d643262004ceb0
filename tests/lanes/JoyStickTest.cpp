// The virtual stick: it reacts only once enabled, and reports the direction and strength of a drag every
// frame.
#include "support/TestWorld.h"

#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenEngine.h"
#include "game/hud/UIJoyStick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Records the stick's messages as "Up 0.50".
class StickListener : public MessageListener {
public:
    // Pairs in order of arrival. The drag test relies on that order when it takes the last entry
    // as the release.
    std::vector<std::pair<MessageID, float>> heard;

protected:
    void AddMessageListener() override {
        for (MessageID id :
             {MessageID::Event_JoyStick_Up, MessageID::Event_JoyStick_Down, MessageID::Event_JoyStick_Left,
              MessageID::Event_JoyStick_Right, MessageID::Event_JoyStick_Release})
            AddListener(id);
    }
    // A message without a float payload is recorded as -1. The strengths expected below run from 0
    // to 1, so a missing payload cannot pass for a real strength.
    void OnMessage(MessageID id, kd::Object*, const MessagePayload& data) override {
        heard.emplace_back(id, std::holds_alternative<float>(data) ? std::get<float>(data) : -1.0f);
    }
};

struct StickWorld {
    kd::test::TestWorld world;
    // Members initialise in declaration order, so world has to stay above input: this initialiser
    // already uses world.scene.
    kd::Input& input = world.scene->addSystem(std::make_unique<kd::Input>());
    UIJoyStick* stick = nullptr;
    StickListener* listener = nullptr;
    kd::GameObject* base = nullptr;
    kd::Transform* dot = nullptr;

    StickWorld() {
        kd::Scene& scene = *world.scene;
        scene.addSystem(std::make_unique<kd::Screen>(720, 1280));
        auto& camera = scene.createObject("Main Camera").addComponent<kd::Camera>();
        base = &scene.createObject("Base");
        // The dot is a child of the base, so its localPosition is the knob's offset from wherever
        // the base was put.
        dot = &scene.createObject("Dot", base).transform();
        // Starts hidden, so that an active base after a press can be put down to the stick.
        base->setActive(false);
        stick = &scene.createObject("Stick").addComponent<UIJoyStick>();
        stick->MainCamera = &camera;
        stick->Window = base;
        stick->Dot = dot;
        listener = &scene.createObject("Listener").addComponent<StickListener>();
    }
    // Screen pixels, y down, as the pointer reports them.
    void press(kd::Vec2 at) {
        // The position goes into Input before the stick is told of the press, because OnPointDown
        // takes no coordinates.
        input.pointer({kd::PointerEvent::Kind::Down, at});
        stick->OnPointDown();
    }
};

TEST(JoyStickTest, DisabledStickIgnoresPressesAndReleases) {
    StickWorld w;
    // The centre of the 720 x 1280 screen, pressed without a SetEnable call beforehand.
    w.press({360.0f, 640.0f});
    w.stick->OnPointUp();
    w.world.step(3);
    EXPECT_FALSE(w.stick->Dragging());
    EXPECT_FALSE(w.base->activeSelf());
    EXPECT_TRUE(w.listener->heard.empty());
}

struct Drag {
    const char* name;
    kd::Vec2 by; // drag in screen pixels, y up
    MessageID expected;
    // Drag length divided by 80 pixels and capped at 1: 40 pixels give 0.5, while 200 pixels give
    // 1 and leave the knob at 0.8 units.
    float strength;
    float knob; // knob offset in world units (0.01 per pixel on a 1280-pixel-high screen)
};

// GoogleTest calls this to describe the parameter, so a failure shows the case name instead of raw
// bytes.
void PrintTo(const Drag& d, std::ostream* os) {
    *os << d.name;
}

class JoyStickDragTest : public ::testing::TestWithParam<Drag> {};

TEST_P(JoyStickDragTest, ReportsTheDirectionAndStrengthEveryFrame) {
    const Drag& d = GetParam();
    StickWorld w;
    w.stick->SetEnable(true);
    const kd::Vec2 start{300.0f, 700.0f};
    w.press(start);
    EXPECT_TRUE(w.base->activeSelf());
    // Measured from the screen centre (360, 640) at 0.01 units per pixel: x is (300 - 360) * 0.01
    // = -0.6 and y, which flips, is (640 - 700) * 0.01 = -0.6.
    const kd::Vec3 at = w.base->transform().position();
    EXPECT_NEAR(at.x, -0.6f, 1e-4f) << "the base sits under the finger";
    EXPECT_NEAR(at.y, -0.6f, 1e-4f);

    // The case gives its drag with y up but the pointer counts y downwards, hence the minus.
    w.input.pointerMove({start.x + d.by.x, start.y - d.by.y});
    w.world.step(3); // the stick sends in frames 1 to 3; those of frames 1 and 2 have arrived
    // Without this check the loop below would pass on an empty list.
    ASSERT_GE(w.listener->heard.size(), 2u);
    for (const auto& [id, strength] : w.listener->heard) {
        EXPECT_EQ(id, d.expected);
        EXPECT_NEAR(strength, d.strength, 1e-4f);
    }
    const kd::Vec3 knob = w.dot->localPosition();
    // Compares the distance alone; the direction is covered by the message id.
    EXPECT_NEAR(std::hypot(knob.x, knob.y), d.knob, 1e-4f);

    w.stick->OnPointUp();
    // Messages arrive a frame after they are sent, so one step would be too few to see the
    // release.
    w.world.step(2);
    EXPECT_FALSE(w.base->activeSelf());
    EXPECT_EQ(w.listener->heard.back().first, MessageID::Event_JoyStick_Release);
}

// Lets the shallow left drag be written as a length of 40 pixels at 20 degrees, which gives the
// round values 0.5 and 0.4.
const float Deg20 = 20.0f * kd::kDegToRad;

// The direction is not simply the longer axis: (-50, 0) has no vertical part and counts as up,
// whereas (60, -10) counts as right. The diagonal at 45 degrees is up as well. The last drag is
// about 100.5 pixels long and so reaches the cap.
INSTANTIATE_TEST_SUITE_P(
    Drags, JoyStickDragTest,
    ::testing::Values(
        Drag{"NoMovementIsUpAtZero", {0.0f, 0.0f}, MessageID::Event_JoyStick_Up, 0.0f, 0.0f},
        Drag{"PurelySidewaysIsUp", {-50.0f, 0.0f}, MessageID::Event_JoyStick_Up, 50.0f / 80.0f, 0.5f},
        Drag{
            "FarUpRightIsUpAtFullStrength", {141.4214f, 141.4214f}, MessageID::Event_JoyStick_Up, 1.0f, 0.8f},
        Drag{"ShallowLeftIsLeft",
             {-40.0f * std::cos(Deg20), 40.0f * std::sin(Deg20)},
             MessageID::Event_JoyStick_Left,
             0.5f,
             0.4f},
        Drag{"ShallowRightIsRight",
             {60.0f, -10.0f},
             MessageID::Event_JoyStick_Right,
             std::hypot(60.0f, 10.0f) / 80.0f,
             std::hypot(60.0f, 10.0f) * 0.01f},
        Drag{"MostlyDownIsDown", {10.0f, -100.0f}, MessageID::Event_JoyStick_Down, 1.0f, 0.8f}));

} // namespace
