/*
 * Shows the result of a run, or the leaderboard from the menu, in two stages. Opening the window
 * only resets it and pops in a title; the rows, buttons and icons appear when the backend's answer
 * reaches FillRanks. The score arrives in its own message, is stored and sent on at once, and is
 * sent again after a successful login. Closing shrinks everything and, unless a restart has set
 * _click, leads back to the menu. Sharing goes through SharePanel, which reports back when the
 * picture is saved.
 */
#include "game/windows/UIGameOver.h"

#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/windows/WindowPattern.h"

#include <stdexcept>

namespace {
constexpr int ShareSubscriberId = 1;
constexpr const char* AppStoreHost = "itunes.apple.com";

// Throws instead of returning null, so callers can use the result without a check.
kd::Platform& platformOf(const kd::Scene& scene) {
    kd::Platform* platform = scene.system<kd::Platform>();
    if (!platform) throw std::logic_error("UIGameOver needs the platform services in the scene");
    return *platform;
}
} // namespace

void UIGameOver::AddMessageListener() {
    AddListener(MessageID::Show_GameOverWindow);
    AddListener(MessageID::Hide_GameOverWindow);
    AddListener(MessageID::Event_Result_Score);
    AddListener(MessageID::Response_Net_SubmitScore);
    AddListener(MessageID::Event_ShareReady);
    AddListener(MessageID::Response_Login_For_Rank);
}

void UIGameOver::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_GameOverWindow:
        Open(PayloadAs<bool>(data));
        break;
    case MessageID::Hide_GameOverWindow:
        Close();
        break;
    case MessageID::Event_Result_Score:
        // The score is stored as well as sent, because LoginAnswered submits it again once the
        // player has logged in.
        _resultScore = PayloadAs<int>(data);
        SendMessage(MessageID::Request_Net_SumitScore, _resultScore);
        break;
    case MessageID::Response_Net_SubmitScore: {
        // The payload holds a shared pointer, which may be empty even when its type is right,
        // hence the separate check before it is dereferenced.
        const auto& info = PayloadAs<std::shared_ptr<const Msg_RankInfo>>(data);
        if (!info) throw std::invalid_argument("Response_Net_SubmitScore carries no rank info");
        FillRanks(*info);
        break;
    }
    case MessageID::Event_ShareReady:
        // OnClickShare sends this ahead of the capture, so that no row is caught in the middle of
        // a blink.
        for (UIRank* row : OtherRankList)
            row->StopBlink();
        MyRank->StopBlink();
        break;
    case MessageID::Response_Login_For_Rank:
        LoginAnswered(PayloadAs<bool>(data));
        break;
    default:
        break;
    }
}

void UIGameOver::start() {
    // KeptCaption is absent from this list because it is optional; each use of it tests for null
    // instead.
    RequireReferences(*this, {{"Window", Window},
                              {"Back", Back},
                              {"Title1", Title1},
                              {"Title2", Title2},
                              {"MyRank", MyRank},
                              {"LoginButton", LoginButton},
                              {"OtherRankList", OtherRankList, 5},
                              {"Share", Share}});
}

void UIGameOver::Open(bool play) {
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    LoginButton->setActive(false);
    if (KeptCaption) KeptCaption->setActive(false);
    _loginReady = false;
    _playGameOver = play;
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::GameOver);
    _click = false;
    WindowPattern::ShowWindow(*Window);
    for (kd::Image* title : {Title1, Title2}) {
        // Tweens left from an earlier close would go on writing the scale, so they are killed
        // before it is set to zero. Both titles are zeroed but only the one for this form pops in.
        tweens.killAll(title->transform());
        title->transform().setLocalScale({0.0f, 0.0f, 1.0f});
    }
    WindowPattern::PopIcon(scene(), (play ? Title1 : Title2)->transform(), true, 0.1f);
    MyRank->Reset();
    for (UIRank* row : OtherRankList)
        row->Reset();
    // The icons stay at zero scale until FillRanks pops them in.
    for (kd::Transform* icon : IconList) {
        tweens.killAll(*icon);
        icon->setLocalScale({0.0f, 0.0f, 1.0f});
    }
    WindowPattern::Fade(scene(), *Back, 0.8f, 0.3f, true);
}

// The delay d grows step by step so that the parts appear one after another. With five entries the
// rows show at 0.4, 0.55, 0.7, 0.85 and 1.0 seconds, the caption at 1.15, the player's row at
// 1.45, the blinking starts at 1.65 and the icons follow from 1.95. With no entries d stays at
// 0.4, which puts the player's row at 0.7 and the icons at 1.2.
void UIGameOver::FillRanks(const Msg_RankInfo& info) {
    kd::Random& random = scene().random();
    const RankInfo& my = info.MyRankInfo;
    MyRank->Set(my.Rank, my.Contry, my.Name, my.Score);
    float d = 0.4f;
    UIRank* myTopRow = nullptr;
    if (info.OtherRankList.empty()) {
        LoginButton->setActive(true);
        WindowPattern::PopIcon(scene(), LoginButton->transform(), true,
                               0.4f + random.range(WindowPattern::IconDelayMin, WindowPattern::IconDelayMax));
    } else {
        // The window has rows for five entries; the backend is asked for five, so more are not shown.
        const std::size_t shown = std::min(info.OtherRankList.size(), OtherRankList.size());
        for (std::size_t i = 0; i < shown; ++i) {
            const RankInfo& entry = info.OtherRankList[i];
            UIRank* row = OtherRankList[i];
            row->Set(entry.Rank, entry.Contry, entry.Name, entry.Score);
            row->Show(d);
            // The player's own ID is tested first, so a player without one is never matched to an
            // entry that also lacks one. A matching top row later blinks together with the
            // player's own row.
            if (my.ID && entry.ID == my.ID) myTopRow = row;
            d += 0.15f;
        }
    }
    if (KeptCaption) {
        KeptCaption->setActive(info.KeptCopy);
        if (info.KeptCopy) WindowPattern::PopIcon(scene(), KeptCaption->transform(), true, d);
    }
    d += 0.3f;
    MyRank->Show(d);
    d += 0.2f;
    MyRank->Blink(d);
    if (myTopRow) myTopRow->Blink(d);
    WindowPattern::PopIcons(scene(), IconList, true, d + 0.3f);
}

