// The key names of the three stored settings.
#pragma once

/// Keys under which GameInfoManager keeps its values in the preference store.
class PlayerPrefsName {
public:
    /// Vibration on a catch: 1 on, anything else off; absent means on.
    static constexpr const char* Option_Vibration = "Op_Vibration";
    /// 1 once the tutorial has been started; absent means not.
    static constexpr const char* TutorialPlay = "TutorialPlay";
    /// The player's best score; absent means 0.
    static constexpr const char* HighScore = "HighScore";
};
