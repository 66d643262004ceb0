// The leaderboard answers the game last got from each backend server, kept in a small file in the data
// folder, so that the boards can still be shown (marked as kept) while the server cannot be reached.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kd {

/// The kept answers of one server, read from and written to one file that may hold several servers' copies;
/// only this server's are ever answered. Every change is written at once with the crash-safe whole-file
/// replacement. A damaged file is read as no copy, with one warning, and is replaced by the next answer kept;
/// a file that cannot be written keeps the answers for this session only, with a warning.
class BoardCopy {
public:
    /// Servers whose copies the file keeps; keeping one more forgets the one used longest ago.
    static constexpr std::size_t MaxServers = 4;
    /// Queries kept per server; keeping one more forgets the one kept longest ago.
    static constexpr std::size_t MaxAnswers = 8;
    /// Accounts whose player id is kept per server.
    static constexpr std::size_t MaxPlayers = 8;
    /// A larger answer is not kept (the game's queries answer a few hundred bytes).
    static constexpr std::size_t MaxAnswerBytes = 64u << 10;
    /// A larger file is damaged (the bounds above keep it far below this).
    static constexpr std::size_t MaxFileBytes = 4u << 20;
    /// The file's name in the data folder.
    static constexpr const char* FileName = "leaderboard-copy.json";

    using Warn = std::function<void(const std::string&)>;

    /// The copy of `server` (its address, as the game was given it) in `file` (absent: no copy yet).
    BoardCopy(std::filesystem::path file, std::string server, Warn warn);

    /// The server whose answers this copy keeps and gives, trailing slashes removed.
    const std::string& server() const { return _server; }

    /// Keeps `answer` (a JSON object) as the last good answer to `query`, replacing the one kept before.
    void keep(const std::string& query, const nlohmann::json& answer);
    /// The last good answer to `query` from this server, or none.
    std::optional<nlohmann::json> answer(const std::string& query) const;

    /// Keeps the server's player id of `account` (from a sign-in), so that its own entry can be found
    /// again while the server cannot be reached.
    void keepPlayer(const std::string& account, const std::string& playerId);
    /// The player id this server gave `account` at its last sign-in, or none.
    std::optional<std::string> player(const std::string& account) const;

private:
    void load();
    void save();
    /// This server's entry in the document, or none.
    const nlohmann::json* own() const;
    /// This server's entry, made if need be and moved to the front (the server used last).
    nlohmann::json& ownForChange();

    std::filesystem::path _file;
    std::string _server;
    Warn _warn;
    nlohmann::json _doc;
};

} // namespace kd
