#include "game/run/Autopilot.h"

#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Modal.h"
#include "engine/ui/UiSystem.h"
#include "game/hud/UIGameRoadInput.h"
#include "game/run/GamePlay.h"
#include "game/vehicles/NewKestrinCar.h"
#include "game/vehicles/NormalCar.h"
#include "game/vehicles/ObjectFuel.h"
#include "game/vehicles/ObjectInvincibility.h"
#include "game/vehicles/ObjectJewel.h"
#include "game/world/NewMapContorller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using Kind = kd::InputEvent::Kind;

constexpr int LaneCount = 4;
// A traffic car further than this from a lane centre is not in that lane (lanes are 1.2 apart).
constexpr float LaneHalfWidth = 0.6f;
// The player car's length, for the gap between two bumpers.
constexpr float PlayerLength = 1.6f;

// The controls the windows are played with, in the order they are tried.
constexpr std::string_view Controls[] = {"continue.free",  "continue.reward",  "continue.giveup",
                                         "pause.continue", "gameover.restart", "tutorial.left",
                                         "tutorial.right", "menu.start"};
constexpr int ControlCount = static_cast<int>(std::size(Controls));

// The lane whose centre is nearest `x`, or -1 when none is within half a lane.
int laneOf(const std::vector<float>& centres, float x) {
    for (int i = 0; i < static_cast<int>(centres.size()); ++i)
        if (std::abs(centres[static_cast<std::size_t>(i)] - x) < LaneHalfWidth) return i;
    return -1;
}

} // namespace

const Autopilot::Sight& Autopilot::see(kd::Scene& scene) const {
    Sight& s = _sight;
    _seenAt = -1;
    // Live components of active objects, through the scene's lookup by type.
    s.car = scene.findComponent<NewKestrinCar>(false);
    s.road = scene.findComponent<NewMapContorller>(false);
    s.play = scene.findComponent<GamePlay>(false);
    s.input = scene.findComponent<UIGameRoadInput>(false);
    s.buttons = scene.findComponents<kd::Button>(false);
    s.traffic = scene.findComponents<NormalCar>(false);
    s.pickups.clear();
    for (auto* fuel : scene.findComponents<ObjectFuel>(false))
        s.pickups.push_back(fuel);
    for (auto* jewel : scene.findComponents<ObjectJewel>(false))
        s.pickups.push_back(jewel);
    for (auto* item : scene.findComponents<ObjectInvincibility>(false))
        s.pickups.push_back(item);
    return s;
}

const Autopilot::Sight& Autopilot::seeOnce(kd::Scene& scene) {
    if (_seenAt != _frames) {
        see(scene);
        _seenAt = _frames;
    }
    return _sight;
}

// Whether a pointer pressed at the centre of control `control` now would reach that very control: the same
// test the input applier makes, without its throw for a control that has no size yet (mid pop-in).
bool Autopilot::reachable(const kd::Scene& scene, const Sight& sight, int control) const {
    const std::string_view name = Controls[control];
    // UiSystem::findControl: the first shown button of that name.
    kd::Button* button = nullptr;
    for (kd::Button* b : sight.buttons) {
        if (b->controlName == name && b->shown()) {
            button = b;
            break;
        }
    }
    if (!button || !button->shown() || !button->interactable) return false;
    const auto* ui = scene.system<kd::UiSystem>();
    if (!ui) return false;
    try {
        return ui->hitButton(scene, kd::UiSystem::controlCentre(scene, name)) == button;
    } catch (const std::runtime_error&) {
        return false;
    }
}

