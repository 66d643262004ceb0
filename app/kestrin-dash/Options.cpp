/*
 * Turns the argument strings into an Options value, or throws UsageError with a text that names
 * the option at fault. parseOptions walks the list once from left to right; the small parsers
 * before it take one value each and accept it only when the whole text fits. Rules that involve
 * two options run after the loop, since options may come in any order. --help and --version merely
 * set flags, so a bad option beside them still throws. The idle time before a demo is resolved
 * separately by attractSeconds, because its default depends on other options.
 */
#include "app/kestrin-dash/Options.h"

#include <charconv>
#include <cmath>

namespace kd::app {

namespace {

// from_chars takes no leading space and no plus sign, and a minus only for signed types, so
// '--seed -1' is refused instead of wrapping to a huge seed. A number too large for T is refused
// through ec.
template <class T> T parseNumber(const std::string& option, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Parsing stops at the first unusable character and still reports success, so ptr must have
    // reached the end: '12x' gives 12 with ptr on the 'x' and is refused.
    if (ec != std::errc() || ptr != end || text.empty())
        throw UsageError("option " + option + ": '" + text + "' is not a valid number");
    return value;
}

// The whole of `text` as a finite number, or nothing.
std::optional<double> parseFinite(const std::string& text) {
    std::size_t used = 0;
    double value = 0.0;
    try {
        // stod throws for text that is no number and for a number out of range; both become an
        // empty result. It does accept 'inf' and 'nan', hence the isfinite test below, which also
        // keeps the callers' range comparisons meaningful.
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // used is where stod stopped: for '0.5s' it is 3 while the text has 4 characters, so a
    // trailing unit is refused.
    if (used != text.size() || text.empty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double parseSeconds(const std::string& option, const std::string& text) {
    const auto value = parseFinite(text);
    if (!value || *value <= 0.0 || *value > 1.0)
        throw UsageError("option " + option + ": '" + text + "' is not a time step in seconds (0 < S <= 1)");
    return *value;
}

// Splits at the first 'x': '800x600' gives 800 and 600, while '800x600x2' leaves '600x2' as the
// height, which parseNumber refuses. Both limits are inclusive.
std::pair<int, int> parseScreen(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) throw UsageError("option --screen: '" + text + "' is not WxH");
    const int w = parseNumber<int>("--screen", text.substr(0, x));
    const int h = parseNumber<int>("--screen", text.substr(x + 1));
    if (w < 16 || h < 16 || w > 16384 || h > 16384)
        throw UsageError("option --screen: " + text + " is outside 16x16 .. 16384x16384");
    return {w, h};
}

// TOP,RIGHT,BOTTOM,LEFT in pixels, each 0..4096.
SafeArea parseSafeArea(const std::string& text) {
    std::vector<int> values;
    std::size_t from = 0;
    // Up to five parts are read though four are wanted: the fifth lets the size test after the
    // loop tell '1,2,3,4,5' from a good list, and the cap ends the work on a longer one. A
    // trailing comma leaves an empty part, which parseFinite refuses.
    while (values.size() < 5) {
        const auto comma = text.find(',', from);
        const std::string part =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const auto value = parseFinite(part);
        // The range tests must come before the cast, since converting a double outside the range
        // of int is undefined. The last test rejects fractions: 12.5 casts to 12 and differs,
        // while '1e2' is 100 and passes.
        if (!value || *value < 0.0 || *value > 4096.0 || *value != static_cast<int>(*value))
            throw UsageError("option --safe-area: '" + text +
                             "' is not TOP,RIGHT,BOTTOM,LEFT in whole pixels (0 to 4096 each)");
        values.push_back(static_cast<int>(*value));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (values.size() != 4)
        throw UsageError("option --safe-area: '" + text + "' is not TOP,RIGHT,BOTTOM,LEFT (four numbers)");
    return {values[0], values[1], values[2], values[3]};
}

} // namespace

// When an option with a value is repeated, the last one wins, but the earlier values must still be
// valid because each is checked as it is read.
Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i onto it, so the loop's own step then passes both.
        // The argument is taken whatever it looks like: '--trace -' works, and '--player
        // --offline' names the player '--offline'. Call it once per option, as each call consumes
        // an argument.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--offline")
            o.offline = true;
        else if (a == "--data-dir")
            o.dataDir = value();
        else if (a == "--frames") {
            o.frames = parseNumber<std::int64_t>(a, value());
            if (*o.frames < 0) throw UsageError("option --frames: must be 0 or more");
        } else if (a == "--time-step")
            o.timeStep = parseSeconds(a, value());
        else if (a == "--seed")
            o.seed = parseNumber<std::uint64_t>(a, value());
        else if (a == "--script")
            o.script = value();
        else if (a == "--trace")
            o.trace = value();
        else if (a == "--probe-every") {
            o.probeEvery = parseNumber<std::int64_t>(a, value());
            if (o.probeEvery < 1) throw UsageError("option --probe-every: must be 1 or more");
        } else if (a == "--road-groups")
            o.roadGroups = value();
        else if (a == "--backend") {
            o.backend = value();
            // rfind from position 0 can match only at the start, so this is a prefix test, and a
            // case-sensitive one. What follows the scheme is left to the transport, whose
            // invalid_argument makeTransport turns into a UsageError.
            if (o.backend->rfind("http://", 0) != 0 && o.backend->rfind("https://", 0) != 0)
                throw UsageError("option --backend: '" + *o.backend + "' is not an http:// or https:// URL");
        } else if (a == "--player")
            o.player = value();
        else if (a == "--language") {
            o.language = value();
            if (o.language->empty()) throw UsageError("option --language: needs a language name");
        } else if (a == "--screen")
            o.screen = parseScreen(value());
        else if (a == "--safe-area")
            o.safeArea = parseSafeArea(value());
        else if (a == "--record") {
            o.record = value();
            if (o.record->empty()) throw UsageError("option --record: needs a file name");
        } else if (a == "--replay") {
            o.replay = value();
            if (o.replay->empty()) throw UsageError("option --replay: needs a file name");
        } else if (a == "--render-rate") {
            // The reference points into args, not at a temporary, so it stays valid for the
            // message below.
            const std::string& text = value();
            const auto fps = parseFinite(text);
            if (!fps || *fps < 1.0 || *fps > 1000.0)
                throw UsageError("option --render-rate: '" + text + "' is not frames per second (1 to 1000)");
            o.renderRate = fps;
        } else if (a == "--attract") {
            const std::string& text = value();
            const auto seconds = parseFinite(text);
            if (!seconds || *seconds < 0.0 || *seconds > kMaxAttractSeconds)
                throw UsageError("option --attract: '" + text +
                                 "' is not idle seconds at the menu (0 to 3600; 0 turns the demo off)");
            // A given 0 is stored as a value, which keeps "off" distinct from "not given" when
            // attractSeconds chooses.
            o.attract = seconds;
        } else
            throw UsageError("unknown option '" + a + "' (see --help)");
    }
    // These tests wait until the whole list is read, so '--offline --backend URL' and the reverse
    // order fail alike.
    if (o.backend && o.offline) throw UsageError("options --backend and --offline exclude each other");
    if (o.replay && o.script) throw UsageError("options --replay and --script exclude each other");
    if (o.renderRate && !o.headless)
        throw UsageError("option --render-rate is for headless runs (--headless)");
    return o;
}

// A given --attract wins even in a headless run. Without one, either headless or replay is enough
// to give 0.
double attractSeconds(const Options& options) {
    if (options.attract) return *options.attract;
    return options.headless || options.replay ? 0.0 : kDefaultAttractSeconds;
}

std::string usageText() {
    // The defaults and limits in this text (20 and 3600 seconds, 1/60, 5 s) are typed by hand, so
    // a change to the constants or struct defaults must be repeated here. The text starts right
    // after the opening parenthesis to avoid a blank first line.
    return R"(Usage: kestrin-dash [options]
A portrait car chase: drive up the road, dodge traffic, outrun the police.

  --help               show this text and exit
  --version            show the version and exit
  --data-dir DIR       where preferences, the local leaderboard, screenshots and analytics live
                       (default: the per-user data folder)
  --headless           no window: fixed time steps, as fast as possible
  --frames N           stop after N frames (headless: required unless the script quits)
  --time-step S        seconds of real time per headless frame (default 1/60)
  --seed N             seed of the random source (headless default 1; window: from the clock)
  --script FILE        input script to play
  --trace FILE         write a JSON-lines trace to FILE ('-' for standard output)
  --probe-every N      add a probe line to the trace every N frames
  --road-groups FILE   replace the road object groups with those of FILE
  --backend URL        use the leaderboard server at URL (http:// or https://); headless, a frame
                       ends only when every request sent so far is answered (or has timed out
                       after 5 s), and the answers arrive on the next frame, so the same script
                       against the same server gives the same trace
  --offline            no leaderboard server: only the local row is shown
  --player NAME        the player name the sign-in yields ('' for no signed-in player)
  --language NAME      the system language (English, German, Korean, ...)
  --screen WxH         the screen size in pixels the game sees
  --safe-area T,R,B,L  pixels at the top, right, bottom and left edges that a notch or the home
                       indicator covers: the HUD and the windows' buttons keep clear of them
  --record FILE        write this run's replay to FILE (window runs also keep the last one
                       as last-run.replay in the data folder)
  --replay FILE        play the replay FILE back, headless or in the window, to the same frames,
                       messages and score; it brings its own seed, screen, time step, language,
                       player, road groups, attract time and stored settings, and runs in a scratch
                       data folder
  --render-rate FPS    headless: also draw offscreen FPS times a second of wall time, the simulation
                       keeping its fixed step (checks that drawing never changes the run)
  --attract SECONDS    after SECONDS at the main menu without input, the autopilot plays a demo
                       run until any input; 0 turns it off (default: 20 in the window, off headless;
                       a replay takes its own)

Keys: arrows or A/D change lanes, up is the turbo, escape is the back key, F11 toggles fullscreen.
A game controller works too: d-pad or left stick left/right, A for the turbo, start to pause,
back as the back key.
)";
}

} // namespace kd::app
