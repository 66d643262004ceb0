// Fairness check: a breadth-first search over the car's lane states on a fine time grid, against the bands of
// road the traffic may occupy whatever speed it drew.
#include "game/world/RoadFairness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace kd {
namespace {

constexpr int LaneCount = 4;
constexpr std::uint8_t AllLanes = (1u << LaneCount) - 1;
constexpr int MaxSteps = 200000;         // far beyond any real check; stops a runaway goal search
constexpr std::size_t MaxNodes = 500000; // bound of the endless-road exploration

// A traffic car in the coordinates of a checked stretch: y from the first group's base, time from the first
// group's appearance.
struct Mover {
    double x = 0.0;
    double y0 = 0.0;
    double dir = 1.0;
    double appears = 0.0;
};

class Model {
public:
    explicit Model(const FairnessParams& p) : _p(p) {
        if (p.stepsPerLane < 1 || p.laneChangeTimePerLane <= 0.0f || p.carSpeed <= 0.0f)
            throw std::invalid_argument(
                "fairness: steps per lane, lane change time and car speed must be positive");
        if (p.carSpeed <= p.trafficSpeedMax || p.trafficSpeedMin < 0.0f ||
            p.trafficSpeedMin > p.trafficSpeedMax)
            throw std::invalid_argument("fairness: traffic speeds must satisfy 0 <= min <= max < car speed");
        _dt = double(p.laneChangeTimePerLane) / p.stepsPerLane;
        _stepY = double(p.carSpeed) * _dt;
        _xCount = (LaneCount - 1) * p.stepsPerLane + 1;
        _commandSteps = std::max(1, int(std::lround(p.minCommandInterval / _dt)));
        _segmentSteps = int(std::lround(p.segmentLength / _stepY));
    }

    // Boundary states carry over from one segment to the next only if a segment is a whole number of steps.
    void requireWholeSegments() const {
        if (std::abs(_p.segmentLength / _stepY - _segmentSteps) > 1e-3 || _segmentSteps < 1)
            throw std::invalid_argument("fairness: a segment must be a whole number of time steps long");
    }

    int stateCount() const { return _xCount * LaneCount * _commandSteps; }
    int segmentSteps() const { return _segmentSteps; }
    int xCount() const { return _xCount; }
    int commandSteps() const { return _commandSteps; }
    int index(int xi, int target, int cooldown) const {
        return (xi * LaneCount + target) * _commandSteps + cooldown;
    }
    int laneX(int lane) const { return lane * _p.stepsPerLane; }

    double carY(int step) const { return -double(_p.placementDistance) + step * _stepY; }
    double time(int step) const { return step * _dt; }
    double x(int xi) const { return RoadLaneX[0] + xi * (1.2 / _p.stepsPerLane); }
    // First step at which the car's centre has reached `y`.
    int stepAt(double y) const { return int(std::ceil((y + _p.placementDistance) / _stepY - 1e-9)); }

    std::vector<Mover> movers(const std::vector<const RoadGroup*>& groups) const {
        std::vector<Mover> result;
        for (std::size_t k = 0; k < groups.size(); ++k) {
            const double base = double(k) * _p.segmentLength;
            for (const RoadObject& o : groups[k]->objects) {
                if (o.type != RoadObjectType::Traffic) continue;
                result.push_back({o.x, base + o.y, o.up ? 1.0 : -1.0, base / _p.carSpeed});
            }
        }
        return result;
    }

    // The y range a mover may cover during [t0, t1]; false before it appears.
    bool band(const Mover& m, double t0, double t1, double& low, double& high) const {
        if (t1 < m.appears) return false;
        const double early = std::max(0.0, t0 - m.appears);
        const double late = t1 - m.appears;
        const double slow = _p.trafficMayLag ? 0.0 : double(_p.trafficSpeedMin);
        const double nearMove = slow * early;
        const double farMove = double(_p.trafficSpeedMax) * late;
        low = m.dir > 0 ? m.y0 + nearMove : m.y0 - farMove;
        high = m.dir > 0 ? m.y0 + farMove : m.y0 - nearMove;
        return true;
    }