int Autopilot::ChooseLane(const AutopilotView& view, const AutopilotSettings& settings) {
    const int from = view.CarLane < 0 ? 1 : view.CarLane;
    const auto& lanes = view.Lanes;
    auto lane = [&](int i) -> const AutopilotLane& { return lanes[static_cast<std::size_t>(i)]; };
    // Every lane strictly between `from` and `to` stays clear long enough to cross it.
    auto crossable = [&](int to) {
        if (to == from) return true;
        const int step = to > from ? 1 : -1;
        for (int i = from + step; i != to; i += step)
            if (lane(i).TimeToContact < settings.CrossingSeconds) return false;
        return true;
    };
    const bool currentSafe = view.CarLane >= 0 && lane(from).TimeToContact >= settings.DangerSeconds;

    // Preference order: later traffic, then a pickup, then the nearer lane (from between lanes 1 and 2 after
    // a reset, both are equally near).
    const float origin = view.CarLane < 0 ? 1.5f : static_cast<float>(from);
    auto better = [&](int a, int b) {
        const float ta = std::min(lane(a).TimeToContact, settings.LookAheadSeconds * 2.0f);
        const float tb = std::min(lane(b).TimeToContact, settings.LookAheadSeconds * 2.0f);
        if (ta != tb) return ta > tb;
        if (lane(a).Pickup != lane(b).Pickup) return lane(a).Pickup;
        return std::abs(static_cast<float>(a) - origin) < std::abs(static_cast<float>(b) - origin);
    };

    if (currentSafe) {
        // A safe lane is left only for a clear neighbour with a pickup.
        if (lane(from).Pickup) return from;
        for (int next : {from - 1, from + 1}) {
            if (next < 0 || next >= LaneCount) continue;
            if (lane(next).Pickup && std::isinf(lane(next).TimeToContact)) return next;
        }
        return from;
    }
    int best = view.CarLane;
    for (int i = 0; i < LaneCount; ++i) {
        if (i == view.CarLane || !crossable(i)) continue;
        if (best < 0 || better(i, best)) best = i;
    }
    return best;
}

std::optional<AutopilotView> Autopilot::Look(kd::Scene& scene) const {
    if (scene.clock().timeScale() <= 0.0f) return std::nullopt;
    return lookAt(scene, see(scene));
}

std::optional<AutopilotView> Autopilot::lookAt(kd::Scene& scene, const Sight& sight) const {
    if (scene.clock().timeScale() <= 0.0f) return std::nullopt;
    NewKestrinCar* car = sight.car;
    NewMapContorller* road = sight.road;
    GamePlay* play = sight.play;
    if (!car || !road || !play || !car->LeftRightMoveCar) return std::nullopt;
    if (car->IsHeld() || play->Over() || !road->GameStart() || road->GameOver()) return std::nullopt;

    const kd::Vec3 body = car->LeftRightMoveCar->position();
    const float rootX = car->transform().position().x;
    std::vector<float>& centres = _centres;
    centres.assign(car->RoadPositions().begin(), car->RoadPositions().end());
    for (float& x : centres)
        x += rootX;

    AutopilotView view;
    view.CarLane = car->CurrentRoadLine();
    if (view.CarLane < 0) view.CarLane = laneOf(centres, body.x);

    const float speed = car->SpeedRate();
    if (!car->IsInvincible()) {
        for (NormalCar* traffic : sight.traffic) {
            if (traffic->CurrentState() != NormalCar::State::Move) continue;
            const kd::Vec3 p = traffic->transform().position();
            const int lane = laneOf(centres, p.x);
            if (lane < 0) continue;
            float length = PlayerLength;
            const int look = traffic->LookIndex();
            if (look >= 0 && look < static_cast<int>(traffic->CarSpriteList.size()))
                length = traffic->CarSpriteList[static_cast<std::size_t>(look)].size.y;
            const float reach = 0.5f * (PlayerLength + length);
            const float dy = p.y - body.y;
            if (dy < -reach) continue; // already passed
            const float gap = dy - reach;
            const float closing = speed - traffic->Dir().y * traffic->Speed();
            float ttc = 0.0f;
            if (gap > 0.0f) {
                if (closing <= 0.0f) continue;
                ttc = gap / closing;
            }
            if (ttc > _settings.LookAheadSeconds) continue;
            auto& slot = view.Lanes[static_cast<std::size_t>(lane)].TimeToContact;
            slot = std::min(slot, ttc);
        }
    }
    const float reach = speed * _settings.LookAheadSeconds;
    // Fuel, jewels and invincibility items ahead mark their lanes (in any order: a mark is a mark).
    for (kd::Component* pickup : sight.pickups) {
        const kd::Vec3 p = pickup->transform().position();
        const int lane = laneOf(centres, p.x);
        if (lane >= 0 && p.y > body.y && p.y - body.y < reach)
            view.Lanes[static_cast<std::size_t>(lane)].Pickup = true;
    }
    return view;
}

