// The run's score: adds the points of every scoring event and the 100 m bonus, counts the HUD label up with a
// pulse, steps the label's look every 2000 points, and hands the score to the windows.
#pragma once

#include "engine/render/Label.h"
#include "engine/storage/ProtectedInt.h"
#include "engine/tween/Tween.h"
#include "game/core/MessageListener.h"

#include <optional>
#include <string>
#include <vector>

/// Owns the score of a run; the label's count-up and pulse run on real time, so they finish during a freeze.
class UIGameScore : public MessageListener {
public:
    static constexpr int BlueJewel = 10;
    static constexpr int RedJewel = 20;
    static constexpr int YellowJewel = 50;
    static constexpr int CrashNormalCar = 80;
    static constexpr int CrashPolice = 100;
    static constexpr int Check100m = 100;

    /// The HUD score label.
    kd::Label* ScoreText = nullptr;
    /// The label's looks, at least two: entry 0 after a reset, entries 1 onward cycled through.
    std::vector<kd::FontMaterial> ScoreMaterialList;

    /// The score as shown (the value handed on).
    int Score() const { return _score.get(); }
    /// The run's total.
    int ResultScore() const { return _resultScore; }
    /// Shown score above which the look steps next.
    int CheckScore() const { return _checkScore; }
    /// Entry of ScoreMaterialList in use.
    int ScoreMaterialIndex() const { return _scoreMaterialIndex; }

    /// The whole number in `text`, or none when it is not one within the int range (leading sign allowed).
    static std::optional<int> ParseWholeNumber(const std::string& text);

    /// Checks that the scene gave the label and its looks.
    void start() override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

    /// The shown score, kept scrambled in memory.
    kd::ProtectedInt _score;

private:
    void Add(int value);
    void DistanceBonus(float metres);
    void UpdateText(int value);
    void UpdateColor(int shown);
    void ResetText();
    void ShowOwnLeaderboardScore(const Msg_RankInfo& info);

    int _resultScore = 0;
    int _distance = 1;
    int _checkScore = 1000;
    int _scoreMaterialIndex = 0;
    kd::TweenHandle _textUpdateTween;
    bool _playGameOver = true;
};
