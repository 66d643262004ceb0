// The run controller: what a catch does to a run (a continue offer or the game over), and the play field's
// start.
#pragma once

#include "engine/scene/GameObject.h"
#include "game/core/MessageListener.h"

/// Counts the continues of a run, freezes time at a catch and answers with the continue or game-over
/// messages (none for the attract mode's demo).
class GamePlay : public MessageListener {
public:
    /// Continues a run may use.
    static constexpr int Base_Continue_Count = 2;

    /// The play field; switched on when Event_Game_Init arrives.
    kd::GameObject* GamePlace = nullptr;

    /// Continues still available in this run.
    int ContinueCount() const { return _continueCount; }
    /// True from a catch until the run goes on, restarts or is reset.
    bool Over() const { return _over; }

    /// Checks that the scene gave the play field.
    void start() override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    /// Event_CatchBoss: handled once per caught run.
    void Catch();

    int _continueCount = Base_Continue_Count;
    bool _over = false;
};
