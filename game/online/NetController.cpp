/*
 * Signs the player in to the score backend, submits scores and fetches the leaderboard rows,
 * driven by three request messages and answered by response messages. A sign-in runs as a chain of
 * asynchronous answers that may retry, take over an older account, register, or move on to another
 * account name. A submitted score leads to two requests in turn, the player's own row and then the
 * top rows, which are sent out together as one Msg_RankInfo. When the server cannot be reached,
 * scores wait in the queue and the kept rows are shown with those scores counted in. The signed-in
 * and signing-in account names tie queued scores to the right account, so they must be set before
 * anything is queued or sent.
 */
#include "game/online/NetController.h"

#include "engine/scene/Scene.h"
#include "engine/services/AccountSecret.h"
#include "engine/services/BackendClient.h"
#include "engine/services/GameServices.h"
#include "engine/services/Platform.h"
#include "engine/services/ScoreQueue.h"
#include "engine/storage/PreferenceStore.h"
#include "game/online/CountryTable.h"
#include "game/online/LanguageHelper.h"
#include "game/run/DemoState.h"
#include "game/run/GameInfoManager.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// Older builds signed in with the account name followed by this suffix (a setting of the build). It is
// tried once, only to take such an account over with the install's own secret.
constexpr const char* LegacyPasswordSuffix = KD_PASSWORD_SUFFIX;

