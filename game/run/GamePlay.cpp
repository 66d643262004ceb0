#include "game/run/GamePlay.h"

#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/run/DemoState.h"
#include "game/run/GameInfoManager.h"

#include <stdexcept>

void GamePlay::AddMessageListener() {
    AddListener(MessageID::Event_Game_Init);
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Event_CatchBoss);
    AddListener(MessageID::Event_GameOver);
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Call_GameContinue);
}

void GamePlay::start() {
    RequireReferences(*this, {{"GamePlace", GamePlace}});
}

void GamePlay::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Event_Game_Init:
        GamePlace->setActive(true);
        break;
    case MessageID::Call_GameStart:
        _continueCount = Base_Continue_Count;
        _over = false;
        GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::GamePlay);
        break;
    case MessageID::Event_CatchBoss:
        Catch();
        break;
    case MessageID::Event_GameReset:
        _over = false;
        _continueCount = Base_Continue_Count;
        break;
    case MessageID::Call_GameContinue:
        _over = false;
        GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::GamePlay);
        break;
    default:
        break;
    }
}

void GamePlay::Catch() {
    // A car can touch a traffic car and a police car in one frame: only the first catch counts.
    if (_over) return;
    _over = true;
    scene().clock().setTimeScale(0.0f);
    // A caught demo car gets no continue and no game over (the attract mode brings the menu back), and the
    // device does not vibrate for nobody.
    if (IsDemoPlaying(scene())) return;

    if (_continueCount <= 0) {
        SendMessage(MessageID::Event_GameOver);
        SendMessage(MessageID::Show_GameOverWindow, true);
    } else {
        const bool first = _continueCount == Base_Continue_Count;
        SendMessage(MessageID::Event_GameConitnue, first);
        SendMessage(MessageID::Show_GameConitnueWindow, first);
        --_continueCount;
    }

    if (GameInfoManager::Instance->GetOption_Vibration()) {
        kd::Platform* platform = scene().system<kd::Platform>();
        if (!platform) throw std::logic_error("GamePlay needs the platform services in the scene");
        platform->vibrate();
    }
}
