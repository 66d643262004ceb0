// The stored settings and best score: the only reader and writer of the three values that outlive a launch.
#pragma once

#include "game/core/SharedService.h"

#include <memory>
#include <stdexcept>

namespace kd {
class PreferenceStore;
}

/// Raised when GameInfoManager is used before the application attached its preference store.
class GameInfoManagerError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// Reads and writes the stored settings through the attached preference store; keeps no copy of them.
class GameInfoManager {
public:
    /// The one shared instance, alive for the whole program run (SharedService of life Program, so never
    /// nullptr).
    static GameInfoManager* const Instance;

    /// Attaches the store every later operation uses (the application does this at start-up, before any
    /// other use); an empty pointer detaches it.
    void Attach(std::shared_ptr<kd::PreferenceStore> store) { _store = std::move(store); }
    /// The attached store, for the other stored options (volumes, reduced motion) that share it; throws
    /// GameInfoManagerError when none is attached.
    std::shared_ptr<kd::PreferenceStore> Store() const;

    /// True when "Op_Vibration" (default 1) equals 1.
    bool GetOption_Vibration() const;
    /// Stores 1 under "Op_Vibration" when `on`, else 0.
    void SetOption_Vibration(bool on);
    /// True when "TutorialPlay" (default 0) equals 1.
    bool GetTutorialPlay() const;
    /// Stores 1 under "TutorialPlay".
    void SetTutorialPlay();
    /// The value of "HighScore" (default 0).
    int GetHightScore() const;
    /// Stores `score` under "HighScore" only when the stored best is lower.
    void SetHightScore(int score);

private:
    friend class SharedService<GameInfoManager, ServiceLife::Program>;
    GameInfoManager() = default;
    static std::unique_ptr<GameInfoManager> MakeInstance();

    /// The attached store; throws GameInfoManagerError when there is none.
    kd::PreferenceStore& store() const;

    std::shared_ptr<kd::PreferenceStore> _store;
};
