/*
 * Keeps the score of the run and counts the text up to it. Messages add points to _resultScore at
 * once, and UpdateText starts a tween that moves _score, the number on screen, to the new sum.
 * Each step of that tween also lets UpdateColor change the font size and material. The same text
 * and tween serve the player's own leaderboard score when the game over window was shown with
 * false.
 */
#include "game/hud/UIGameScore.h"

#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/RequireReferences.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {
constexpr float PulseScale = 1.3f;
constexpr float PulseSeconds = 0.1f;
constexpr float CountSeconds = 0.2f;
constexpr float ResetFontSize = 60.0f;
constexpr float MaxFontSize = 80.0f;
// Points between two changes of look, and also the first threshold after a reset.
constexpr int LookStep = 2000;
} // namespace

void UIGameScore::AddMessageListener() {
    AddListener(MessageID::Event_Item_Jewel);
    AddListener(MessageID::Event_Item_Fuel);
    AddListener(MessageID::Event_Item_FullFuel);
    AddListener(MessageID::Event_Destroy_Police);
    AddListener(MessageID::Event_Collision_NormalCar);
    AddListener(MessageID::Event_Update_Distance);
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Event_GameOver);
    AddListener(MessageID::Show_GameOverWindow);
    AddListener(MessageID::Hide_GameOverWindow);
    AddListener(MessageID::Show_GamePuaseWindow);
    AddListener(MessageID::Show_GameConitnueWindow);
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Response_Net_SubmitScore);
}

void UIGameScore::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Event_Item_Jewel:
        Add(BlueJewel);
        break;
    case MessageID::Event_Item_Fuel:
        Add(RedJewel);
        break;
    case MessageID::Event_Item_FullFuel:
        Add(YellowJewel);
        break;
    case MessageID::Event_Destroy_Police:
        Add(CrashPolice);
        break;
    case MessageID::Event_Collision_NormalCar:
        Add(CrashNormalCar);
        break;
    case MessageID::Event_Update_Distance:
        DistanceBonus(PayloadAs<float>(data));
        break;
    case MessageID::Call_GameStart:
    case MessageID::Event_GameReset:
    case MessageID::Hide_GameOverWindow:
        ResetText();
        break;
    case MessageID::Show_GameOverWindow:
        // Remembered beyond this message, because the reply to the score submission is shown only
        // when this is false.
        _playGameOver = PayloadAs<bool>(data);
        if (_playGameOver) {
            SendMessage(MessageID::Event_Result_Score, _score.get());
        } else {
            // Left blank here; the reply to the score submission fills it through
            // ShowOwnLeaderboardScore.
            ScoreText->setText("");
        }
        break;
    case MessageID::Show_GamePuaseWindow:
    case MessageID::Show_GameConitnueWindow:
        // Listeners get a separate object made from the score at this moment, so further counting
        // does not change what they hold.
        SendMessage(MessageID::Event_Update_Score, std::make_shared<const kd::ProtectedInt>(_score));
        break;
    case MessageID::Response_Net_SubmitScore:
        if (!_playGameOver) {
            const auto& info = PayloadAs<std::shared_ptr<const Msg_RankInfo>>(data);
            if (info) ShowOwnLeaderboardScore(*info);
        }
        break;
    default:
        break;
    }
}

void UIGameScore::start() {
    // Two materials are the least that works: ResetText uses entry 0 and UpdateColor wraps round
    // to entry 1.
    RequireReferences(*this, {{"ScoreText", ScoreText}, {"ScoreMaterialList", ScoreMaterialList, 2}});
}

void UIGameScore::Add(int value) {
    // The sum grows at once and does not wait for the count on screen, so points that arrive
    // during a running count are not lost.
    _resultScore += value;
    UpdateText(_resultScore);
}

