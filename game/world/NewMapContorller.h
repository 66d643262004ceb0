// The road scroller: two road segments leapfrog the player's car; during a run each moved segment gets a
// group.
#pragma once

#include "engine/scene/Template.h"
#include "engine/scene/Transform.h"
#include "game/core/MessageListener.h"

#include <vector>

/// Moves the lowest segment above the top one each time the car passes a checkpoint, and during a run puts a
/// randomly picked road-object group on it.
class NewMapContorller : public MessageListener {
public:
    /// Length of a segment and distance between checkpoints, in world units along y.
    static constexpr float CheckPos = 14.0f;

    /// The segments from bottom to top; reordered as segments move.
    std::vector<kd::Transform*> RoadList;
    /// The road-object groups; at least one.
    std::vector<const kd::Template*> RoadObjectList;
    /// The player car's root, whose world y drives the scroller.
    kd::Transform* KestrinCar = nullptr;

    /// Checks that the scene gave the car, the segments and the groups.
    void start() override;
    /// Compares the car with the next checkpoint; moves at most one segment per frame.
    void update() override;
    /// Puts `moveTransform` (the lowest segment) on top, with a new group during a run.
    void MoveRoad(kd::Transform* moveTransform);
    /// Segments back at 0 and 14 without groups; the checkpoint back at 14.
    void Reset();

    float NextCheckPos() const { return _nextCheckPos; }
    /// Segments given a group so far (never reset).
    int RoadIndex() const { return _roadIndex; }
    bool GameStart() const { return _gameStart; }
    bool GameOver() const { return _gameOver; }

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    float _nextCheckPos = CheckPos;
    int _roadIndex = 0;
    bool _gameStart = false;
    bool _gameOver = false;
};
