/*
 * Names the kind a payload holds and turns the payload into JSON for the trace. PayloadToJson
 * visits the variant and hands leaderboard rows to RankInfoToJson, which writes them through
 * rowToJson. A missing text or an empty shared pointer comes out as null instead of failing.
 */
#include "game/core/MessagePayload.h"

#include "engine/storage/ProtectedInt.h"

namespace {
nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json rowToJson(const RankInfo& row) {
    return {{"ID", optionalText(row.ID)},
            {"Rank", optionalText(row.Rank)},
            {"Contry", optionalText(row.Contry)},
            {"Name", optionalText(row.Name)},
            {"Score", optionalText(row.Score)}};
}
} // namespace

const char* PayloadKindName(const MessagePayload& data) {
    // Must keep the order of the MessagePayload alternatives, because the variant's index picks
    // the name: an int payload has index 2 and gives "int".
    static constexpr const char* names[] = {"none",          "bool",      "int", "float",
                                            "protected int", "rank info", "car"};
    return names[data.index()];
}

nlohmann::json RankInfoToJson(const Msg_RankInfo& info) {
    nlohmann::json others = nlohmann::json::array();
    for (const auto& row : info.OtherRankList)
        others.push_back(rowToJson(row));
    nlohmann::json rows = {{"my", rowToJson(info.MyRankInfo)}, {"others", others}};
    // The key is written only when the flag is set, so its absence means false.
    if (info.KeptCopy) rows["kept"] = true;
    return rows;
}

nlohmann::json PayloadToJson(const MessagePayload& data) {
    struct Visitor {
        nlohmann::json operator()(std::monostate) const { return nullptr; }
        nlohmann::json operator()(bool v) const { return v; }
        nlohmann::json operator()(int v) const { return v; }
        nlohmann::json operator()(float v) const { return v; }
        nlohmann::json operator()(const std::shared_ptr<const kd::ProtectedInt>& v) const {
            return v ? nlohmann::json(v->get()) : nlohmann::json(nullptr);
        }
        nlohmann::json operator()(const std::shared_ptr<const Msg_RankInfo>& v) const {
            return v ? RankInfoToJson(*v) : nlohmann::json(nullptr);
        }
        // Gives the same text even when the car reference is empty.
        nlohmann::json operator()(const CarPayload&) const { return "car"; }
    };
    return std::visit(Visitor{}, data);
}