void UIGameScore::DistanceBonus(float metres) {
    // Pays once per 100 metres. After a reset _distance is 1, so 99.9 m (mark 0) pays nothing and
    // 130.7 m (mark 1) pays; _distance then becomes 2, and nothing more is paid until a mark of 2,
    // from 200 m on. The match is exact, so the rule relies on an update inside each hundred.
    const int mark = static_cast<int>(std::floor(metres)) / 100;
    if (mark != _distance) return;
    _resultScore += Check100m;
    SendMessage(MessageID::Event_Get_DIstanceScore, Check100m);
    UpdateText(_resultScore);
    _distance += 1;
}

void UIGameScore::UpdateText(int value) {
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    kd::Transform& own = transform();
    // Points can arrive in the middle of a pulse, so the old pulse is stopped and the scale set
    // back to 1 before a new one begins.
    tweens.killAll(own);
    own.setLocalScale({1.0f, 1.0f, 1.0f});
    tweens.scale(own, PulseScale, PulseSeconds).setUnscaled(true);
    // The delay equals the length of the growth, so shrinking begins at 0.1 s, just as the growth
    // ends.
    tweens.scale(own, 1.0f, PulseSeconds).setDelay(PulseSeconds).setUnscaled(true);

    // The earlier count is completed and ended before the next begins, since both would write
    // _score and the text.
    if (_textUpdateTween) {
        _textUpdateTween.complete();
        _textUpdateTween.kill();
    }
    // The callbacks test this reference before they use it, so a tween that outlasts the component
    // writes nothing.
    kd::Ref<UIGameScore> self(this);
    _textUpdateTween = tweens
                           .value<int>(
                               *this, [self] { return self ? self->_score.get() : 0; },
                               [self](int x) {
                                   if (!self) return;
                                   self->_score = x;
                                   self->ScoreText->setText(std::to_string(x));
                                   self->UpdateColor(x);
                               },
                               value, CountSeconds)
                           .setEase(kd::Ease::Linear)
                           .setUnscaled(true)
                           .onComplete([self] {
                               if (self) self->_textUpdateTween.reset();
                           });
}

void UIGameScore::UpdateColor(int shown) {
    // A shown score of exactly 2000 changes nothing; 2001 takes the first step and moves the
    // threshold to 4000. One call takes at most one step, so a larger jump is caught up over the
    // following calls.
    if (shown <= _checkScore) return;
    _checkScore += LookStep;
    // From the reset size of 60 the font reaches 80 after five steps and then stays there.
    if (ScoreText->fontSize() < MaxFontSize) ScoreText->setFontSize(ScoreText->fontSize() + 4.0f);
    _scoreMaterialIndex += 1;
    // Entry 0 belongs to the look after a reset, so the cycle skips it: with three materials the
    // steps use 1, 2, 1, 2.
    if (_scoreMaterialIndex >= static_cast<int>(ScoreMaterialList.size())) _scoreMaterialIndex = 1;
    ScoreText->setFontMaterial(ScoreMaterialList[static_cast<std::size_t>(_scoreMaterialIndex)]);
}

void UIGameScore::ResetText() {
    _score = 0;
    _resultScore = 0;
    // Starts at 1, not 0, so that the first bonus falls at 100 m and not at the start line.
    _distance = 1;
    _checkScore = LookStep;
    _scoreMaterialIndex = 0;
    ScoreText->setFontMaterial(ScoreMaterialList[0]);
    ScoreText->setText("0");
    ScoreText->setFontSize(ResetFontSize);
}

// Takes the text only if all of it is a number that fits an int: "+120" gives 120, while "", "+",
// "12a" and "99999999999" give nullopt.
std::optional<int> UIGameScore::ParseWholeNumber(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

// A missing score counts to 0, while text that is not a whole number leaves the display as it is.
// Since UpdateText does the counting, _score takes the leaderboard value too, but _resultScore
// keeps the sum of the run.
void UIGameScore::ShowOwnLeaderboardScore(const Msg_RankInfo& info) {
    const std::optional<std::string>& text = info.MyRankInfo.Score;
    if (!text) {
        UpdateText(0);
        return;
    }
    if (auto value = ParseWholeNumber(*text)) UpdateText(*value);
}
