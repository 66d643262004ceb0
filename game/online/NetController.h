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
enum class BoardSource;
class BackendClient;
struct QueuedScore;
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
    /// Attribute naming one submission, so that a score sent again is taken once by the server.
    static constexpr const char* SubmissionAttribute = "SUBMISSION";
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

    /// Remembers whether the backend was reached: a failure to reach it keeps later scores for later.
    void NoteReach(const kd::BackendAnswer& answer);
    /// Submits a score while signed in; with a score queue, under a fresh submission id, queued when the
    /// server cannot be reached.
    void SubmitSignedIn(int score);
    /// Keeps a score that the server could not be reached for in the score queue.
    void QueueScore(kd::QueuedScore entry);
    /// A score of this session for the queue: the account, the score, its id and attributes.
    kd::QueuedScore MakeQueuedScore(const std::string& account, int score);
    /// Sends the signed-in account's queued scores, oldest first, one at a time; each leaves the queue
    /// once the server answered it.
    void SendQueued();
    /// The own entry of `playerId`, then the top rows, from `source`; answers Response_Net_SubmitScore.
    void RequestRows(int myScore, const std::string& playerId, kd::BoardSource source);
    void RequestTopRows(std::shared_ptr<Msg_RankInfo> sndMsg, const std::string& playerId,
                        kd::BoardSource source);
    /// The server cannot be reached: answers the score request with its board as last kept, when the copy
    /// knows the account's player id; false (nothing sent) otherwise.
    bool ShowKeptBoard();
    /// Puts the best score of the account that waits in the queue into kept rows, as the server will
    /// rank it once it has it: the own row and, when it places there, the top rows.
    void CountQueuedScores(Msg_RankInfo& rows, const std::string& playerId);

    kd::GameServices& Services() const;
    kd::Platform& DevicePlatform() const;
    kd::BackendClient& Backend() const;

    int _loginTryCount = 2;
    bool _loginSuccess = false;
    std::string _myBackendID;
    bool _resultSend = false;
    bool _networkDown = false;     // the last sign-in request could not reach the backend
    std::string _signingInAccount; // the account name of the last backend login started
    std::string _signedInAccount;  // the account name of the last successful sign-in
    bool _sendingQueued = false;   // a queued score is on its way
    std::map<std::string, std::string> _contry2To3;
};