// A field that is absent or of another JSON type gives none instead of throwing, so one odd field
// leaves a gap in the row and the rest of it is still shown.
std::optional<std::string> TextField(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> IntegerField(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    // Only whole JSON numbers count: 7 gives 7, while 7.0 and the text "7" give none.
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> DecimalText(const std::optional<std::int64_t>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

// The text of an entry's score as the backend wrote it: a number in its decimal form, or a text as is.
std::optional<std::string> ScoreText(const nlohmann::json& record) {
    auto it = record.find(NetController::ScoreAttribute);
    if (it == record.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // dump() writes the number as JSON does, so 1200 becomes "1200" and a fraction keeps its
    // decimals.
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

// A whole number within the 32-bit range, or none.
std::optional<int> Int32Of(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    long long value = 0;
    // stoll throws on text without a leading number and on values beyond long long; both mean none
    // here.
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // stoll stops at the first character that is no digit, so the count of used characters must
    // cover the whole text: "12x" uses 2 of 3 and gives none. "2147483648" is read in full but is
    // one above the int range, so it gives none too.
    if (used != text.size() || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

// Registers for the sign-in results of the game services and builds the country table that
// ConvertContry needs before any row can be filled. As with the backend requests below, each
// callback asks the Ref again when it runs and does nothing if the controller is no longer there.
void NetController::AwakeImpl() {
    kd::Ref<NetController> self(this);
    Services().onLoginSucceeded([self] {
        if (NetController* me = self.get()) me->OnUserLoginSucceeded();
    });
    Services().onLoginFailed([self] {
        if (NetController* me = self.get()) me->OnUserLoginFailed();
    });
    _contry2To3 = kd::MakeContry2To3Table();
}

void NetController::AddMessageListener() {
    AddListener(MessageID::Request_Net_Login);
    AddListener(MessageID::Request_Net_SumitScore);
    AddListener(MessageID::Request_Login_For_Rank);
}

void NetController::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    // The base class sees the message even during the demo; only the requests below are held back.
    MessageListener::OnMessage(msgID, sender, data);
    // Nothing is signed in, submitted or asked on the player's behalf while the attract mode's demo plays.
    if (IsDemoPlaying(scene())) {
        scene().log().info(std::string("demo: ") + std::string(MessageIDName(msgID)) + " is not sent");
        return;
    }
    switch (msgID) {
    case MessageID::Request_Net_Login:
        OnRequestNetLogin();
        break;
    case MessageID::Request_Net_SumitScore:
        OnRequestSubmitScore(PayloadAs<int>(data));
        break;
    case MessageID::Request_Login_For_Rank:
        OnRequestLoginForRank();
        break;
    default:
        break;
    }
}

// This and the two accessors below look the system up on the scene at each call and throw if it is
// missing, so callers use the reference without a null check.
kd::GameServices& NetController::Services() const {
    auto* services = scene().system<kd::GameServices>();
    if (!services) throw std::logic_error("NetController needs the GameServices system on its scene");
    return *services;
}

kd::Platform& NetController::DevicePlatform() const {
    auto* platform = scene().system<kd::Platform>();
    if (!platform) throw std::logic_error("NetController needs the Platform system on its scene");
    return *platform;
}

kd::BackendClient& NetController::Backend() const {
    auto* client = scene().system<kd::BackendClient>();
    if (!client) throw std::logic_error("NetController needs the BackendClient system on its scene");
    return *client;
}

void NetController::OnRequestNetLogin() {
    // The flag is kept until the services report back, where OnUserLoginSucceeded reads it. A
    // plain sign-in is silent, so no Response_Login_For_Rank follows it.
    _resultSend = false;
    if (_loginSuccess) return;
    // Each initialise() from here uses up one try. Once the services are up or the tries are
    // spent, the backend sign-in is attempted directly, and it goes ahead only if a local user
    // name is known.
    if (Services().initialised() || _loginTryCount <= 0) {
        OnUserLoginSucceeded();
        return;
    }
    Services().initialise();
    --_loginTryCount;
}

// Unlike the plain request, this one asks for a response message, ignores the try count and signs
// in again even when already signed in.
void NetController::OnRequestLoginForRank() {
    _resultSend = true;
    if (Services().initialised()) {
        OnUserLoginSucceeded();
        return;
    }
    Services().initialise();
}

// Second stage of the sign-in: takes the local user name and the stored name variant, and starts
// the backend login. It runs both as the services' callback and directly from the request
// handlers. Without a user name nothing is started.
void NetController::OnUserLoginSucceeded() {
    scene().log().info("OnUserLoginSucceeded");
    const std::optional<std::string> user = Services().localUserName();
    if (!user) return;
    int variant = 0;
    try {
        // An unreadable variant counts as 0, the plain account name, and so does a negative one.
        variant = std::max(0, GameInfoManager::Instance->Store()->GetInt(AccountVariantKey, 0));
    } catch (const std::exception& e) {
        scene().log().warning(std::string("LoginBackend: the account name variant cannot be read: ") +
                              e.what());
    }
    LoginBackend(AccountName(*user, variant), *user, _resultSend);
}

// Variant 0 is the plain name with the suffix, and later variants are numbered from 2: variant 1
// appends "2", variant 2 appends "3". OnLoginAnswer compares against the variant 0 form, so both
// places must build it here.
std::string NetController::AccountName(const std::string& name, int variant) {
    std::string id = name + AccountSuffix;
    if (variant > 0) id += std::to_string(variant + 1);
    return id;
}

// None means that no secret could be loaded or stored. Callers then give the sign-in up, because
// an account registered with a secret that is not kept could not be entered again.
std::optional<std::string> NetController::Secret() {
    try {
        return kd::AccountSecret::LoadOrCreate(*GameInfoManager::Instance->Store());
    } catch (const std::exception& e) {
        scene().log().error(std::string("LoginBackend: no account secret can be kept: ") + e.what());
        return std::nullopt;
    }
}

void NetController::OnUserLoginFailed() {
    _loginSuccess = false;
}

std::optional<std::string> NetController::SystemRegion() const {
    const std::string& region = DevicePlatform().systemRegion();
    if (region.empty()) return std::nullopt;
    return region;
}

void NetController::LoginBackend(const std::string& id, const std::string& name, bool resultSend,
                                 int attempt) {
    scene().log().info("LoginBackend");
    // The player counts as signed out until SignedIn runs, so a score submitted meanwhile takes
    // the signed-out path.
    _loginSuccess = false;
    SignInWithSecret(id, name, resultSend, attempt, false);
}

// `nameTaken` says that registration has just reported this name as taken. It changes what an
// unrecognised login means in OnLoginAnswer: try another name instead of registering again.
void NetController::SignInWithSecret(const std::string& id, const std::string& name, bool resultSend,
                                     int attempt, bool nameTaken) {
    // Set before the request goes out, because a score submitted while the server cannot be
    // reached is queued under this account.
    _signingInAccount = id;
    const std::optional<std::string> secret = Secret();
    if (!secret) {
        LoginFailed(resultSend);
        return;
    }
    kd::Ref<NetController> self(this);
    Backend().authenticate(id, *secret, SystemRegion(),
                           [self, id, name, resultSend, attempt, nameTaken](const kd::BackendAnswer& answer) {
                               if (NetController* me = self.get())
                                   me->OnLoginAnswer(answer, id, name, resultSend, attempt, nameTaken);
                           });
}

void NetController::OnLoginAnswer(const kd::BackendAnswer& answer, const std::string& id,
                                  const std::string& name, bool resultSend, int attempt, bool nameTaken) {
    NoteReach(answer);
    if (!answer.hasErrors) {
        SignedIn(answer, resultSend);
        return;
    }
    // A timeout is retried with the same name. "UNRECOGNISED" leads on to another step, chosen by
    // what has been tried already. Any other error ends the sign-in.
    if (answer.error("error") == "timeout") {
        RetryLogin(id, name, resultSend, attempt);
    } else if (answer.error("DETAILS") == "UNRECOGNISED") {
        // Three cases: a name known to be taken moves to the next variant, the plain variant 0
        // name is first tried as an older build's account, and a numbered name goes straight to
        // registration, since the older password is tried for the plain name only.
        if (nameTaken)
            NextVariant(name, resultSend, attempt); // the name is registered, and not with our secret
        else if (id == AccountName(name, 0))
            LegacyLogin(id, name, resultSend, attempt);
        else
            Regist(id, name, resultSend, attempt);
    } else {
        LoginFailed(resultSend);
    }
}

void NetController::LegacyLogin(const std::string& id, const std::string& name, bool resultSend,
                                int attempt) {
    kd::Ref<NetController> self(this);
    Backend().authenticate(id, id + LegacyPasswordSuffix, SystemRegion(),
                           [self, id, name, resultSend, attempt](const kd::BackendAnswer& answer) {
                               if (NetController* me = self.get())
                                   me->OnLegacyAnswer(answer, id, name, resultSend, attempt);
                           });
}

// Only an unrecognised login leads to registration: it means that there is no older account to
// take over. A timeout goes back to the start of the login, with the install's own secret first.
void NetController::OnLegacyAnswer(const kd::BackendAnswer& answer, const std::string& id,
                                   const std::string& name, bool resultSend, int attempt) {
    NoteReach(answer);
    if (answer.hasErrors) {
        if (answer.error("error") == "timeout")
            RetryLogin(id, name, resultSend, attempt);
        else if (answer.error("DETAILS") == "UNRECOGNISED")
            Regist(id, name, resultSend, attempt);
        else
            LoginFailed(resultSend);
        return;
    }
    // An account of an older build: it gets this install's secret at once, so that its old password,
    // which anyone could work out, stops working.
    const std::optional<std::string> secret = Secret();
    if (!secret) {
        LoginFailed(resultSend);
        return;
    }
    scene().log().info("LoginBackend: taking the account over with this install's secret");
    kd::Ref<NetController> self(this);
    // The login answer is captured as well, because SignedIn reads the player id from it and not
    // from the answer to the password change. The sign-in counts only once the change has
    // succeeded.
    Backend().changePassword(*secret, [self, answer, resultSend](const kd::BackendAnswer& changed) {
        NetController* me = self.get();
        if (!me) return;
        if (changed.hasErrors) {
            me->scene().log().warning("LoginBackend: the account keeps its old password for now");
            me->LoginFailed(resultSend);
            return;
        }
        me->SignedIn(answer, resultSend);
    });
}

// Moves to the next account name after the current one proved to belong to someone else. The new
// number is stored before it is used, so the next run starts from this name and does not go
// through the taken ones again.
void NetController::NextVariant(const std::string& name, bool resultSend, int attempt) {
    int variant = 0;
    try {
        auto store = GameInfoManager::Instance->Store();
        variant = std::max(0, store->GetInt(AccountVariantKey, 0)) + 1;
        store->SetInt(AccountVariantKey, variant);
    } catch (const std::exception& e) {
        scene().log().error(std::string("LoginBackend: the account name variant cannot be kept: ") +
                            e.what());
        LoginFailed(resultSend);
        return;
    }
    scene().log().info("LoginBackend: the name belongs to another player; trying " +
                       AccountName(name, variant));
    // Goes through RetryLogin, so changing names uses up the same attempts as timeouts and also
    // waits before the next login.
    RetryLogin(AccountName(name, variant), name, resultSend, attempt);
}

void NetController::Regist(const std::string& id, const std::string& name, bool resultSend, int attempt) {
    scene().log().info("Regist");
    _signingInAccount = id;
    const std::optional<std::string> secret = Secret();
    if (!secret) {
        LoginFailed(resultSend);
        return;
    }
    kd::Ref<NetController> self(this);
    Backend().registration(id, *secret, name, SystemRegion(),
                           [self, id, name, resultSend, attempt](const kd::BackendAnswer& answer) {
                               if (NetController* me = self.get())
                                   me->OnRegistAnswer(answer, id, name, resultSend, attempt);
                           });
}

void NetController::OnRegistAnswer(const kd::BackendAnswer& answer, const std::string& id,
                                   const std::string& name, bool resultSend, int attempt) {
    NoteReach(answer);
    if (!answer.hasErrors) {
        SignedIn(answer, resultSend);
        return;
    }
    if (answer.error("USERNAME") == "TAKEN") {
        // Registered meanwhile by this install's other sign-in, or held by another install: one more
        // login with the secret tells which.
        SignInWithSecret(id, name, resultSend, attempt, true);
    } else {
        LoginFailed(resultSend);
    }
}

// The common end of each successful sign-in. The account and the flag must be set before
// SendQueued, which does nothing while signed out and picks only scores of the signed-in account.
void NetController::SignedIn(const kd::BackendAnswer& answer, bool resultSend) {
    _myBackendID = TextField(answer.data, "userId").value_or("");
    _loginSuccess = true;
    _signedInAccount = _signingInAccount;
    if (resultSend) SendMessage(MessageID::Response_Login_For_Rank, true);
    SendQueued();
}

void NetController::NoteReach(const kd::BackendAnswer& answer) {
    // Only a timeout with status 0 marks the network as down. Any other answer to a login or
    // registration, even a refusal, clears the mark, because the server was reached.
    _networkDown = answer.status == 0 && answer.error("error") == "timeout";
}

void NetController::LoginFailed(bool resultSend) {
    if (resultSend) SendMessage(MessageID::Response_Login_For_Rank, false);
}

// Starts the login again after a pause, or gives up once `attempt` has reached the limit. Attempts
// count from 1, since the pause is computed from attempt - 1.
void NetController::RetryLogin(const std::string& id, const std::string& name, bool resultSend, int attempt) {
    if (attempt >= MaxLoginAttempts) {
        scene().log().warning("LoginBackend: no sign-in after " + std::to_string(attempt) + " attempts");
        LoginFailed(resultSend);
        return;
    }
    // Real time: the game-over window signs in while the run stands still at time scale 0.
    const float pause = LoginRetryPause * static_cast<float>(1 << (attempt - 1));
    // The pause doubles each time: one LoginRetryPause after attempt 1, two after attempt 2, four
    // after attempt 3. The next login carries attempt + 1, which is what ends the chain.
    startRoutine(LoginAfterPause(id, name, resultSend, attempt + 1, pause));
}

// The texts are taken by value because the routine outlives its caller: it is suspended during the
// pause, and references to the caller's strings would be dangling by the time it resumes.
kd::Routine NetController::LoginAfterPause(std::string id, std::string name, bool resultSend, int attempt,
                                           float pause) {
    co_await kd::waitRealSeconds(pause);
    LoginBackend(id, name, resultSend, attempt);
}

// Records the score locally first, so the local best is up to date whatever happens to the
// request. Then there are three ways: signed out, signed in with a score queue, and signed in
// without one. Each of them sets out to answer with a Response_Net_SubmitScore, from the server,
// the kept copy or the local best.
void NetController::OnRequestSubmitScore(int score) {
    GameInfoManager::Instance->SetHightScore(score);
    if (!_loginSuccess) {
        // Signed out because the server could not be reached: the score waits for the next sign-in, and
        // the server's board is shown as it last answered.
        const bool unreachable = _networkDown && !_signingInAccount.empty();
        if (Backend().scoreQueue() && unreachable) QueueScore(MakeQueuedScore(_signingInAccount, score));
        if (unreachable && ShowKeptBoard()) return;
        // Last resort when no kept board can be shown: the player's own best alone, without top
        // rows.
        SendMyLocalInfo(GameInfoManager::Instance->GetHightScore());
        return;
    }
    if (Backend().scoreQueue()) {
        SubmitSignedIn(score);
        return;
    }
    // Without a queue the score is sent once, with no submission id, and a failure of any kind
    // shows the local row.
    kd::Ref<NetController> self(this);
    Backend().logEvent(SubmitEventKey, ScoreAttribute, std::to_string(score),
                       [self](const kd::BackendAnswer& answer) {
                           NetController* me = self.get();
                           if (!me) return;
                           if (answer.hasErrors) {
                               me->SendMyLocalInfo(GameInfoManager::Instance->GetHightScore());
                           } else {
                               me->RequestMyInfo(GameInfoManager::Instance->GetHightScore());
                           }
                       });
}

// Builds all that is needed to send the score now or much later. The event's general attributes
// are fetched at this moment and stored with the entry, and the score and submission id are
// written after them, so they win over equal keys.
kd::QueuedScore NetController::MakeQueuedScore(const std::string& account, int score) {
    kd::QueuedScore entry;
    entry.account = account;
    entry.score = score;
    entry.submission = kd::ScoreQueue::NewSubmissionId();
    entry.attributes = Backend().eventAttributes(SubmitEventKey);
    entry.attributes[ScoreAttribute] = std::to_string(score);
    // The same id is stored in the entry and sent along, so each resending of this entry carries
    // it, and SendQueued can remove exactly this entry by it.
    entry.attributes[SubmissionAttribute] = entry.submission;
    return entry;
}

void NetController::QueueScore(kd::QueuedScore entry) {
    scene().log().warning("score " + std::to_string(entry.score) +
                          " is kept to send when the server can be reached");
    Backend().scoreQueue()->push(std::move(entry));
}

// Sends a fresh score directly and queues it only if no answer comes. The entry is made before
// sending, so the queued copy has the same submission id as the first try.
void NetController::SubmitSignedIn(int score) {
    kd::QueuedScore entry = MakeQueuedScore(_signedInAccount, score);
    const auto attributes = entry.attributes;
    kd::Ref<NetController> self(this);
    Backend().logEventWith(SubmitEventKey, attributes, [self, entry](const kd::BackendAnswer& answer) {
        NetController* me = self.get();
        if (!me) return;
        if (!answer.hasErrors) {
            me->RequestMyInfo(GameInfoManager::Instance->GetHightScore());
            // The server has just answered, so this is a good moment to send scores left from
            // earlier.
            me->SendQueued();
            return;
        }
        // No answer: the server may have taken it all the same; the id makes a second sending harmless.
        const bool unreachable = answer.status == 0 && answer.error("error") == "timeout";
        if (unreachable && me->Backend().scoreQueue()) me->QueueScore(entry);
        if (unreachable && me->ShowKeptBoard()) return;
        // Reached when the server refused the score, or when it was out of reach and no kept board
        // exists. A refused score is not queued.
        me->SendMyLocalInfo(GameInfoManager::Instance->GetHightScore());
    });
}

// Sends waiting scores of the signed-in account one after another, each started by the answer to
// the one before. Scores of other accounts stay in the queue until their own account signs in.
void NetController::SendQueued() {
    kd::ScoreQueue* queue = Backend().scoreQueue();
    // `_sendingQueued` allows one request at a time. Without it, a sign-in and a successful
    // submission close together would both send the same first entry.
    if (!queue || _sendingQueued || !_loginSuccess) return;
    const auto& scores = queue->scores();
    const auto next = std::find_if(scores.begin(), scores.end(), [this](const kd::QueuedScore& queued) {
        return queued.account == _signedInAccount;
    });
    if (next == scores.end()) return;
    _sendingQueued = true;
    // A copy, since the queue may change before the answer arrives and the iterator would no
    // longer be valid.
    const kd::QueuedScore entry = *next;
    scene().log().info("sending queued score " + std::to_string(entry.score));
    kd::Ref<NetController> self(this);
    Backend().logEventWith(SubmitEventKey, entry.attributes, [self, entry](const kd::BackendAnswer& answer) {
        NetController* me = self.get();
        if (!me) return;
        // Cleared before any return below, so that a later sign-in or submission can start the
        // sending again.
        me->_sendingQueued = false;
        kd::ScoreQueue* stored = me->Backend().scoreQueue();
        if (!stored) return;
        // Kept for later: no answer, server trouble, or a session that a new sign-in will renew.
        if (answer.status == 0 || answer.status >= 500 || answer.status == 401) return;
        // What gets this far is settled and leaves the queue: a 400 is logged with its reasons and
        // dropped, and a success is removed, repeated or not. A 503 or 401 has already returned
        // above, with its entry still waiting.
        if (answer.hasErrors) {
            std::string reason;
            for (const auto& [field, value] : answer.errors)
                reason += (reason.empty() ? "" : ", ") + field + " " + value;
            me->scene().log().warning("queued score " + std::to_string(entry.score) +
                                      " refused by the server (" + reason + "); dropped");
        } else if (answer.data.value("repeated", false)) {
            me->scene().log().info("queued score " + std::to_string(entry.score) + " was taken before");
        }
        stored->remove(entry.submission);
        // The entry is gone from the queue by now, so this call finds the next one and the chain
        // ends when none is left.
        me->SendQueued();
    });
}

void NetController::RequestMyInfo(int myScore) {
    RequestRows(myScore, _myBackendID, kd::BoardSource::Server);
}

// First of two steps: fetches the player's own row, then passes the message being filled to
// RequestTopRows. `source` is handed on, so both steps ask the server or both ask the kept copy.
// An error here ends with the local row and no top rows.
void NetController::RequestRows(int myScore, const std::string& playerId, kd::BoardSource source) {
    scene().log().info("RequestMyInfo");
    kd::Ref<NetController> self(this);
    Backend().leaderboardEntries(
        {LeaderboardCode}, playerId,
        [self, myScore, playerId, source](const kd::BackendAnswer& answer) {
            NetController* me = self.get();
            if (!me) return;
            if (answer.hasErrors) {
                me->SendMyLocalInfo(myScore);
                return;
            }
            auto msg = std::make_shared<Msg_RankInfo>();
            msg->KeptCopy = answer.kept;
            const auto list = answer.data.find(LeaderboardCode);
            // The entries are listed under the leaderboard's code, and the first one is taken as
            // the player's own. If there is none, the row stays empty and the top rows are still
            // requested.
            if (list != answer.data.end() && list->is_array() && !list->empty() &&
                list->front().is_object()) {
                const nlohmann::json& first = list->front();
                RankInfo& my = msg->MyRankInfo;
                my.ID = TextField(first, "userId");
                my.Rank = DecimalText(IntegerField(first, "rank"));
                my.Contry = me->ConvertContry(TextField(first, "country"));
                my.Name = TextField(first, "userName");
                my.Score = DecimalText(IntegerField(first, ScoreAttribute));
                // The backend's best becomes the local best when it is higher.
                if (my.Score) {
                    if (const std::optional<int> best = Int32Of(*my.Score))
                        GameInfoManager::Instance->SetHightScore(*best);
                }
            }
            me->RequestTopRows(std::move(msg), playerId, source);
        },
        source);
}

void NetController::RequestLeaderboardInfos(std::shared_ptr<Msg_RankInfo> sndMsg) {
    RequestTopRows(std::move(sndMsg), _myBackendID, kd::BoardSource::Server);
}

// Second step: adds the top rows to the message and sends it. The shared pointer keeps the message
// alive between the two answers.
void NetController::RequestTopRows(std::shared_ptr<Msg_RankInfo> sndMsg, const std::string& playerId,
                                   kd::BoardSource source) {
    scene().log().info("RequestLeaderboardInfos");
    kd::Ref<NetController> self(this);
    Backend().leaderboardData(
        LeaderboardCode, TopCount,
        [self, sndMsg, playerId](const kd::BackendAnswer& answer) {
            NetController* me = self.get();
            if (!me) return;
            // An error only leaves the top list empty; the message still goes out with the
            // player's own row.
            if (!answer.hasErrors) {
                const auto list = answer.data.find("data");
                if (list != answer.data.end() && list->is_array()) {
                    for (const nlohmann::json& entry : *list) {
                        if (!entry.is_object()) continue;
                        RankInfo row;
                        row.ID = TextField(entry, "userId");
                        row.Rank = DecimalText(IntegerField(entry, "rank"));
                        row.Contry = me->ConvertContry(TextField(entry, "country"));
                        row.Name = TextField(entry, "userName");
                        row.Score = ScoreText(entry);
                        sndMsg->OtherRankList.push_back(std::move(row));
                    }
                }
                // Set but never cleared here: if either of the two answers was a kept one, the
                // whole message counts as a kept copy.
                if (answer.kept) sndMsg->KeptCopy = true;
            }
            // Must come after the top rows are in, because the queued score is given its place
            // among them.
            if (sndMsg->KeptCopy) me->CountQueuedScores(*sndMsg, playerId);
            me->SendMessage(MessageID::Response_Net_SubmitScore, std::shared_ptr<const Msg_RankInfo>(sndMsg));
        },
        source);
}

// Asks for the kept rows and returns true if it is known whose rows to ask for; the response then
// comes from that request. On false nothing was started, and the caller has to answer by itself.
bool NetController::ShowKeptBoard() {
    const std::string& account = _loginSuccess ? _signedInAccount : _signingInAccount;
    std::optional<std::string> player = Backend().keptPlayerId(account);
    // While signed in, the id from the server goes before the one kept for the account.
    if (_loginSuccess && !_myBackendID.empty()) player = _myBackendID;
    if (!player) return false;
    RequestRows(GameInfoManager::Instance->GetHightScore(), *player, kd::BoardSource::KeptCopy);
    return true;
}

// Updates kept rows as if the server had already taken the account's best waiting score. With kept
// rows of 90, 70 and 50 and a queued 70, the player's new row goes behind the equal 70 and becomes
// "3", and the 50 moves to "4".
void NetController::CountQueuedScores(Msg_RankInfo& rows, const std::string& playerId) {
    const kd::ScoreQueue* queue = Backend().scoreQueue();
    if (!queue) return;
    const std::string& account = _loginSuccess ? _signedInAccount : _signingInAccount;
    std::optional<int> queued;
    for (const kd::QueuedScore& score : queue->scores())
        if (score.account == account && (!queued || score.score > *queued)) queued = score.score;
    if (!queued) return;
    RankInfo& my = rows.MyRankInfo;
    const std::optional<int> kept = my.Score ? Int32Of(*my.Score) : std::nullopt;
    // A kept score that is equal or better already stands for the queued one, so the rows stay as
    // they are.
    if (kept && *kept >= *queued) return;
    // The entry the server will make of the best queued score.
    my.Score = std::to_string(*queued);
    // The id has to be filled in before the removal below, which finds the player's old row by it.
    // With no id on either side, rows of unknown players would match as well.
    if (!my.ID) my.ID = playerId;
    if (!my.Name) my.Name = Services().localUserName();
    if (!my.Contry) my.Contry = ConvertContry(SystemRegion());
    std::vector<RankInfo>& top = rows.OtherRankList;
    // Measured before the old row is taken out; afterwards a full list would look like a short
    // one.
    const bool wholeBoard = top.size() < static_cast<std::size_t>(TopCount); // fewer rows than asked for
    const auto mine =
        std::remove_if(top.begin(), top.end(), [&](const RankInfo& row) { return row.ID == my.ID; });
    const bool wasListed = mine != top.end();
    // The old row goes first, so the player is not listed twice and the old score does not affect
    // the new place.
    top.erase(mine, top.end());
    // Equal scores rank by who reached them first: the new score goes after them.
    const auto below = std::find_if(top.begin(), top.end(), [&](const RankInfo& row) {
        const std::optional<int> score = row.Score ? Int32Of(*row.Score) : std::nullopt;
        return score && *score < *queued;
    });
    // With no lower score in the list, the place is known only if the list is the whole board or
    // the player was already in it. If the player held the last of the top rows and improved
    // without passing anyone, the row returns to the end.
    if (below == top.end() && !wasListed && !wholeBoard) {
        my.Rank = "-"; // below the kept top rows: its place is known once the server has the score
        return;
    }
    // Kept as an index because the insertion below invalidates the iterator.
    const auto place = static_cast<std::size_t>(below - top.begin());
    top.insert(below, my);
    if (top.size() > static_cast<std::size_t>(TopCount)) top.resize(static_cast<std::size_t>(TopCount));
    // Every row behind the inserted one has moved down, so the ranks are written anew from the
    // position: index 0 becomes "1". The player's own row then takes its rank from the list, so
    // the two agree.
    for (std::size_t i = 0; i < top.size(); ++i)
        top[i].Rank = std::to_string(i + 1);
    my.Rank = top[place].Rank;
}

// The answer when neither server rows nor kept rows are to be had. The country comes from the
// system language here, not from the region, and the rank is "-" because no board is known.
void NetController::SendMyLocalInfo(int myScore) {
    auto msg = std::make_shared<Msg_RankInfo>();
    msg->MyRankInfo.Rank = "-";
    msg->MyRankInfo.Contry = ConvertContry(
        kd::LanguageHelper::Get2LetterISOCodeFromSystemLanguage(DevicePlatform().systemLanguage()));
    msg->MyRankInfo.Name = "MyScore";
    msg->MyRankInfo.Score = std::to_string(myScore);
    SendMessage(MessageID::Response_Net_SubmitScore, std::shared_ptr<const Msg_RankInfo>(std::move(msg)));
}

std::optional<std::string> NetController::ConvertContry(const std::optional<std::string>& contry) const {
    return kd::ConvertContry(_contry2To3, contry);
}