    // blocked[(step - first) * xCount * 3 + xi * 3 + (move + 1)]: the car moving from xi by move (-1, 0, +1)
    // during that step would touch a mover.
    std::vector<std::uint8_t> blockTable(const std::vector<Mover>& movers, int first, int last) const {
        const int steps = std::max(0, last - first);
        std::vector<std::uint8_t> blocked(std::size_t(steps) * _xCount * 3, 0);
        const double c = _p.clearance;
        const double halfX = (_p.carWidth + _p.trafficWidth) / 2.0 + c;
        for (int s = 0; s < steps; ++s) {
            const int n = first + s;
            const double carLow = carY(n) - _p.carLength / 2.0;
            const double carHigh = carY(n + 1) + _p.carLength / 2.0;
            for (const Mover& m : movers) {
                double low = 0.0;
                double high = 0.0;
                if (!band(m, time(n), time(n + 1), low, high)) continue;
                if (!(carLow < high + _p.trafficLength / 2.0 + c &&
                      low - _p.trafficLength / 2.0 - c < carHigh))
                    continue;
                for (int xi = 0; xi < _xCount; ++xi) {
                    for (int move = -1; move <= 1; ++move) {
                        const int to = xi + move;
                        if (to < 0 || to >= _xCount) continue;
                        const double left = std::min(x(xi), x(to));
                        const double right = std::max(x(xi), x(to));
                        if (m.x > left - halfX && m.x < right + halfX)
                            blocked[(std::size_t(s) * _xCount + xi) * 3 + (move + 1)] = 1;
                    }
                }
            }
        }
        return blocked;
    }

    // The first step at which the car's rear is past everything every mover may reach.
    int goalStep(const std::vector<Mover>& movers) const {
        for (int n = 0; n < MaxSteps; ++n) {
            bool past = true;
            for (const Mover& m : movers) {
                double low = 0.0;
                double high = m.y0;
                band(m, time(n), time(n), low, high);
                past = past && carY(n) - _p.carLength / 2.0 - _p.clearance > high + _p.trafficLength / 2.0;
            }
            if (past) return n;
        }
        throw std::logic_error("fairness: the car never gets past the traffic");
    }

    // States reachable after running steps first..last from `states` (each a mask of the lanes it came from).
    // lostAt[lane] is the first step at which no state from that lane is left, -1 if one survives.
    std::vector<std::uint8_t> run(const std::vector<std::uint8_t>& blocked, int first, int last,
                                  std::vector<std::uint8_t> states, int lostAt[LaneCount]) const {
        for (int lane = 0; lane < LaneCount; ++lane)
            lostAt[lane] = -1;
        std::vector<std::uint8_t> next(states.size());
        for (int n = first; n < last; ++n) {
            std::fill(next.begin(), next.end(), 0);
            const std::uint8_t* row = &blocked[std::size_t(n - first) * _xCount * 3];
            for (int xi = 0; xi < _xCount; ++xi) {
                for (int target = 0; target < LaneCount; ++target) {
                    for (int cooldown = 0; cooldown < _commandSteps; ++cooldown) {
                        const std::uint8_t mask = states[index(xi, target, cooldown)];
                        if (!mask) continue;
                        for (int choice = 0; choice < LaneCount; ++choice) {
                            const bool command = choice != target;
                            if (command && cooldown > 0) continue;
                            const int nextCooldown = command ? _commandSteps - 1 : std::max(0, cooldown - 1);
                            const int goal = laneX(choice);
                            const int move = goal > xi ? 1 : (goal < xi ? -1 : 0);
                            if (row[xi * 3 + move + 1]) continue;
                            next[index(xi + move, choice, nextCooldown)] |= mask;
                        }
                    }
                }
            }
            states.swap(next);
            std::uint8_t alive = 0;
            for (const std::uint8_t mask : states)
                alive |= mask;
            for (int lane = 0; lane < LaneCount; ++lane)
                if (lostAt[lane] < 0 && !(alive & (1u << lane))) lostAt[lane] = n + 1;
        }
        return states;
    }

