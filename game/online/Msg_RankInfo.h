// The leaderboard payload: the player's own row and up to five top rows, each five optional texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

class Msg_RankInfo {
public:
    /// One leaderboard row; a missing field is shown as empty.
    struct RankInfo {
        std::optional<std::string> ID;
        std::optional<std::string> Rank;
        std::optional<std::string> Contry;
        std::optional<std::string> Name;
        std::optional<std::string> Score;
        bool operator==(const RankInfo&) const = default;
    };

    RankInfo MyRankInfo;
    std::vector<RankInfo> OtherRankList;
    bool operator==(const Msg_RankInfo&) const = default;
};

using RankInfo = Msg_RankInfo::RankInfo;
