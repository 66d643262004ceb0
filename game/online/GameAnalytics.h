// GameAnalytics: the facade through which components report screens and player actions to the analytics
// client.
#pragma once

#include "game/core/SharedService.h"

#include <memory>
#include <optional>
#include <string>

namespace kd {
class AnalyticsClient;
}

class GameAnalytics {
public:
    enum class Screen : int {
        Logo = 0,
        Menu = 1,
        Setting = 2,
        GamePlay = 3,
        GameContinue = 4,
        GameOver = 5,
        GamePause = 6
    };
    enum class Name : int { Menu = 0, Play = 1, Setting = 2 };
    enum class Parameter : int {
        Menu_Setting = 0,
        Menu_Leaderboard = 1,
        Menu_GameStart = 2,
        Play_Continue1 = 3,
        Play_Continue2 = 4,
        Play_Continue1ToGameOver = 5,
        Play_Continue2ToGameOver = 6,
        Play_Over_GameStart = 7,
        Play_Over_Rate = 8,
        Play_Over_Share = 9,
        Play_Over_Menu = 10,
        Play_Pause_Continue = 12,
        Play_Pause_Menu = 13,
        Play_CrashPolice = 14,
        Play_CrashKestrin_Police = 15,
        Play_CrashKestrin_Car = 16,
        Setting_Vibration_On = 17,
        Setting_Vibration_Off = 18,
    };

    /// The one instance of the application run, created (and tracking started) on first use; never
    /// nullptr.
    static GameAnalytics* Instance() {
        return SharedService<GameAnalytics, ServiceLife::Application>::Instance();
    }

    /// Starts tracking the first time; later calls do nothing.
    void Init();
    /// Sets the user id unless it is missing or empty.
    void SetUserID(const std::optional<std::string>& userID);
    /// A screen hit named after `screen`. No hit of any kind is sent while the attract mode's demo plays.
    void SendScreen(Screen screen);
    /// An event hit with a free-text action.
    void SendEvent(Name name, const std::string& parameter, const std::string& value);
    /// An event hit with the action named after `parameter`.
    void SendEvent(Name name, Parameter parameter, const std::string& value);
    /// A transaction hit in KRW.
    void SendTransaction(const std::string& id, float revenue);

    static const char* ScreenName(Screen screen);
    static const char* NameName(Name name);
    static const char* ParameterName(Parameter parameter);

private:
    friend class SharedService<GameAnalytics, ServiceLife::Application>;
    GameAnalytics();
    static std::unique_ptr<GameAnalytics> MakeInstance();
    static kd::AnalyticsClient& Client();
    /// The loaded scene plays the attract mode's demo: nobody is there to report on.
    static bool DemoPlaying();

    bool _init = false;
    bool _enable = false;
};
