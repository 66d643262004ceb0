// The leaderboard payload: the player's own row and up to five top rows, each five optional texts, and
// whether they are a kept copy of the server's last answer.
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
    /// The rows are the server's last answer, kept on the device, because it cannot be reached now; the
    /// player's scores that wait to be sent are already counted in them.
    bool KeptCopy = false;
    bool operator==(const Msg_RankInfo&) const = default;
};

using RankInfo = Msg_RankInfo::RankInfo;