    std::vector<std::uint8_t> settledInEveryLane() const {
        std::vector<std::uint8_t> states(std::size_t(stateCount()), 0);
        for (int lane = 0; lane < LaneCount; ++lane)
            states[index(laneX(lane), lane, 0)] = std::uint8_t(1u << lane);
        return states;
    }

    const FairnessParams& params() const { return _p; }

private:
    const FairnessParams& _p;
    double _dt = 0.0;
    double _stepY = 0.0;
    int _xCount = 0;
    int _commandSteps = 1;
    int _segmentSteps = 1;
};

std::string quoted(const RoadGroup& group) {
    return "\"" + group.name + "\"";
}

std::string describeSequence(const std::vector<const RoadGroup*>& groups) {
    std::string text;
    for (std::size_t k = 0; k < groups.size(); ++k)
        text += (k ? " then " : "") + quoted(*groups[k]);
    return text;
}

// Where a car y falls, in words: the group and its local y.
std::string describePlace(const std::vector<const RoadGroup*>& groups, double y, float segmentLength) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    if (y < 0.0 || groups.empty()) {
        text << std::max(0.0, -y) << " units before " << quoted(*groups.front());
        return text.str();
    }
    const auto k = std::min(groups.size() - 1, std::size_t(y / segmentLength));
    text << "local y " << y - double(k) * segmentLength << " of " << quoted(*groups[k]);
    if (groups.size() > 1) text << " (segment " << k << ")";
    return text.str();
}

} // namespace

FairnessVerdict CheckRoadSequence(const std::vector<const RoadGroup*>& groups, const FairnessParams& params) {
    const Model model(params);
    if (groups.empty()) return {true, ""};
    const auto movers = model.movers(groups);
    const int goal = model.goalStep(movers);
    const auto blocked = model.blockTable(movers, 0, goal);
    int lostAt[LaneCount];
    const auto final = model.run(blocked, 0, goal, model.settledInEveryLane(), lostAt);
    std::uint8_t through = 0;
    for (const std::uint8_t mask : final)
        through |= mask;
    if (through == AllLanes) return {true, ""};

    // Name the earliest place where the car runs out of ways, and the lanes it cannot come from.
    int worst = MaxSteps;
    std::string lanes;
    for (int lane = 0; lane < LaneCount; ++lane)
        if (lostAt[lane] >= 0) worst = std::min(worst, lostAt[lane]);
    for (int lane = 0; lane < LaneCount; ++lane)
        if (lostAt[lane] >= 0) lanes += (lanes.empty() ? "" : ", ") + std::to_string(lane);
    std::string detail = describeSequence(groups) + ": blocked at " +
                         describePlace(groups, model.carY(worst), params.segmentLength);
    detail += through == 0 ? " whatever lane the car comes from" : " for a car coming from lane " + lanes;
    return {false, detail};
}

FairnessVerdict CheckRoadGroup(const RoadGroup& group, const FairnessParams& params) {
    return CheckRoadSequence({&group}, params);
}

FairnessVerdict CheckRoadGroupPair(const RoadGroup& first, const RoadGroup& second,
                                   const FairnessParams& params) {
    return CheckRoadSequence({&first, &second}, params);
}

std::vector<std::string> FindUnfairRoadGroups(const std::vector<RoadGroup>& groups,
                                              const FairnessParams& params) {
    std::vector<std::string> unfair;
    for (const RoadGroup& group : groups)
        if (auto verdict = CheckRoadGroup(group, params); !verdict.open) unfair.push_back(verdict.detail);
    for (const RoadGroup& first : groups)
        for (const RoadGroup& second : groups)
            if (auto verdict = CheckRoadGroupPair(first, second, params); !verdict.open)
                unfair.push_back(verdict.detail);
    return unfair;
}

