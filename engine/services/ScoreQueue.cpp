/*
 * Keeps unsent scores in memory, oldest first, and mirrors the whole list to a JSON file after
 * each push or successful removal. Construction reads the file through a strict parser that
 * accepts all of it or nothing: one bad entry condemns the whole file, which is then renamed out
 * of the way. A file that merely cannot be read is left alone. Storage failures end in a warning
 * rather than an exception, so the queue goes on working from memory.
 */
#include "engine/services/ScoreQueue.h"

#include "engine/crypto/SecureRandom.h"
#include "engine/storage/AtomicFile.h"
#include "engine/storage/StorageError.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <system_error>

namespace kd {

namespace {

// Written by save and required by parseQueue; a file with another number is treated as damaged, so
// changing it gives up the queues already on disk.
constexpr int FormatVersion = 1;

// The queued scores of a file's text; throws std::runtime_error with the reason when it is not one.
std::vector<QueuedScore> parseQueue(const std::string& text) {
    // With exceptions turned off, bad JSON comes back as a discarded value. The library's own
    // parse exception is not a std::runtime_error and would slip past the handlers in load.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("not a JSON object");
    const auto version = doc.find("version");
    if (version == doc.end() || *version != FormatVersion) throw std::runtime_error("unknown version");
    const auto list = doc.find("scores");
    if (list == doc.end() || !list->is_array()) throw std::runtime_error("no list of scores");
    std::vector<QueuedScore> scores;
    for (const auto& entry : *list) {
        if (!entry.is_object()) throw std::runtime_error("a score is not an object");
        const auto submission = entry.find("submission");
        const auto account = entry.find("account");
        const auto score = entry.find("score");
        const auto attributes = entry.find("attributes");
        // The order of the tests matters: each iterator is compared with end before it is used,
        // and the type is checked before get_ref, which throws on a mismatch. A score of 1.5 is
        // refused here, as it is not an integer.
        if (submission == entry.end() || !submission->is_string() ||
            submission->get_ref<const std::string&>().empty() || account == entry.end() ||
            !account->is_string() || score == entry.end() || !score->is_number_integer() ||
            attributes == entry.end() || !attributes->is_object())
            throw std::runtime_error("a score lacks a field");
        // Read in a wider type so that the range test sees the real value: 2147483648 is refused
        // here instead of turning negative in the cast to int.
        const auto value = score->get<long long>();
        if (value < 0 || value > 2147483647LL) throw std::runtime_error("a score is out of range");
        QueuedScore queued{
            submission->get<std::string>(), account->get<std::string>(), static_cast<int>(value), {}};
        for (const auto& [name, attribute] : attributes->items()) {
            if (!attribute.is_string()) throw std::runtime_error("an attribute is not a text");
            queued.attributes[name] = attribute.get<std::string>();
        }
        scores.push_back(std::move(queued));
    }
    if (scores.size() > ScoreQueue::MaxScores) throw std::runtime_error("too many scores");
    return scores;
}

} // namespace

ScoreQueue::ScoreQueue(std::filesystem::path file, Warn warn)
    : _file(std::move(file)), _warn(std::move(warn)) {
    load();
}

void ScoreQueue::load() {
    std::string damage;
    try {
        const std::optional<std::string> text = readFileIfExists(_file, MaxFileBytes);
        if (!text) return;
        _scores = parseQueue(*text);
        return;
    } catch (const FileTooLargeError& e) {
        // Excess size counts as damage, so this goes on to the renaming below, while the next
        // handler returns and leaves the file in place.
        damage = e.what();
    } catch (const StorageError& e) {
        // Unreadable now (permissions, I/O): left where it is, the scores of this session are kept in memory.
        _warn("score queue: " + std::string(e.what()) + "; queued scores wait for a later start");
        return;
    } catch (const std::runtime_error& e) {
        damage = e.what();
    }
    _scores.clear();
    std::filesystem::path aside = _file;
    aside += ".damaged";
    std::error_code ec;
    // The error_code form does not throw, so a failed rename only changes the warning and
    // construction still ends with an empty queue.
    std::filesystem::rename(_file, aside, ec);
    _warn("score queue " + _file.string() + " is damaged (" + damage + ")" +
          (ec ? "; it cannot be moved aside: " + ec.message() : "; moved aside to " + aside.string()) +
          "; its scores are not sent");
}

void ScoreQueue::save() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& score : _scores)
        list.push_back({{"submission", score.submission},
                        {"account", score.account},
                        {"score", score.score},
                        {"attributes", score.attributes}});
    const nlohmann::json doc = {{"version", FormatVersion}, {"scores", std::move(list)}};
    try {
        // On failure the list in memory is untouched, and since each save writes the whole list,
        // the next change tries again with everything.
        writeFileAtomically(_file, doc.dump());
    } catch (const StorageError& e) {
        _warn("score queue: " + std::string(e.what()) + "; queued scores are kept for this session only");
    }
}

void ScoreQueue::push(QueuedScore score) {
    _scores.push_back(std::move(score));
    if (_scores.size() > MaxScores) {
        // With 32 scores waiting, a push makes 33, so one is dropped from the front.
        const std::size_t dropped = _scores.size() - MaxScores;
        _scores.erase(_scores.begin(), _scores.begin() + static_cast<std::ptrdiff_t>(dropped));
        _warn("score queue: full; dropped the oldest " + std::to_string(dropped) + " score(s)");
    }
    save();
}

bool ScoreQueue::remove(const std::string& submission) {
    for (auto it = _scores.begin(); it != _scores.end(); ++it) {
        if (it->submission != submission) continue;
        _scores.erase(it);
        save();
        return true;
    }
    return false;
}

std::string ScoreQueue::NewSubmissionId() {
    static constexpr char Hex[] = "0123456789abcdef";
    std::uint8_t bytes[16];
    secureRandomFill(bytes);
    std::string id;
    for (const std::uint8_t b : bytes) {
        // High half first, two digits for each byte: 0x0a gives "0a", so the id has 32 digits
        // whatever the bytes are.
        id += Hex[b >> 4];
        id += Hex[b & 15];
    }
    return id;
}

} // namespace kd
