/*
 * Keeps the road ahead of the car by recycling segments: messages set two flags, and update
 * compares the car's y with the next checkpoint and calls MoveRoad. _gameOver stops the scrolling,
 * while _gameStart only decides whether moved segments get a group, so bare road still scrolls
 * before a run. RoadList must stay ordered from bottom to top, because its first entry is the one
 * moved.
 */
#include "game/world/NewMapContorller.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/core/RequireReferences.h"

#include <stdexcept>

namespace {
// The group a segment carries: its first child not already on its way out this frame.
kd::GameObject* firstChild(kd::Transform& segment) {
    for (kd::GameObject* child : segment.gameObject().children()) {
        if (!child->destroyRequested()) return child;
    }
    return nullptr;
}

void destroyFirstChild(kd::Transform& segment) {
    if (kd::GameObject* group = firstChild(segment)) segment.gameObject().scene().destroy(group);
}
} // namespace

void NewMapContorller::AddMessageListener() {
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Event_GameConitnue);
    AddListener(MessageID::Event_GameOver);
    AddListener(MessageID::Call_GameContinue);
    AddListener(MessageID::Event_GameReset);
}

void NewMapContorller::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Event_GameReset:
        Reset();
        _gameStart = false;
        _gameOver = false;
        break;
    case MessageID::Call_GameStart:
    case MessageID::Call_GameContinue:
        _gameStart = true;
        _gameOver = false;
        break;
    // Event_GameConitnue halts the road just as game over does; Call_GameContinue sets it going
    // again without a Reset, so the segments and checkpoint stay where they were.
    case MessageID::Event_GameOver:
    case MessageID::Event_GameConitnue:
        _gameStart = false;
        _gameOver = true;
        break;
    default:
        break;
    }
}

void NewMapContorller::start() {
    RequireReferences(
        *this, {{"KestrinCar", KestrinCar}, {"RoadList", RoadList, 2}, {"RoadObjectList", RoadObjectList}});
}

void NewMapContorller::update() {
    if (_gameOver) return;
    // With the checkpoint at 14 and the car at 14.5, the lowest segment moves and the checkpoint
    // becomes 28. A car that jumped several checkpoints is caught up with over the following
    // frames.
    if (_nextCheckPos < KestrinCar->position().y) {
        MoveRoad(RoadList[0]);
        _nextCheckPos += CheckPos;
    }
}

void NewMapContorller::MoveRoad(kd::Transform* moveTransform) {
    if (!moveTransform || RoadList.size() < 2) throw std::logic_error("NewMapContorller: bad road segments");
    // The shift overwrites slot 0, so moveTransform must be RoadList[0]; passing another listed
    // segment would lose the first and list that one twice.
    for (std::size_t i = 0; i + 1 < RoadList.size(); ++i)
        RoadList[i] = RoadList[i + 1];
    RoadList.back() = moveTransform;

    // After the rotation the previous top is second from the end. It returns to z 0, as the new
    // top takes z 0.1.
    kd::Transform* formerTop = RoadList[RoadList.size() - 2];
    const kd::Vec3 top = formerTop->localPosition();
    formerTop->setLocalPosition({top.x, top.y, 0.0f});

    // Done outside a run too, so a segment moved then ends up bare.
    destroyFirstChild(*moveTransform);

    if (_gameStart) {
        ++_roadIndex;
        // The index is valid only if range leaves out its upper bound: three entries allow picks 0
        // to 2.
        const int pick = scene().random().range(0, static_cast<int>(RoadObjectList.size()));
        const kd::Template* recipe = RoadObjectList[static_cast<std::size_t>(pick)];
        if (!recipe) throw std::logic_error("NewMapContorller: RoadObjectList holds an empty entry");
        kd::GameObject& group = scene().instantiate(*recipe);
        group.setParent(&moveTransform->gameObject(), true);
        // Set after parenting, so the group sits at the segment's origin whatever offset setParent
        // left.
        group.transform().setLocalPosition({0.0f, 0.0f, 0.0f});
    }

    moveTransform->setLocalPosition({top.x, top.y + CheckPos, 0.1f});
}

void NewMapContorller::Reset() {
    _gameOver = false;
    _nextCheckPos = CheckPos;
    for (kd::Transform* segment : RoadList) {
        if (segment) destroyFirstChild(*segment);
    }
    if (RoadList.size() < 2) throw std::logic_error("NewMapContorller: RoadList needs two segments");
    // The list keeps its current order, so either segment may become the lower one.
    RoadList[0]->setLocalPosition({0.0f, 0.0f, 0.0f});
    RoadList[1]->setLocalPosition({0.0f, CheckPos, 0.0f});
}
