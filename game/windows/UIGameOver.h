// The game-over window, which is also the leaderboard view opened from the menu: titles, the player's own
// row, the top rows and the restart, menu, share, rate and login buttons.
#pragma once

#include "engine/scene/GameObject.h"
#include "engine/services/Platform.h"
#include "engine/ui/Image.h"
#include "game/core/MessageListener.h"
#include "game/windows/UIGameOverSharePanel.h"
#include "game/windows/UIRank.h"

#include <filesystem>
#include <string>
#include <vector>

/// Hands the run's score to the backend client and fills its rows from the answer; runs on real time, since
/// the game is frozen while it is shown after a run.
class UIGameOver : public MessageListener {
public:
    /// Root of the window; on while the window is shown.
    kd::GameObject* Window = nullptr;
    /// Dimming background.
    kd::Image* Back = nullptr;
    /// The buttons and icons; they pop in once the ranks have arrived.
    std::vector<kd::Transform*> IconList;
    /// Title of the end-of-run form.
    kd::Image* Title1 = nullptr;
    /// Title of the from-menu (leaderboard) form.
    kd::Image* Title2 = nullptr;
    /// Rows for the leaderboard's top entries (at least five).
    std::vector<UIRank*> OtherRankList;
    /// The player's own row.
    UIRank* MyRank = nullptr;
    /// The login button, shown when the backend returned no top rows.
    kd::GameObject* LoginButton = nullptr;
    /// The caption that says the rows are the server's board as it last answered (it cannot be reached);
    /// optional.
    kd::GameObject* KeptCaption = nullptr;
    /// The share panel used by the share button.
    SharePanel* Share = nullptr;

    /// The share text.
    static constexpr const char* ShareText = "KestrinDASH!!";

    /// Restart button: starts a new run (a second press before the window opens again is ignored).
    void OnClickGameStart();
    /// Menu button: closes the window towards the menu.
    void OnClickMenu();
    /// Share button: stops the rows' blinking and shares a screenshot.
    void OnClickShare();
    /// Rate button: opens the store page of the running platform.
    void OnClickRate();
    /// Login button: asks the backend client for a login (once until its answer arrives).
    void OnClickLogin();
    /// The share panel's screenshot-taken handler: shares the picture with the custom text.
    void OnScreenshotTaken(const std::filesystem::path& image);

    /// The store page the rate button opens on `platform`, or empty where none opens.
    static std::string RateUrl(kd::RuntimePlatform platform, const std::string& applicationIdentifier);

    /// The score last received with Event_Result_Score.
    int ResultScore() const { return _resultScore; }
    /// True when the window was opened at the end of a run.
    bool PlayGameOver() const { return _playGameOver; }

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    void Open(bool play);
    void Close();
    void FillRanks(const Msg_RankInfo& info);
    void LoginAnswered(bool success);
    kd::Routine ShareRoutine();
    /// Checks that the scene gave every reference.
    void start() override;

    bool _click = false;
    int _resultScore = 0;
    bool _playGameOver = true;
    bool _loginReady = false;
};
