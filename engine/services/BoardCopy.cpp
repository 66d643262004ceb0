/*
 * Keeps the last good leaderboard answers and the player ids of several servers in one JSON file.
 * The constructor loads the file and checks it whole; afterwards lookups read only the document in
 * memory. A change puts its entry first in its list, drops entries beyond the bound from the back
 * and rewrites the file, so the entries written longest ago go first. Storage errors are reported
 * through the warn callback while the copy goes on working in memory.
 */
#include "engine/services/BoardCopy.h"

#include "engine/storage/AtomicFile.h"
#include "engine/storage/StorageError.h"

#include <algorithm>
#include <stdexcept>

namespace kd {

namespace {

// parseCopy() refuses any other number, so raising it makes existing files count as damaged and
// start anew.
constexpr int FormatVersion = 1;

nlohmann::json emptyDocument() {
    return {{"version", FormatVersion}, {"servers", nlohmann::json::array()}};
}

bool isText(const nlohmann::json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string();
}

// Throws std::runtime_error with the reason when `list` is not an array of at most `bound` objects, each
// with the text `key` and the field `value` accepted by `valueOk`, no key twice.
template <typename ValueOk>
void checkList(const nlohmann::json& owner, const char* name, std::size_t bound, const char* key,
               const char* value, ValueOk valueOk) {
    const auto list = owner.find(name);
    if (list == owner.end() || !list->is_array()) throw std::runtime_error(std::string("no list of ") + name);
    if (list->size() > bound) throw std::runtime_error(std::string("too many ") + name);
    std::vector<std::string> seen;
    for (const auto& item : *list) {
        // The order matters: each test makes the next one valid. Indexing a const JSON object with
        // a missing key is undefined, so contains() comes before item[value].
        if (!item.is_object() || !isText(item, key) || !item.contains(value) || !valueOk(item[value]))
            throw std::runtime_error(std::string("an entry of ") + name + " lacks a field");
        const std::string& id = item[key].get_ref<const std::string&>();
        // Keys must be unique because lookups take the first match and putFirst() removes only one
        // old entry. The search is linear, over a list already known to be within its bound.
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            throw std::runtime_error(std::string("an entry of ") + name + " is there twice");
        seen.push_back(id);
    }
}

// The document of a file's text; throws std::runtime_error with the reason when it is not one.
nlohmann::json parseCopy(const std::string& text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("not a JSON object");
    const auto version = doc.find("version");
    if (version == doc.end() || *version != FormatVersion) throw std::runtime_error("unknown version");
    const auto isTextValue = [](const nlohmann::json& v) { return v.is_string(); };
    const auto isObject = [](const nlohmann::json& v) { return v.is_object(); };
    checkList(doc, "servers", BoardCopy::MaxServers, "server", "answers",
              [](const nlohmann::json& v) { return v.is_array(); });
    // The servers' own list is checked first, so each entry here is an object with an "answers"
    // array. Once these checks pass, the rest of the class indexes the document without testing it
    // again; a new field that is read that way needs its check here.
    for (const auto& server : doc["servers"]) {
        checkList(server, "answers", BoardCopy::MaxAnswers, "query", "answer", isObject);
        checkList(server, "players", BoardCopy::MaxPlayers, "account", "player", isTextValue);
        for (const auto& answer : server["answers"])
            if (answer["answer"].dump().size() > BoardCopy::MaxAnswerBytes)
                throw std::runtime_error("an answer is larger than the copy keeps");
    }
    return doc;
}

// The entry of `list` whose `key` is `id`, or the end.
nlohmann::json::iterator findIn(nlohmann::json& list, const char* key, const std::string& id) {
    // Every item must have `key`, which checkList() ensures for loaded lists and the callers of
    // putFirst() for new entries.
    return std::find_if(list.begin(), list.end(),
                        [&](const nlohmann::json& item) { return item[key] == id; });
}

// Puts `item` first in `list` (replacing the entry with the same `key`) and drops entries beyond `bound`.
void putFirst(nlohmann::json& list, const char* key, nlohmann::json item, std::size_t bound) {
    // With a bound of 2, putting C into [A, B] gives [C, A, B] and then [C, A]; putting B into [A,
    // B] gives [B, A] and drops nothing.
    const auto old = findIn(list, key, item[key].get<std::string>());
    if (old != list.end()) list.erase(old);
    list.insert(list.begin(), std::move(item));
    while (list.size() > bound)
        list.erase(list.end() - 1);
}

} // namespace

BoardCopy::BoardCopy(std::filesystem::path file, std::string server, Warn warn)
    : _file(std::move(file)), _server(std::move(server)), _warn(std::move(warn)), _doc(emptyDocument()) {
    // Makes "host/" and "host" the same server, as entries are found by exact comparison.
    while (!_server.empty() && _server.back() == '/')
        _server.pop_back();
    load();
}

void BoardCopy::load() {
    std::string damage;
    try {
        const std::optional<std::string> text = readFileIfExists(_file, MaxFileBytes);
        // No file yet is the normal first start: the empty document stays and nothing is reported.
        if (!text) return;
        _doc = parseCopy(*text);
        return;
    } catch (const FileTooLargeError& e) {
        // A file over the size limit is treated as damaged, unlike other storage errors, so this
        // handler stands before the general one.
        damage = e.what();
    } catch (const StorageError& e) {
        _warn("leaderboard copy: " + std::string(e.what()) + "; no kept board is shown");
        return;
    } catch (const std::runtime_error& e) {
        damage = e.what();
    }
    // Only the document in memory is reset; the file stays as it is until the next save().
    _doc = emptyDocument();
    _warn("leaderboard copy " + _file.string() + " is damaged (" + damage +
          "); it is read as none and replaced by the next board the server sends");
}

void BoardCopy::save() {
    // The document has already changed when this runs, so a failed write loses nothing in memory,
    // and the next change writes the whole document again.
    try {
        writeFileAtomically(_file, _doc.dump());
    } catch (const StorageError& e) {
        _warn("leaderboard copy: " + std::string(e.what()) + "; boards are kept for this session only");
    }
}

// Null until something has been kept for this server. The pointer leads into the document and is
// good only until its lists change.
const nlohmann::json* BoardCopy::own() const {
    for (const auto& server : _doc["servers"])
        if (server["server"] == _server) return &server;
    return nullptr;
}

nlohmann::json& BoardCopy::ownForChange() {
    nlohmann::json& servers = _doc["servers"];
    const auto it = findIn(servers, "server", _server);
    // The entry is copied because putFirst() erases the old one before it inserts. The server in
    // use thus moves to the front, and a server pushed past MaxServers goes with its answers and
    // players.
    nlohmann::json entry = it != servers.end() ? *it
                                               : nlohmann::json{{"server", _server},
                                                                {"answers", nlohmann::json::array()},
                                                                {"players", nlohmann::json::array()}};
    putFirst(servers, "server", std::move(entry), MaxServers);
    return servers.front();
}

void BoardCopy::keep(const std::string& query, const nlohmann::json& answer) {
    if (!answer.is_object()) throw std::invalid_argument("a kept leaderboard answer must be a JSON object");
    // An answer this large would make parseCopy() refuse the whole file. It is skipped, and an
    // older kept answer to the same query stays.
    if (answer.dump().size() > MaxAnswerBytes) return;
    // The same answer again from the server used last (the board did not change) leaves the file as it is.
    if (!_doc["servers"].empty() && _doc["servers"].front()["server"] == _server &&
        this->answer(query) == answer)
        return;
    // An unchanged answer also gets here when another server was used last; the rewrite then moves
    // this server back to the front.
    nlohmann::json& server = ownForChange();
    putFirst(server["answers"], "query", {{"query", query}, {"answer", answer}}, MaxAnswers);
    save();
}

std::optional<nlohmann::json> BoardCopy::answer(const std::string& query) const {
    const nlohmann::json* server = own();
    if (!server) return std::nullopt;
    // Gives a copy, so the caller may move from it without touching the document.
    for (const auto& item : (*server)["answers"])
        if (item["query"] == query) return item["answer"];
    return std::nullopt;
}

void BoardCopy::keepPlayer(const std::string& account, const std::string& playerId) {
    // An unknown account gives an empty optional, which never equals a string, so it goes on to be
    // stored. A repeated sign-in with the same id writes nothing.
    if (player(account) == playerId) return;
    nlohmann::json& server = ownForChange();
    putFirst(server["players"], "account", {{"account", account}, {"player", playerId}}, MaxPlayers);
    save();
}

std::optional<std::string> BoardCopy::player(const std::string& account) const {
    const nlohmann::json* server = own();
    if (!server) return std::nullopt;
    for (const auto& item : (*server)["players"])
        if (item["account"] == account) return item["player"].get<std::string>();
    return std::nullopt;
}

} // namespace kd
