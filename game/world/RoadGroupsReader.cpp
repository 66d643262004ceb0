// The single-pass reader of a plain road-groups file. It reads the format's three kinds of object straight
// into RoadGroup values: no JSON document, no copies of keys, no set of keys per object. It is strict: at the
// first thing that is not plainly valid it gives up, and ParseRoadGroups hands the text to the document's
// full check, which finds the fault and says where it is. So it never refuses a file itself, and whatever
// it accepts reads to the same values as the full check (numbers are converted as the JSON library does).
#include "game/world/RoadGroupsReader.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kd {
namespace {

class PlainReader {
public:
    explicit PlainReader(std::string_view text) : _text(text) {}

    bool file(std::vector<RoadGroup>& groups) {
        bool sawGroups = false;
        const bool read = members([&](std::string_view key) {
            if (key != "groups" || sawGroups) return false;
            sawGroups = true;
            return array([&] {
                groups.emplace_back();
                return group(groups.back());
            });
        });
        if (!read || !sawGroups || groups.empty()) return false;
        skipSpace();
        return _at == _text.size();
    }

private:
    // A JSON number's text and whether it is an integer (no fraction, no exponent), as the library tells
    // them.
    struct Number {
        std::string_view token;
        bool integer = true;
    };

    bool group(RoadGroup& group) {
        bool sawName = false;
        bool sawObjects = false;
        return members([&](std::string_view key) {
                   if (key == "name" && !sawName) {
                       sawName = true;
                       std::string_view name;
                       if (!plainString(name)) return false;
                       group.name.assign(name);
                       return true;
                   }
                   if (key == "objects" && !sawObjects) {
                       sawObjects = true;
                       return array([&] {
                           group.objects.emplace_back();
                           return object(group.objects.back());
                       });
                   }
                   return false;
               }) &&
               sawName && sawObjects;
    }

    bool object(RoadObject& object) {
        bool sawType = false, sawLane = false, sawX = false, sawY = false, sawUp = false;
        const bool read = members([&](std::string_view key) {
            if (key == "type" && !sawType) {
                sawType = true;
                return type(object.type);
            }
            if (key == "lane" && !sawLane) {
                sawLane = true;
                // Lane indexes are single digits 0..3; any other form is the full check's to judge.
                Number lane;
                if (!number(lane) || !lane.integer || lane.token.size() != 1 || lane.token[0] > '3')
                    return false;
                object.x = RoadLaneX[static_cast<std::size_t>(lane.token[0] - '0')];
                return true;
            }
            if (key == "x" && !sawX) {
                sawX = true;
                return coordinate(object.x);
            }
            if (key == "y" && !sawY) {
                sawY = true;
                return coordinate(object.y) && object.y >= 0.0f && object.y <= RoadSegmentLength;
            }
            if (key == "up" && !sawUp) {
                sawUp = true;
                return boolean(object.up);
            }
            return false;
        });
        return read && sawType && sawY && (sawLane != sawX) &&
               (!sawUp || object.type == RoadObjectType::Traffic);
    }

    bool type(RoadObjectType& type) {
        std::string_view name;
        if (!plainString(name)) return false;
        for (const auto candidate : {RoadObjectType::Traffic, RoadObjectType::Jewel, RoadObjectType::Fuel,
                                     RoadObjectType::Invincibility}) {
            if (name == RoadObjectTypeName(candidate)) {
                type = candidate;
                return true;
            }
        }
        return false;
    }

    // A finite number within the float range, converted as the JSON library converts it: an integer through
    // a 64-bit integer (so "-0" is +0), any other number by strtod.
    bool coordinate(float& out) {
        Number value;
        if (!number(value)) return false;
        double converted = 0.0;
        // Up to 15 digits an integer is exact as a 64-bit integer and as a double; longer ones are left to
        // the library's own unsigned and floating forms.
        char buffer[64];
        if (value.token.size() >= sizeof buffer) return false;
        value.token.copy(buffer, value.token.size());
        buffer[value.token.size()] = '\0';
        char* end = nullptr;
        if (value.integer) {
            const std::size_t digits = value.token.size() - (value.token[0] == '-' ? 1 : 0);
            if (digits > 15) return false;
            converted = static_cast<double>(std::strtoll(buffer, &end, 10));
        } else {
            converted = std::strtod(buffer, &end);
        }
        if (end != buffer + value.token.size()) return false;
        if (!std::isfinite(converted) || std::abs(converted) > std::numeric_limits<float>::max())
            return false;
        out = static_cast<float>(converted);
        return true;
    }

    bool boolean(bool& out) {
        if (_text.substr(_at, 4) == "true") {
            _at += 4;
            out = true;
            return true;
        }
        if (_text.substr(_at, 5) == "false") {
            _at += 5;
            out = false;
            return true;
        }
        return false;
    }

    // An object's members: `member(key)` reads the value after the key's colon.
    template <typename Member> bool members(Member&& member) {
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (take('}')) return true;
        for (;;) {
            std::string_view key;
            skipSpace();
            if (!plainString(key)) return false;
            skipSpace();
            if (!take(':')) return false;
            skipSpace();
            if (!member(key)) return false;
            skipSpace();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

    // An array's elements: `element()` reads one.
    template <typename Element> bool array(Element&& element) {
        skipSpace();
        if (!take('[')) return false;
        skipSpace();
        if (take(']')) return true;
        for (;;) {
            skipSpace();
            if (!element()) return false;
            skipSpace();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    // A string of printable ASCII without escapes, its text between the quotes.
    bool plainString(std::string_view& out) {
        if (!take('"')) return false;
        const std::size_t start = _at;
        while (_at < _text.size()) {
            const char c = _text[_at];
            if (c == '"') {
                out = _text.substr(start, _at - start);
                ++_at;
                return true;
            }
            if (c == '\\' || c < 0x20 || c > 0x7e) return false;
            ++_at;
        }
        return false;
    }

    // JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(Number& out) {
        const std::size_t start = _at;
        out.integer = true;
        take('-');
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.')) {
            out.integer = false;
            if (!digits()) return false;
        }
        if (take('e') || take('E')) {
            out.integer = false;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        out.token = _text.substr(start, _at - start);
        return true;
    }

    bool digits() {
        const std::size_t start = _at;
        while (_at < _text.size() && _text[_at] >= '0' && _text[_at] <= '9')
            ++_at;
        return _at > start;
    }

    bool take(char c) {
        if (_at < _text.size() && _text[_at] == c) {
            ++_at;
            return true;
        }
        return false;
    }

    void skipSpace() {
        while (_at < _text.size()) {
            const char c = _text[_at];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++_at;
        }
    }

    std::string_view _text;
    std::size_t _at = 0;
};

} // namespace

std::optional<std::vector<RoadGroup>> ReadPlainRoadGroups(std::string_view text) {
    std::vector<RoadGroup> groups;
    if (!PlainReader(text).file(groups)) return std::nullopt;
    return groups;
}

} // namespace kd
