// NetController: signs the player in through the game services and the game backend, submits scores and
// answers every score request with the player's own leaderboard row and the top five (or a local row).
#pragma once

#include "engine/routines/Routine.h"
#include "game/core/MessageListener.h"
#include "game/online/Msg_RankInfo.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kd {
class BackendClient;
class GameServices;
class Platform;
struct BackendAnswer;
} // namespace kd

/// The one scene component that talks to the game backend. Needs the GameServices, Platform and
/// BackendClient systems on its scene.
class NetController : public MessageListener {
public:
    /// Letters added to the game-services user name to make the account name.
    static constexpr const char* AccountSuffix = "and";
    /// Stored setting: which variant of the account name this install registered (absent: the plain name;
    /// n: the name followed by n + 1), after the plain name turned out to belong to another install.
    static constexpr const char* AccountVariantKey = "AccountVariant";
    /// Leaderboard short code, event key and attribute of the score.
    static constexpr const char* LeaderboardCode = "HIGH_SCORE";
    static constexpr const char* SubmitEventKey = "SUBMIT_SCORE";
    static constexpr const char* ScoreAttribute = "SCORE";
    /// Rows asked for in the top list.
    static constexpr int TopCount = 5;
    /// Backend logins one sign-in may make (a timeout, or a taken name after "UNRECOGNISED", starts the
    /// next) before it ends as a failure.
    static constexpr int MaxLoginAttempts = 3;
    /// Real-time pause before the second login attempt; it doubles for each later one.
    static constexpr float LoginRetryPause = 1.0f;

    /// The game services' sign-in succeeded (or a sign-in is asked for): logs the local user into the
    /// backend; does nothing without a local user.
    void OnUserLoginSucceeded();
    /// The game services' sign-in failed: the backend login counts as lost.
    void OnUserLoginFailed();
    /// Signs in account `id` (display name `name`) with the install's secret; `attempt` counts the logins
    /// of this sign-in, from 1. With `resultSend` the outcome is announced with Response_Login_For_Rank.
    /// An unknown secret tries, for the plain account name, the password of older builds once: an
    /// account made by them is taken over and gets the install's secret at once. Otherwise the account
    /// is registered; a name that another install holds moves this install to the next name variant.
    void LoginBackend(const std::string& id, const std::string& name, bool resultSend, int attempt = 1);
    /// Registers account `id` with display name `name` after a login found no such account.
    void Regist(const std::string& id, const std::string& name, bool resultSend, int attempt = 1);
    /// The account name of display name `name` in name variant `variant` (0: "<name>and").
    static std::string AccountName(const std::string& name, int variant);
    /// Asks for the player's own entry (its score may raise the local best), then the top five.
    void RequestMyInfo(int myScore);
    /// Adds the top five to `sndMsg` and sends it with Response_Net_SubmitScore (also on errors).
    void RequestLeaderboardInfos(std::shared_ptr<Msg_RankInfo> sndMsg);
    /// Sends Response_Net_SubmitScore with only the local row: rank "-", "MyScore", `myScore`.
    void SendMyLocalInfo(int myScore);
    /// The three-letter code for a two-letter country code the table knows; anything else unchanged.
    std::optional<std::string> ConvertContry(const std::optional<std::string>& contry) const;

    /// Whether the backend login has succeeded (for tests and probes).
    bool LoginSucceeded() const { return _loginSuccess; }
    /// The backend user id of the signed-in player, empty before.
    const std::string& MyBackendID() const { return _myBackendID; }

protected:
    void AwakeImpl() override;
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    void OnRequestNetLogin();
    void OnRequestLoginForRank();
    void OnRequestSubmitScore(int score);
    void OnLoginAnswer(const kd::BackendAnswer& answer, const std::string& id, const std::string& name,
                       bool resultSend, int attempt, bool nameTaken);
    void SignInWithSecret(const std::string& id, const std::string& name, bool resultSend, int attempt,
                          bool nameTaken);
    void LegacyLogin(const std::string& id, const std::string& name, bool resultSend, int attempt);
    void OnLegacyAnswer(const kd::BackendAnswer& answer, const std::string& id, const std::string& name,
                        bool resultSend, int attempt);
    /// The plain name belongs to another install: this one moves on to its next name variant.
    void NextVariant(const std::string& name, bool resultSend, int attempt);
    /// The install's backend password, or none (logged) when it cannot be made or kept.
    std::optional<std::string> Secret();
    void OnRegistAnswer(const kd::BackendAnswer& answer, const std::string& id, const std::string& name,
                        bool resultSend, int attempt);
    void SignedIn(const kd::BackendAnswer& answer, bool resultSend);
    /// Starts login `attempt + 1` after its pause, or ends the sign-in as failed after the last one.
    void RetryLogin(const std::string& id, const std::string& name, bool resultSend, int attempt);
    kd::Routine LoginAfterPause(std::string id, std::string name, bool resultSend, int attempt, float pause);
    void LoginFailed(bool resultSend);
    std::optional<std::string> SystemRegion() const;

    kd::GameServices& Services() const;
    kd::Platform& DevicePlatform() const;
    kd::BackendClient& Backend() const;

    int _loginTryCount = 2;
    bool _loginSuccess = false;
    std::string _myBackendID;
    bool _resultSend = false;
    std::map<std::string, std::string> _contry2To3;
};