std::optional<kd::InputEvent> Autopilot::windowClick(kd::Scene& scene) {
    if (auto* platform = scene.system<kd::Platform>(); platform && platform->currentAlert()) {
        ++_stats.AlertsAnswered;
        return kd::InputEvent::answer(0);
    }
    if (_clickPause > 0) {
        --_clickPause;
        return std::nullopt;
    }
    const Sight& sight = seeOnce(scene);
    for (int control = 0; control < ControlCount; ++control) {
        const std::string_view name = Controls[control];
        const bool isContinue = name == "continue.free" || name == "continue.reward";
        if (isContinue != _settings.TakeContinues && name.starts_with("continue.")) continue;
        if (!reachable(scene, sight, control)) continue;
        if (_settling != control) {
            _settling = control;
            _settled = 0;
        }
        if (++_settled < _settings.SettleLooks) return std::nullopt;
        _settling = -1;
        _clickPause = _settings.ClickPauseLooks;
        if (isContinue)
            ++_stats.Continues;
        else if (name == "continue.giveup")
            ++_stats.GiveUps;
        else if (name == "gameover.restart")
            ++_stats.Restarts;
        else if (name == "menu.start")
            ++_stats.MenuStarts;
        else if (name == "pause.continue")
            ++_stats.Resumes;
        else
            ++_stats.TutorialSteps;
        _release = kd::InputEvent::of(Kind::ControlUp);
        return kd::InputEvent::controlDown({std::string(name)});
    }
    _settling = -1;
    return std::nullopt;
}

std::optional<kd::InputEvent> Autopilot::laneKey(kd::Scene& scene) {
    if (!_settings.Steer) return std::nullopt;
    if (scene.clock().timeScale() <= 0.0f) return std::nullopt;
    const Sight& sight = seeOnce(scene);
    const auto view = lookAt(scene, sight);
    if (!view) return std::nullopt;
    const int target = ChooseLane(*view, _settings);
    if (target < 0 || target == view->CarLane) return std::nullopt;
    // The keys step from the lane input's last step, which may not be the car's lane yet.
    const UIGameRoadInput* input = sight.input;
    if (!input) return std::nullopt;
    // A window still covering the lane input (one closing as the run goes on) would take the key.
    if (!kd::inputReaches(scene, input->gameObject())) return std::nullopt;
    const int from = input->KeyIndex();
    kd::Key key;
    if (from < 0)
        key = target <= 1 ? kd::Key::Left : kd::Key::Right;
    else if (target < from)
        key = kd::Key::Left;
    else if (target > from)
        key = kd::Key::Right;
    else
        return std::nullopt; // already stepped there; the car is on its way
    ++_stats.LaneKeys;
    _release = kd::InputEvent::keyUp(key);
    return kd::InputEvent::keyDown(key);
}

std::vector<kd::InputEvent> Autopilot::NextInput(kd::Scene& scene) {
    ++_frames;
    // One press at a time: what went down last frame comes up now, and nothing else happens this frame.
    if (_release) {
        std::vector<kd::InputEvent> out{*_release};
        _release.reset();
        return out;
    }
    if ((_frames - 1) % std::max(1, _settings.LookEveryFrames) != 0) return {};
    if (auto click = windowClick(scene)) return {*click};
    if (auto key = laneKey(scene)) return {*key};
    return {};
}