FairnessVerdict CheckEndlessRoad(const std::vector<RoadGroup>& groups, const FairnessParams& params) {
    const Model model(params);
    model.requireWholeSegments();
    if (groups.empty()) return {false, "no groups"};
    const RoadGroup empty{"(empty segment)", {}};
    const int count = int(groups.size());
    auto group = [&](int i) -> const RoadGroup& { return i < 0 ? empty : groups[std::size_t(i)]; };

    // The car is on segment `current` (the one at index 1 of the window), between `previous` below it and
    // `next` above it: only these three groups' traffic can be near it. A window runs from the car reaching
    // the base of `current` to it reaching the base of `next`.
    const int first = model.stepAt(params.segmentLength);
    const int last = first + model.segmentSteps();
    std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>> tables;
    auto table = [&](int previous, int current, int next) -> const std::vector<std::uint8_t>& {
        auto& entry = tables[{previous, current, next}];
        if (entry.empty()) {
            const auto movers = model.movers({&group(previous), &group(current), &group(next)});
            entry = model.blockTable(movers, first, last);
        }
        return entry;
    };

    // A boundary state set, reduced to the smallest cooldown per position and target (a smaller cooldown can
    // do all that a larger one can); 0 means absent, else cooldown + 1.
    const int positions = model.xCount() * LaneCount;
    auto reduce = [&](const std::vector<std::uint8_t>& states) {
        std::vector<std::uint8_t> reduced(std::size_t(positions), 0);
        for (int xi = 0; xi < model.xCount(); ++xi)
            for (int target = 0; target < LaneCount; ++target)
                for (int cooldown = model.commandSteps() - 1; cooldown >= 0; --cooldown)
                    if (states[model.index(xi, target, cooldown)])
                        reduced[std::size_t(xi * LaneCount + target)] = std::uint8_t(cooldown + 1);
        return reduced;
    };
    auto expand = [&](const std::vector<std::uint8_t>& reduced) {
        std::vector<std::uint8_t> states(std::size_t(model.stateCount()), 0);
        for (int xi = 0; xi < model.xCount(); ++xi)
            for (int target = 0; target < LaneCount; ++target)
                if (const int value = reduced[std::size_t(xi * LaneCount + target)])
                    states[model.index(xi, target, value - 1)] = 1;
        return states;
    };

    struct Node {
        int previous;
        int current;
        std::vector<std::uint8_t> states;
        int parent;
    };
    std::vector<Node> nodes;
    std::map<std::tuple<int, int, std::vector<std::uint8_t>>, int> seen;
    std::deque<int> queue;
    auto add = [&](int previous, int current, std::vector<std::uint8_t> states, int parent) {
        auto key = std::make_tuple(previous, current, states);
        if (seen.contains(key)) return;
        seen.emplace(std::move(key), int(nodes.size()));
        queue.push_back(int(nodes.size()));
        nodes.push_back({previous, current, std::move(states), parent});
    };
    // A run starts on empty road with the car free to be in any lane.
    std::vector<std::uint8_t> start = model.settledInEveryLane();
    for (auto& mask : start)
        mask = mask ? 1 : 0;
    add(-1, -1, reduce(start), -1);

    while (!queue.empty()) {
        if (nodes.size() > MaxNodes) return {false, "too many distinct situations to explore"};
        const int id = queue.front();
        queue.pop_front();
        const Node node = nodes[std::size_t(id)];
        for (int next = 0; next < count; ++next) {
            int lostAt[LaneCount];
            const auto reached =
                model.run(table(node.previous, node.current, next), first, last, expand(node.states), lostAt);
            const auto reduced = reduce(reached);
            if (std::any_of(reduced.begin(), reduced.end(), [](std::uint8_t v) { return v != 0; })) {
                add(node.current, next, reduced, id);
                continue;
            }
            // Blocked: spell out the succession of groups that leads here.
            std::vector<int> chain{next};
            for (int at = id; at >= 0 && nodes[std::size_t(at)].current >= 0;
                 at = nodes[std::size_t(at)].parent)
                chain.push_back(nodes[std::size_t(at)].current);
            std::reverse(chain.begin(), chain.end());
            std::vector<const RoadGroup*> sequence;
            for (const int g : chain)
                sequence.push_back(&group(g));
            const double y = model.carY(lostAt[0] >= 0 ? lostAt[0] : last) - model.carY(first);
            std::ostringstream text;
            text.setf(std::ios::fixed);
            text.precision(1);
            text << describeSequence(sequence) << ": no way on past local y " << y << " of "
                 << quoted(group(node.current));
            return {false, text.str()};
        }
    }
    return {true, ""};
}

} // namespace kd
