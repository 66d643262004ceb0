#include "game/online/NetController.h"

#include "engine/scene/Scene.h"
#include "engine/services/BackendClient.h"
#include "engine/services/GameServices.h"
#include "engine/services/Platform.h"
#include "game/online/CountryTable.h"
#include "game/online/LanguageHelper.h"
#include "game/run/DemoState.h"
#include "game/run/GameInfoManager.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// The password suffix is a setting of the build, so no secret sits in the code.
constexpr const char* PasswordSuffix = KD_PASSWORD_SUFFIX;

std::optional<std::string> TextField(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> IntegerField(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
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
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

// A whole number within the 32-bit range, or none.
std::optional<int> Int32Of(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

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
    _resultSend = false;
    if (_loginSuccess) return;
    if (Services().initialised() || _loginTryCount <= 0) {
        OnUserLoginSucceeded();
        return;
    }
    Services().initialise();
    --_loginTryCount;
}

void NetController::OnRequestLoginForRank() {
    _resultSend = true;
    if (Services().initialised()) {
        OnUserLoginSucceeded();
        return;
    }
    Services().initialise();
}

void NetController::OnUserLoginSucceeded() {
    scene().log().info("OnUserLoginSucceeded");
    const std::optional<std::string> user = Services().localUserName();
    if (!user) return;
    LoginBackend(*user + AccountSuffix, *user, _resultSend);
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
    _loginSuccess = false;
    kd::Ref<NetController> self(this);
    Backend().authenticate(id, id + PasswordSuffix, SystemRegion(),
                           [self, id, name, resultSend, attempt](const kd::BackendAnswer& answer) {
                               if (NetController* me = self.get())
                                   me->OnLoginAnswer(answer, id, name, resultSend, attempt);
                           });
}

void NetController::OnLoginAnswer(const kd::BackendAnswer& answer, const std::string& id,
                                  const std::string& name, bool resultSend, int attempt) {
    if (!answer.hasErrors) {
        SignedIn(answer, resultSend);
        return;
    }
    if (answer.error("error") == "timeout") {
        RetryLogin(id, name, resultSend, attempt);
    } else if (answer.error("DETAILS") == "UNRECOGNISED") {
        Regist(id, name, resultSend, attempt);
    } else {
        LoginFailed(resultSend);
    }
}

void NetController::Regist(const std::string& id, const std::string& name, bool resultSend, int attempt) {
    scene().log().info("Regist");
    kd::Ref<NetController> self(this);
    Backend().registration(id, id + PasswordSuffix, name, SystemRegion(),
                           [self, id, name, resultSend, attempt](const kd::BackendAnswer& answer) {
                               if (NetController* me = self.get())
                                   me->OnRegistAnswer(answer, id, name, resultSend, attempt);
                           });
}

void NetController::OnRegistAnswer(const kd::BackendAnswer& answer, const std::string& id,
                                   const std::string& name, bool resultSend, int attempt) {
    if (!answer.hasErrors) {
        SignedIn(answer, resultSend);
        return;
    }
    if (answer.error("USERNAME") == "TAKEN") {
        RetryLogin(id, name, resultSend, attempt);
    } else {
        LoginFailed(resultSend);
    }
}

void NetController::SignedIn(const kd::BackendAnswer& answer, bool resultSend) {
    _myBackendID = TextField(answer.data, "userId").value_or("");
    _loginSuccess = true;
    if (resultSend) SendMessage(MessageID::Response_Login_For_Rank, true);
}

void NetController::LoginFailed(bool resultSend) {
    if (resultSend) SendMessage(MessageID::Response_Login_For_Rank, false);
}

void NetController::RetryLogin(const std::string& id, const std::string& name, bool resultSend, int attempt) {
    if (attempt >= MaxLoginAttempts) {
        scene().log().warning("LoginBackend: no sign-in after " + std::to_string(attempt) + " attempts");
        LoginFailed(resultSend);
        return;
    }
    // Real time: the game-over window signs in while the run stands still at time scale 0.
    const float pause = LoginRetryPause * static_cast<float>(1 << (attempt - 1));
    startRoutine(LoginAfterPause(id, name, resultSend, attempt + 1, pause));
}

kd::Routine NetController::LoginAfterPause(std::string id, std::string name, bool resultSend, int attempt,
                                           float pause) {
    co_await kd::waitRealSeconds(pause);
    LoginBackend(id, name, resultSend, attempt);
}

void NetController::OnRequestSubmitScore(int score) {
    GameInfoManager::Instance->SetHightScore(score);
    if (!_loginSuccess) {
        SendMyLocalInfo(GameInfoManager::Instance->GetHightScore());
        return;
    }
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

void NetController::RequestMyInfo(int myScore) {
    scene().log().info("RequestMyInfo");
    kd::Ref<NetController> self(this);
    Backend().leaderboardEntries({LeaderboardCode}, _myBackendID,
                                 [self, myScore](const kd::BackendAnswer& answer) {
                                     NetController* me = self.get();
                                     if (!me) return;
                                     if (answer.hasErrors) {
                                         me->SendMyLocalInfo(myScore);
                                         return;
                                     }
                                     auto msg = std::make_shared<Msg_RankInfo>();
                                     const auto list = answer.data.find(LeaderboardCode);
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
                                     me->RequestLeaderboardInfos(std::move(msg));
                                 });
}

void NetController::RequestLeaderboardInfos(std::shared_ptr<Msg_RankInfo> sndMsg) {
    scene().log().info("RequestLeaderboardInfos");
    kd::Ref<NetController> self(this);
    Backend().leaderboardData(LeaderboardCode, TopCount, [self, sndMsg](const kd::BackendAnswer& answer) {
        NetController* me = self.get();
        if (!me) return;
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
        }
        me->SendMessage(MessageID::Response_Net_SubmitScore, std::shared_ptr<const Msg_RankInfo>(sndMsg));
    });
}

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
