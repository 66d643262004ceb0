/*
 * Writes a recorded run as lines of text and reads it back: a magic line, header lines, one line
 * per input event, an 'end' line and a SHA-256 'check' line over everything before it. The format
 * and parse functions are pairs, so a change to one side needs the same change on the other.
 * parseReplay moves through these sections in order and never goes back. Helpers report a bad
 * value by false, an empty optional or invalid_argument, and parseReplay turns that into a
 * ReplayError with origin and line number. File errors on loading and saving become ReplayError
 * too.
 */
#include "app/kestrin-dash/Replay.h"

#include "app/kestrin-dash/InputFile.h"
#include "app/kestrin-dash/Options.h"

#include "engine/crypto/Hex.h"
#include "engine/crypto/Sha256.h"
#include "engine/storage/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace kd::app {

namespace {

using Kind = InputEvent::Kind;

// The written name of each kind that a replay holds (control presses are stored as the pointer events
// they became).
const std::vector<std::pair<Kind, const char*>> kKindNames = {{Kind::KeyDown, "key-down"},
                                                              {Kind::KeyUp, "key-up"},
                                                              {Kind::PointerDown, "pointer-down"},
                                                              {Kind::PointerUp, "pointer-up"},
                                                              {Kind::PointerMove, "pointer-move"},
                                                              {Kind::Pause, "pause"},
                                                              {Kind::Resume, "resume"},
                                                              {Kind::Answer, "answer"},
                                                              {Kind::Screen, "screen"},
                                                              {Kind::SafeArea, "safe-area"},
                                                              {Kind::Quit, "quit"}};

// Top, right, bottom, left.
std::string insetsText(const SafeArea& a) {
    // parseInsets reads the four numbers back in this same order.
    return std::to_string(a.top) + " " + std::to_string(a.right) + " " + std::to_string(a.bottom) + " " +
           std::to_string(a.left);
}

std::vector<std::string> words(const std::string& line);

// Four insets from w[first] on.
bool parseInsets(const std::vector<std::string>& w, std::size_t first, SafeArea& out) {
    // Collected in a local array first, so out is untouched when a later inset is missing or bad.
    int v[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (first + static_cast<std::size_t>(i) >= w.size()) return false;
        const std::string& t = w[first + static_cast<std::size_t>(i)];
        // At most four digits and nothing else, so stoi can neither throw nor overflow; '9999'
        // gets through here and is refused by the 4096 limit.
        if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        v[i] = std::stoi(t);
        if (v[i] > 4096) return false;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

// Splits at runs of white space and drops them, so a quoted text with spaces can't be rebuilt from
// the words; parseReplay goes back to the raw line for those.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// On false, out may already have been written: '12x' stores 12 and then fails the end test.
// Callers must not use it in that case.
template <class T> bool parseWhole(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// strtod turns an overflowing number into infinity and accepts 'nan'; isfinite refuses both. The
// end test refuses trailing characters.
bool parseReal(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// digits counts significant digits: 9 are enough to bring a float back exactly and 17 a double.
// With 17, the double 0.1 is written as 0.10000000000000001. A replay must get the very same
// values back, so don't lower the counts at the calls.
std::string real(double v, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    return buffer;
}

// The second number must use up all text after the first 'x', so '800x600x2' fails. w and h may be
// changed even when the result is false.
bool parseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    return x != std::string::npos && parseWhole(text.substr(0, x), w) && parseWhole(text.substr(x + 1), h) &&
           w >= 16 && h >= 16 && w <= 16384 && h <= 16384;
}

// A JSON string literal at the start of `rest`: the text, quoted so that any name survives.
std::optional<std::string> parseQuoted(const std::string& rest) {
    // The JSON parser skips leading space but refuses anything after the literal, so rest must
    // hold the quoted text alone. Valid JSON that is not a string, such as 12, also gives nothing.
    try {
        auto value = nlohmann::json::parse(rest);
        if (value.is_string()) return value.get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

// JSON escaping turns a line break inside the text into \n, which keeps the value on its one
// header line. dump throws for text that is not valid UTF-8.
std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump();
}

// Lowercase digits only, because the check line is compared character by character with the
// computed hash.
bool isHex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

// The header must hold each of these keys and no other. Adding one here makes replays written
// without it unreadable, and the 'pref' error text in parseReplay lists the names by hand.
const std::vector<std::string>& replayPrefKeys() {
    static const std::vector<std::string> keys = {"HighScore", "Op_Vibration", "TutorialPlay"};
    return keys;
}

std::string sha256Hex(const std::string& bytes) {
    return toHex(Sha256::of(bytesOf(bytes)));
}

// Shares the size limit of replay files, and rethrows a read error as ReplayError so that callers
// have one type to catch.
std::string sha256OfFile(const std::string& path) {
    try {
        return sha256Hex(readInputFile(path, kMaxReplayBytes, "road-groups"));
    } catch (const InputFileError& error) {
        throw ReplayError(error.what());
    }
}

// Gives the line without its line break, for example '120 pointer-down 200.5 640'. The frame comes
// first so that parseReplay can tell an event from the 'end' line by the first word.
std::string formatReplayEvent(const ReplayEvent& e) {
    std::string kind;
    for (const auto& [k, name] : kKindNames)
        if (k == e.event.kind) kind = name;
    // A kind that is missing from kKindNames ends up here, so a new kind needs an entry there and,
    // if it has arguments, a case in both switches.
    if (kind.empty()) throw std::invalid_argument("a control press is stored as the pointer event it became");
    std::string line = std::to_string(e.frame) + " " + kind;
    switch (e.event.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
        line += " " + keyName(e.event.key);
        break;
    case Kind::PointerDown:
    case Kind::PointerUp:
    case Kind::PointerMove:
        // The coordinates are read back as floats, for which nine digits are exact.
        line += " " + real(e.event.at.x, 9) + " " + real(e.event.at.y, 9);
        break;
    case Kind::Answer:
        line += " " + std::to_string(e.event.value);
        break;
    case Kind::Screen:
        line += " " + std::to_string(e.event.width) + "x" + std::to_string(e.event.height);
        break;
    case Kind::SafeArea:
        line += " " + insetsText(e.event.insets);
        break;
    // The remaining kinds (pause, resume, quit) are complete with frame and name.
    default:
        break;
    }
    return line;
}

// Throws invalid_argument without a position; parseReplay adds the file and line. Order between
// events is not checked here, as one line can't show it.
ReplayEvent parseReplayEvent(const std::string& line) {
    const auto w = words(line);
    ReplayEvent out;
    if (w.size() < 2 || !parseWhole(w[0], out.frame) || out.frame < 0)
        throw std::invalid_argument("an event line is 'FRAME KIND ARGS' with FRAME 0 or more");
    const std::string& kind = w[1];
    std::optional<Kind> k;
    for (const auto& [candidate, name] : kKindNames)
        if (kind == name) k = candidate;
    if (!k) throw std::invalid_argument("unknown event kind '" + kind + "'");
    out.event.kind = *k;
    auto needArgs = [&](std::size_t n) {
        // The size test at the top guarantees two words, so the subtraction can't wrap below zero.
        // '120 answer 1' has three words, which leaves one argument.
        if (w.size() - 2 != n)
            throw std::invalid_argument("'" + kind + "' takes " + std::to_string(n) + " argument" +
                                        (n == 1 ? "" : "s"));
    };
    switch (*k) {
    case Kind::KeyDown:
    case Kind::KeyUp: {
        needArgs(1);
        auto key = keyFromAnyName(w[2]);
        if (!key) throw std::invalid_argument("unknown key '" + w[2] + "'");
        out.event.key = *key;
        break;
    }
    case Kind::PointerDown:
    case Kind::PointerUp:
    case Kind::PointerMove: {
        needArgs(2);
        double x = 0, y = 0;
        // parseReal has already refused 'nan' and infinity, which the two limit comparisons alone
        // would not do for 'nan'.
        if (!parseReal(w[2], x) || !parseReal(w[3], y) || std::abs(x) > 1e6 || std::abs(y) > 1e6)
            throw std::invalid_argument("'" + kind + "' needs two pixel numbers");
        out.event.at = {static_cast<float>(x), static_cast<float>(y)};
        break;
    }
    case Kind::Answer:
        needArgs(1);
        if (!parseWhole(w[2], out.event.value) || out.event.value < 0 || out.event.value > 1)
            throw std::invalid_argument("'answer' needs the button 0 or 1");
        break;
    case Kind::Screen:
        needArgs(1);
        if (!parseSize(w[2], out.event.width, out.event.height))
            throw std::invalid_argument("'screen' needs WxH within 16x16 .. 16384x16384");
        break;
    case Kind::SafeArea:
        needArgs(4);
        if (!parseInsets(w, 2, out.event.insets))
            throw std::invalid_argument("'safe-area' needs four pixel counts (0 to 4096)");
        break;
    default:
        needArgs(0);
        break;
    }
    return out;
}

// Ends with the 'events' line, so event lines can be appended directly. prefs must hold exactly
// the keys of replayPrefKeys, or parseReplay will refuse the result.
std::string formatReplayHeader(const Replay& r) {
    std::ostringstream out;
    out << kReplayMagic << ' ' << kReplayVersion << '\n';
    out << "seed " << r.seed << '\n';
    out << "screen " << r.screenWidth << 'x' << r.screenHeight << '\n';
    // A time step off by its last digit would add up over a run, so it is written with all 17
    // digits.
    out << "time-step " << real(r.timeStep, 17) << '\n';
    out << "language " << quoted(r.language) << '\n';
    out << "player " << quoted(r.player) << '\n';
    if (r.roadGroupsFile)
        out << "road-groups file " << r.roadGroupsSha256 << ' ' << quoted(*r.roadGroupsFile) << '\n';
    else
        out << "road-groups shipped " << r.roadGroupsSha256 << '\n';
    for (const auto& [key, value] : r.prefs)
        out << "pref " << key << ' ' << value << '\n';
    // Written only when on, because parseReplay refuses 'attract 0'. A missing line leaves the
    // field at its default, and the same goes for the safe area.
    if (r.attractSeconds > 0.0) out << "attract " << real(r.attractSeconds, 17) << '\n';
    if (!r.safeArea.none()) out << "safe-area " << insetsText(r.safeArea) << '\n';
    out << "events\n";
    return out.str();
}

// 'end 600 quit' marks a run of 600 frames that ended by quitting; without the last word it just
// stopped there.
std::string formatReplayEnd(std::int64_t frames, bool quit) {
    return "end " + std::to_string(frames) + (quit ? " quit" : "") + "\n";
}

// Does not check the events: they must already be in frame order and lie before r.frames, or
// parseReplay will refuse the text.
std::string formatReplay(const Replay& r) {
    std::string body = formatReplayHeader(r);
    for (const auto& e : r.events)
        body += formatReplayEvent(e) + '\n';
    body += formatReplayEnd(r.frames, r.quit);
    // The hash covers the body up to and including the line break after the 'end' line, which is
    // exactly the part parseReplay hashes.
    return body + "check " + sha256Hex(body) + "\n";
}

// origin is used only as the prefix of error texts, as in 'run.replay:7: ...'.
Replay parseReplay(const std::string& text, const std::string& origin) {
    Replay r;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    std::size_t offset = 0; // bytes before the current line
    // Returns the error instead of throwing it, so each use reads 'throw fail(...)' and the
    // compiler sees that control ends there.
    auto fail = [&](const std::string& why) {
        return ReplayError(origin + ":" + std::to_string(lineNo) + ": " + why);
    };
    enum class Part { Magic, Header, Events, Check, Done } part = Part::Magic;
    std::set<std::string> seen;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::size_t lineStart = offset;
        // Counted before the carriage return is removed, because lineStart must be a position in
        // the unchanged text. The 1 is the line break that getline swallowed.
        offset += raw.size() + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const auto w = words(raw);
        // Tested before the blank-line rule, so even an empty line after the check line gets this
        // message. The line break that ends the check line starts no new line for getline.
        if (part == Part::Done) throw fail("nothing may follow the check line");
        if (w.empty()) throw fail("blank line (a replay has no blank lines)");
        switch (part) {
        case Part::Magic: {
            int version = 0;
            if (w.size() != 2 || w[0] != kReplayMagic)
                throw fail("not a replay: the first line must be '" + std::string(kReplayMagic) +
                           " VERSION'");
            if (!parseWhole(w[1], version) || version != kReplayVersion)
                throw fail("replay format version '" + w[1] + "' is not supported (this game reads version " +
                           std::to_string(kReplayVersion) + ")");
            part = Part::Header;
            break;
        }
        case Part::Header: {
            const std::string& key = w[0];
            if (key == "events") {
                if (w.size() != 1) throw fail("'events' takes nothing after it");
                // Only 'attract' and 'safe-area' may be missing, since they are written only when
                // set.
                for (const char* need : {"seed", "screen", "time-step", "language", "player", "road-groups"})
                    if (!seen.count(need)) throw fail(std::string("the header has no '") + need + "' line");
                for (const auto& pref : replayPrefKeys())
                    if (!r.prefs.count(pref)) throw fail("the header has no 'pref " + pref + "' line");
                part = Part::Events;
                break;
            }
            // Each pref counts under its own name: 'pref HighScore' and 'pref TutorialPlay' may
            // both appear, but a second 'pref HighScore' is refused.
            const std::string seenKey = key == "pref" && w.size() > 1 ? "pref " + w[1] : key;
            if (!seen.insert(seenKey).second) throw fail("'" + seenKey + "' is given twice");
            // Everything after the key, with its spacing intact. For player "A  B" the words would
            // lose the double space, while rest still holds it.
            const std::string rest = raw.substr(std::min(raw.size(), raw.find(key) + key.size()));
            if (key == "seed") {
                if (w.size() != 2 || !parseWhole(w[1], r.seed)) throw fail("'seed' needs a whole number");
            } else if (key == "screen") {
                if (w.size() != 2 || !parseSize(w[1], r.screenWidth, r.screenHeight))
                    throw fail("'screen' needs WxH within 16x16 .. 16384x16384");
            } else if (key == "time-step") {
                if (w.size() != 2 || !parseReal(w[1], r.timeStep) || r.timeStep <= 0.0 || r.timeStep > 1.0)
                    throw fail("'time-step' needs seconds (0 < S <= 1)");
            } else if (key == "attract") {
                if (w.size() != 2 || !parseReal(w[1], r.attractSeconds) || !(r.attractSeconds > 0.0) ||
                    r.attractSeconds > kMaxAttractSeconds)
                    throw fail("'attract' needs idle seconds at the menu (0 < S <= 3600)");
            } else if (key == "safe-area") {
                if (w.size() != 5 || !parseInsets(w, 1, r.safeArea))
                    throw fail("'safe-area' needs four pixel counts (0 to 4096): top, right, bottom, left");
            } else if (key == "language" || key == "player") {
                auto value = parseQuoted(rest);
                if (!value) throw fail("'" + key + "' needs a quoted text");
                // An empty player is accepted, as it stands for nobody signed in; an empty
                // language is not.
                if (key == "language" && value->empty()) throw fail("'language' needs a language name");
                (key == "language" ? r.language : r.player) = *value;
            } else if (key == "road-groups") {
                if (w.size() == 3 && w[1] == "shipped" && isHex64(w[2])) {
                    r.roadGroupsSha256 = w[2];
                } else if (w.size() >= 4 && w[1] == "file" && isHex64(w[2])) {
                    r.roadGroupsSha256 = w[2];
                    // A path with spaces makes more than four words, so it is cut from the raw
                    // line just past the hash and parsed as one quoted text.
                    const auto pathAt = raw.find(w[2]) + w[2].size();
                    auto path = parseQuoted(raw.substr(pathAt));
                    if (!path || path->empty()) throw fail("'road-groups file' needs a quoted file name");
                    r.roadGroupsFile = *path;
                } else {
                    throw fail("'road-groups' needs 'shipped SHA256' or 'file SHA256 \"PATH\"'");
                }
            } else if (key == "pref") {
                int value = 0;
                bool known = false;
                // The size test keeps w[1] from being read on a line that holds just 'pref'.
                for (const auto& k : replayPrefKeys())
                    known = known || (w.size() > 1 && w[1] == k);
                if (w.size() != 3 || !known || !parseWhole(w[2], value))
                    throw fail("'pref' needs a stored setting (HighScore, Op_Vibration, TutorialPlay) and a "
                               "whole number");
                r.prefs[w[1]] = value;
            } else {
                throw fail("unknown header line '" + key + "'");
            }
            break;
        }
        case Part::Events:
            if (w[0] == "end") {
                if (w.size() < 2 || w.size() > 3 || !parseWhole(w[1], r.frames) || r.frames < 0 ||
                    (w.size() == 3 && w[2] != "quit"))
                    throw fail("'end' needs the number of frames, then optionally 'quit'");
                if (r.frames > kMaxReplayFrames)
                    throw fail("the run ends after " + std::to_string(r.frames) + " frames, more than the " +
                               std::to_string(kMaxReplayFrames) + " a replay may hold");
                r.quit = w.size() == 3;
                // Frames count from 0, so a run of 600 frames has events up to frame 599 and one
                // at 600 is refused. Looking at the last event is enough because the events are
                // kept in order.
                if (!r.events.empty() && r.events.back().frame >= r.frames)
                    throw fail("the run ends after " + std::to_string(r.frames) +
                               " frames but has events up to frame " + std::to_string(r.events.back().frame));
                part = Part::Check;
                break;
            }
            try {
                ReplayEvent e = parseReplayEvent(raw);
                // Equal frames are allowed, and such events keep the order of their lines.
                if (!r.events.empty() && e.frame < r.events.back().frame)
                    throw std::invalid_argument("frame " + std::to_string(e.frame) + " comes after frame " +
                                                std::to_string(r.events.back().frame));
                r.events.push_back(e);
            } catch (const std::invalid_argument& e) {
                throw fail(e.what());
            }
            break;
        case Part::Check:
            if (w.size() != 2 || w[0] != "check" || !isHex64(w[1])) throw fail("expected 'check SHA256'");
            // Hashes the bytes before this line, line breaks included, so changing one digit of
            // the seed is enough to fail here.
            if (w[1] != sha256Hex(text.substr(0, lineStart)))
                throw fail("the checksum does not match the content: the replay was edited or damaged");
            part = Part::Done;
            break;
        case Part::Done:
            break;
        }
    }
    // The text ran out early. part tells which section was open, and lineNo is the last line read,
    // or 0 for an empty file.
    if (part != Part::Done) {
        const char* missing = part == Part::Magic    ? "is empty"
                              : part == Part::Header ? "ends in its header (no 'events' line)"
                              : part == Part::Events ? "ends before its 'end' line"
                                                     : "has no 'check' line";
        throw ReplayError(origin + ":" + std::to_string(lineNo) + ": the replay " + missing +
                          " (cut short?)");
    }
    return r;
}

Replay loadReplay(const std::string& path) {
    std::string text;
    try {
        text = readInputFile(path, kMaxReplayBytes, "replay");
    } catch (const InputFileError& error) {
        throw ReplayError(error.what());
    }
    return parseReplay(text, path);
}

// The text is built completely before the write begins, so an event that can't be formatted leaves
// an existing file as it was. That failure also reaches the caller as a ReplayError.
void saveReplay(const std::string& path, const Replay& replay) {
    try {
        writeFileAtomically(path, formatReplay(replay));
    } catch (const std::exception& e) {
        throw ReplayError(path + ": cannot write the replay: " + e.what());
    }
}

} // namespace kd::app