// The pending flag is cleared on either outcome, so the button can be used again after a failure.
// On success the score is resubmitted, and the new answer refills the rows through FillRanks.
void UIGameOver::LoginAnswered(bool success) {
    _loginReady = false;
    if (!success) {
        platformOf(scene()).showAlert("Failed", "Login failed.", {"OK"});
        return;
    }
    SendMessage(MessageID::Request_Net_SumitScore, _resultScore);
}

void UIGameOver::Close() {
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    // The game is frozen behind the window after a run, so normal time has to be restored on the
    // way out.
    scene().clock().setTimeScale(1.0f);
    if (!_click) {
        SendMessage(MessageID::Event_GameReset);
        SendMessage(MessageID::Show_MenuWindow);
        // Only a window opened after a run reports this event; leaving the leaderboard view opened
        // from the menu does not.
        if (_playGameOver)
            GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                                 GameAnalytics::Parameter::Play_Over_Menu, "");
    }
    WindowPattern::FadeOutAndClose(scene(), *Back, *Window, 0.3f, true);
    for (kd::Image* title : {Title1, Title2}) {
        tweens.killAll(title->transform());
        tweens.scale(title->transform(), 0.0f, WindowPattern::IconSeconds).setUnscaled(true);
    }
    for (UIRank* row : OtherRankList)
        row->Hide();
    MyRank->Hide();
    if (KeptCaption) {
        tweens.killAll(KeptCaption->transform());
        tweens.scale(KeptCaption->transform(), 0.0f, WindowPattern::IconSeconds).setUnscaled(true);
    }
    WindowPattern::ShrinkIcons(scene(), IconList, true);
}

void UIGameOver::OnClickGameStart() {
    if (_click) return;
    scene().clock().setTimeScale(1.0f);
    SendMessage(MessageID::Hide_GameOverWindow);
    SendMessage(MessageID::Event_GameReset);
    SendMessage(MessageID::Call_GameStart);
    _click = true;
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                         GameAnalytics::Parameter::Play_Over_GameStart, "");
}

void UIGameOver::OnClickMenu() {
    SendMessage(MessageID::Hide_GameOverWindow);
}

void UIGameOver::OnClickShare() {
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play, GameAnalytics::Parameter::Play_Over_Share,
                                         "");
    SendMessage(MessageID::Event_ShareReady);
    startRoutine(ShareRoutine());
}

kd::Routine UIGameOver::ShareRoutine() {
    // A short pause between the end of the blinking and the capture. It counts real seconds
    // because a wait on game time would not end while the game is frozen.
    co_await kd::waitRealSeconds(0.1);
    Share->SetUseCustomShareText(true);
    Share->SetCustomShareText(ShareText);
    Share->TakeScreenshot();
    // The handler can run after this window is gone, so it holds a Ref and tests it instead of
    // capturing a bare this.
    kd::Ref<UIGameOver> self(this);
    // Removing the old subscription first keeps a single one under this id; without it a second
    // share would call the handler twice. Subscribing after TakeScreenshot is early enough,
    // because the capture waits for the next frame before it notifies.
    Share->RemoveScreenshotTaken(ShareSubscriberId);
    Share->AddScreenshotTaken(ShareSubscriberId, [self](const std::filesystem::path& image) {
        if (UIGameOver* window = self.get()) window->OnScreenshotTaken(image);
    });
}

void UIGameOver::OnScreenshotTaken(const std::filesystem::path& image) {
    Share->ShareScreenshot(image);
}

// Platforms other than iOS and Android yield an empty string, which OnClickRate takes as a sign to
// open nothing.
std::string UIGameOver::RateUrl(kd::RuntimePlatform platform, const std::string& applicationIdentifier) {
    switch (platform) {
    case kd::RuntimePlatform::IPhonePlayer:
        // Starting from a std::string makes the whole chain string concatenation; the literals
        // alone could not be added.
        return std::string("itms-apps://") + AppStoreHost + "/app/id" + KD_IOS_APP_ID +
               "?action=write-review";
    case kd::RuntimePlatform::Android:
        return "market://details?id=" + applicationIdentifier;
    default:
        return {};
    }
}

void UIGameOver::OnClickRate() {
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play, GameAnalytics::Parameter::Play_Over_Rate,
                                         "");
    kd::Platform& platform = platformOf(scene());
    const std::string url = RateUrl(platform.platform(), platform.applicationIdentifier());
    if (!url.empty()) platform.openUrl(url);
}

void UIGameOver::OnClickLogin() {
    // While _loginReady is true a request is pending; the answer or a reopened window clears it.
    if (_loginReady) return;
    _loginReady = true;
    SendMessage(MessageID::Request_Login_For_Rank);
}
