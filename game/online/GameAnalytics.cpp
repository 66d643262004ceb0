/*
 * Turns the game's screens, player actions and purchases into hits on the loaded scene's analytics
 * client. Creating the instance enables it and starts tracking, and every later hit goes through
 * the same check, which drops it while sending is disabled or the demo plays. Enum values become
 * text through the name functions just before they are handed over. The client is looked up anew
 * for each call, so a scene that carries one must be active whenever something is really sent.
 */
#include "game/online/GameAnalytics.h"

#include "engine/scene/Scene.h"
#include "engine/services/AnalyticsClient.h"
#include "game/run/DemoState.h"

#include <stdexcept>

// Builds the service ready for use: tracking has started before the first caller gets the pointer.
// If no analytics client is found, the exception leaves here and the half-made instance is
// destroyed with it.
std::unique_ptr<GameAnalytics> GameAnalytics::MakeInstance() {
    std::unique_ptr<GameAnalytics> made(new GameAnalytics());
    made->_enable = true;
    made->Init();
    return made;
}

GameAnalytics::GameAnalytics() = default;

// Holds no pointer between calls, so a hit goes to the client of whichever scene is active at that
// moment. A missing scene and a scene without the client end in the same exception.
kd::AnalyticsClient& GameAnalytics::Client() {
    kd::Scene* scene = kd::Scene::active();
    kd::AnalyticsClient* client = scene ? scene->system<kd::AnalyticsClient>() : nullptr;
    if (!client) throw std::logic_error("GameAnalytics needs an analytics client in the loaded scene");
    return *client;
}

void GameAnalytics::Init() {
    if (_init) return;
    _init = true;
    _enable = true;
    kd::Scene::active()->log().info("StartTracking");
    Client().startTracking();
}

void GameAnalytics::SetUserID(const std::optional<std::string>& userID) {
    // A missing or empty id leaves an id set earlier in place, so this call cannot clear it.
    if (!userID || userID->empty()) return;
    Client().setUserId(*userID);
}

bool GameAnalytics::DemoPlaying() {
    const kd::Scene* scene = kd::Scene::active();
    return scene && IsDemoPlaying(*scene);
}

void GameAnalytics::SendScreen(Screen screen) {
    // The checks come before Client(), so a dropped hit needs no analytics client and cannot throw
    // for want of one.
    if (_enable && !DemoPlaying()) Client().sendScreen(ScreenName(screen));
}

void GameAnalytics::SendEvent(Name name, const std::string& parameter, const std::string& value) {
    if (_enable && !DemoPlaying()) Client().sendEvent(NameName(name), parameter, value, -1, false);
}

void GameAnalytics::SendEvent(Name name, Parameter parameter, const std::string& value) {
    // The name is looked up before the other overload checks for the demo, so an unknown value
    // throws even when the hit would be dropped.
    SendEvent(name, std::string(ParameterName(parameter)), value);
}

void GameAnalytics::SendTransaction(const std::string& id, float revenue) {
    if (_enable && !DemoPlaying()) Client().sendTransaction(id, "Product", "KRW", revenue, 0.0, 0.0);
}

const char* GameAnalytics::ScreenName(Screen screen) {
    switch (screen) {
    case Screen::Logo:
        return "Logo";
    case Screen::Menu:
        return "Menu";
    case Screen::Setting:
        return "Setting";
    case Screen::GamePlay:
        return "GamePlay";
    case Screen::GameContinue:
        return "GameContinue";
    case Screen::GameOver:
        return "GameOver";
    case Screen::GamePause:
        return "GamePause";
    }
    throw std::invalid_argument("unknown analytics screen");
}

const char* GameAnalytics::NameName(Name name) {
    switch (name) {
    case Name::Menu:
        return "Menu";
    case Name::Play:
        return "Play";
    case Name::Setting:
        return "Setting";
    }
    throw std::invalid_argument("unknown analytics event category");
}

const char* GameAnalytics::ParameterName(Parameter parameter) {
    switch (parameter) {
    case Parameter::Menu_Setting:
        return "Menu_Setting";
    case Parameter::Menu_Leaderboard:
        return "Menu_Leaderboard";
    case Parameter::Menu_GameStart:
        return "Menu_GameStart";
    case Parameter::Play_Continue1:
        return "Play_Continue1";
    case Parameter::Play_Continue2:
        return "Play_Continue2";
    case Parameter::Play_Continue1ToGameOver:
        return "Play_Continue1ToGameOver";
    case Parameter::Play_Continue2ToGameOver:
        return "Play_Continue2ToGameOver";
    case Parameter::Play_Over_GameStart:
        return "Play_Over_GameStart";
    case Parameter::Play_Over_Rate:
        return "Play_Over_Rate";
    case Parameter::Play_Over_Share:
        return "Play_Over_Share";
    case Parameter::Play_Over_Menu:
        return "Play_Over_Menu";
    case Parameter::Play_Pause_Continue:
        return "Play_Pause_Continue";
    case Parameter::Play_Pause_Menu:
        return "Play_Pause_Menu";
    case Parameter::Play_CrashPolice:
        return "Play_CrashPolice";
    case Parameter::Play_CrashKestrin_Police:
        return "Play_CrashKestrin_Police";
    case Parameter::Play_CrashKestrin_Car:
        return "Play_CrashKestrin_Car";
    case Parameter::Setting_Vibration_On:
        return "Setting_Vibration_On";
    case Parameter::Setting_Vibration_Off:
        return "Setting_Vibration_Off";
    }
    // There is no default case, so only a number outside the enum gets here, for instance 11,
    // which the enum skips between Play_Over_Menu (10) and Play_Pause_Continue (12).
    throw std::invalid_argument("unknown analytics event action");
}
