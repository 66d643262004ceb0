// The replay file: every event kind and header field survives writing and reading exactly, and a malformed,
// cut or edited file is refused with its file name and the offending line.
#include "app/kestrin-dash/Replay.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using kd::InputEvent;
using kd::Key;
using kd::app::Replay;
using kd::app::ReplayError;
using Kind = InputEvent::Kind;

Replay sample() {
    Replay r;
    // This is 2^64 - 1, the largest 64-bit unsigned value. A reader that went through a signed
    // integer or a double would not give it back.
    r.seed = 18446744073709551615ull;
    r.screenWidth = 1080;
    r.screenHeight = 1920;
    // 1/60 has no finite binary or decimal form, so the text must carry enough digits to rebuild
    // the same double.
    r.timeStep = 1.0 / 60.0;
    r.language = "Korean";
    // The name mixes a non-ASCII letter, spaces, double quotes and an apostrophe. The player is
    // written as a quoted text, so the inner quotes must not end it early.
    r.player = "J\u00fcrgen \"J\" O'Neil";
    r.roadGroupsFile = "/tmp/my groups.json";
    // A SHA-256 digest has 64 hex digits, so this one is well formed, though it was not computed
    // from a file.
    r.roadGroupsSha256 = std::string(64, 'a');
    r.prefs = {{"HighScore", 1234}, {"Op_Vibration", 0}, {"TutorialPlay", 1}};
    // Frames never go down along the list, which the parser demands. Frames 4, 5 and 9 hold two
    // events each, so the order within one frame has to survive as well.
    r.events = {{0, InputEvent::screen(410, 729)},
                {3, InputEvent::keyDown(Key::Left)},
                {4, InputEvent::keyUp(Key::Left)},
                {4, InputEvent::pointer(Kind::PointerDown, {359.123456f, 1116.5f})},
                {5, InputEvent::pointer(Kind::PointerMove, {1.0e-3f, 7.0f})},
                {5, InputEvent::pointer(Kind::PointerUp, {359.123456f, 1116.5f})},
                {9, InputEvent::of(Kind::Pause)},
                {9, InputEvent::of(Kind::Resume)},
                {10, InputEvent::answer(1)},
                {11, InputEvent::keyDown(Key::Escape)},
                {12, InputEvent::of(Kind::Quit)}};
    // One more than the frame of the last event: frames count from 0, so 13 frames run from 0 to
    // 12. An end of 12 with the same events is refused further down.
    r.frames = 13;
    r.quit = true;
    return r;
}

// `text` with its line `line` replaced by `bad` and the checksum recomputed (so only that line is wrong)
// must be refused with an error naming `why`.
void expectRefusedWithLine(const std::string& text, const std::string& line, const char* bad,
                           const std::string& why) {
    std::string broken = text;
    // Only the first match is replaced, so `line` must not occur earlier in the text, not even as
    // part of a longer line.
    const std::size_t at = broken.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    broken.replace(at, line.size(), bad);
    // The body ends at the first "check ", so no earlier line of the text may contain that word
    // followed by a space.
    broken = broken.substr(0, broken.find("check "));
    // The right side is evaluated before the append, so the digest covers the body alone and not
    // the check line itself.
    broken += "check " + kd::app::sha256Hex(broken) + "\n";
    try {
        kd::app::parseReplay(broken, "a.replay");
        ADD_FAILURE() << "accepted";
    } catch (const ReplayError& e) {
        EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
}

TEST(ReplayFormat, EveryFieldAndEventSurvivesARoundTrip) {
    const Replay in = sample();
    const std::string text = kd::app::formatReplay(in);
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    EXPECT_EQ(text.rfind("kestrin-dash-replay 1\n", 0), 0u) << "the first line names the format and version";
    const Replay out = kd::app::parseReplay(text, "sample.replay");
    EXPECT_EQ(out.seed, in.seed);
    EXPECT_EQ(out.screenWidth, 1080);
    EXPECT_EQ(out.screenHeight, 1920);
    EXPECT_EQ(out.timeStep, in.timeStep) << "the time step is written to the last bit";
    EXPECT_EQ(out.language, in.language);
    EXPECT_EQ(out.player, in.player);
    EXPECT_EQ(out.roadGroupsFile, in.roadGroupsFile);
    EXPECT_EQ(out.roadGroupsSha256, in.roadGroupsSha256);
    EXPECT_EQ(out.prefs, in.prefs);
    EXPECT_EQ(out.frames, 13);
    EXPECT_TRUE(out.quit);
    // Fatal on a mismatch, because the loop indexes out.events by the size of in.events.
    ASSERT_EQ(out.events.size(), in.events.size());
    for (std::size_t i = 0; i < in.events.size(); ++i) {
        const auto& a = in.events[i];
        const auto& b = out.events[i];
        EXPECT_EQ(b.frame, a.frame) << i;
        EXPECT_EQ(b.event.kind, a.event.kind) << i;
        EXPECT_EQ(b.event.key, a.event.key) << i;
        EXPECT_EQ(b.event.at, a.event.at) << i << ": pointer positions are exact";
        EXPECT_EQ(b.event.value, a.event.value) << i;
        EXPECT_EQ(b.event.width, a.event.width) << i;
        EXPECT_EQ(b.event.height, a.event.height) << i;
    }
    // Writing the parsed replay again must give the same bytes. This also catches a lost field
    // that the comparisons above leave out, as long as it shows in the text.
    EXPECT_EQ(kd::app::formatReplay(out), text);
}

TEST(ReplayFormat, ShippedGroupsAndAnEmptyPlayerAreKept) {
    Replay in = sample();
    // An empty optional stands for the shipped groups, which is different from a path that is an
    // empty string.
    in.roadGroupsFile.reset();
    in.player = ""; // the sign-in finds no user
    // The frame count stays 13, so this is also a run that steps without a single event and ends
    // without a quit.
    in.events.clear();
    in.quit = false;
    const Replay out = kd::app::parseReplay(kd::app::formatReplay(in), "x");
    EXPECT_FALSE(out.roadGroupsFile);
    EXPECT_EQ(out.player, "");
    EXPECT_TRUE(out.events.empty());
    EXPECT_FALSE(out.quit);
}

// The sample's text with line `line` (1-based) replaced by `with` (nullptr: removed), checksum kept as is.
std::string edited(int line, const char* with) {
    // getline drops each newline and the loop puts it back, so the other lines stay as they were.
    // An empty `with` leaves a blank line, while nullptr takes the line out and moves the later
    // ones up by one.
    std::istringstream in(kd::app::formatReplay(sample()));
    std::string out, raw;
    for (int n = 1; std::getline(in, raw); ++n) {
        if (n == line) {
            if (with) out += std::string(with) + "\n";
        } else {
            out += raw + "\n";
        }
    }
    return out;
}

// The sample's text with a new checksum over the edited content (a well-formed but wrong file).
std::string resealed(const std::string& text) {
    // The last "check " is taken here, so the old check line is dropped and the rest is hashed as
    // it stands, edits included.
    const std::string body = text.substr(0, text.rfind("check "));
    return body + "check " + kd::app::sha256Hex(body) + "\n";
}

// The sample's text up to the line that starts with `line`.
std::string cutBefore(const std::string& line) {
    const std::string text = kd::app::formatReplay(sample());
    // The + 1 keeps the newline that ends the previous line. If nothing matches, npos + 1 wraps to
    // 0 and the result is an empty text.
    return text.substr(0, text.find("\n" + line) + 1);
}

TEST(ReplayFormat, TheAttractModesIdleTimeIsKeptAndAReplayWithoutItHasNoLine) {
    Replay in = sample();
    EXPECT_EQ(kd::app::formatReplay(in).find("attract"), std::string::npos) << "no demo: the old header";
    in.attractSeconds = 12.5;
    const std::string text = kd::app::formatReplay(in);
    EXPECT_EQ(kd::app::parseReplay(text, "a.replay").attractSeconds, 12.5);
    // Zero, a negative number, a value over the ceiling, a word and a missing value must all give
    // the same message. The checksum is renewed for each, so the refusal can come only from this
    // line.
    for (const char* bad : {"attract 0", "attract -3", "attract 3601", "attract soon", "attract"}) {
        SCOPED_TRACE(bad);
        expectRefusedWithLine(text, "attract 12.5", bad, "'attract' needs idle seconds");
    }
}

TEST(ReplayFormat, SafeAreaInsetsAreKeptInTheHeaderAndAsEventsAndAReplayWithoutThemHasNoLine) {
    Replay in = sample();
    EXPECT_EQ(kd::app::formatReplay(in).find("safe-area"), std::string::npos) << "no insets: the old header";
    // Four different numbers, so two sides swapped in writing or reading would show.
    in.safeArea = {141, 3, 102, 0};
    // Frame 2 goes between the events of frames 0 and 3, at index 1, because the parser refuses
    // frames that go back.
    in.events.insert(in.events.begin() + 1, {2, InputEvent::safeArea({96, 0, 68, 12})});
    const std::string text = kd::app::formatReplay(in);
    EXPECT_NE(text.find("\nsafe-area 141 3 102 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n2 safe-area 96 0 68 12\n"), std::string::npos) << text;
    const Replay out = kd::app::parseReplay(text, "a.replay");
    EXPECT_EQ(out.safeArea, in.safeArea);
    ASSERT_EQ(out.events.size(), in.events.size());
    EXPECT_EQ(out.events[1].event.kind, Kind::SafeArea);
    EXPECT_EQ(out.events[1].event.insets, (kd::SafeArea{96, 0, 68, 12}));
    EXPECT_EQ(kd::app::formatReplay(out), text);
    // In turn: too few numbers, too many, a negative one, one over the ceiling, a letter and a
    // fraction.
    for (const char* bad : {"safe-area 1 2 3", "safe-area 1 2 3 4 5", "safe-area -1 0 0 0",
                            "safe-area 4097 0 0 0", "safe-area a 0 0 0", "safe-area 1.5 0 0 0"}) {
        SCOPED_TRACE(bad);
        expectRefusedWithLine(text, "safe-area 141 3 102 0", bad, "'safe-area' needs four pixel counts");
    }
}

TEST(ReplayFormat, RefusesMalformedFilesNamingTheLine) {
    // Lines of the sample: 1 magic, 2 seed, 3 screen, 4 time-step, 5 language, 6 player, 7 road-groups,
    // 8-10 prefs, 11 events, 12-22 events, 23 end, 24 check.
    struct Case {
        const char* what;
        std::string text;
        // The line the message must name; 0 means that the message carries only the file name.
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"not a replay", edited(1, "kestrin-dash-script 1"), 1, "not a replay"},
        {"a later format", edited(1, "kestrin-dash-replay 2"), 1, "version '2' is not supported"},
        {"no seed", edited(2, nullptr), 10, "no 'seed' line"},
        {"seed twice", edited(3, "seed 4"), 3, "'seed' is given twice"},
        {"tiny screen", edited(3, "screen 10x10"), 3, "'screen' needs WxH"},
        {"zero time step", edited(4, "time-step 0"), 4, "'time-step' needs seconds"},
        {"unquoted player", edited(6, "player bob"), 6, "'player' needs a quoted text"},
        {"bad digest", edited(7, "road-groups shipped 1234"), 7, "'road-groups' needs"},
        {"unknown setting", edited(8, "pref Volume 3"), 8, "'pref' needs a stored setting"},
        {"unknown header", edited(8, "speed 3"), 8, "unknown header line 'speed'"},
        {"unknown kind", edited(13, "3 jump"), 13, "unknown event kind 'jump'"},
        {"unknown key", edited(13, "3 key-down f13"), 13, "unknown key 'f13'"},
        {"missing pointer y", edited(15, "4 pointer-down 359"), 15, "'pointer-down' takes 2 arguments"},
        {"pointer not a number", edited(15, "4 pointer-down x 2"), 15, "needs two pixel numbers"},
        {"answer out of range", edited(20, "10 answer 2"), 20, "the button 0 or 1"},
        {"frames going back", edited(20, "2 answer 1"), 20, "frame 2 comes after frame 9"},
        {"negative frame", edited(13, "-3 key-down left"), 13, "FRAME 0 or more"},
        {"event after the end", edited(23, "end 12 quit"), 23, "events up to frame 12"},
        {"bad end", edited(23, "end 13 stop"), 23, "'end' needs the number of frames"},
        {"blank line", edited(12, ""), 12, "blank line"},
        {"edited event", edited(13, "3 key-down right"), 24, "checksum does not match"},
        {"edited header", edited(2, "seed 5"), 24, "checksum does not match"},
        {"cut short", edited(24, nullptr), 23, "has no 'check' line"},
        {"cut in the events", cutBefore("5 pointer-move"), 15, "ends before its 'end' line"},
        {"text after the check", kd::app::formatReplay(sample()) + "extra\n", 25, "nothing may follow"},
        {"empty", "", 0, "is empty"},
        {"resealed but broken", resealed(edited(23, "end 5 quit")), 23, "events up to frame 12"},
    };
    for (const auto& c : cases) {
        try {
            kd::app::parseReplay(c.text, "runs/bad.replay");
            ADD_FAILURE() << c.what << ": was accepted";
        } catch (const ReplayError& e) {
            const std::string text = e.what();
            if (c.line > 0)
                EXPECT_EQ(text.rfind("runs/bad.replay:" + std::to_string(c.line) + ": ", 0), 0u)
                    << c.what << ": " << text;
            else
                EXPECT_EQ(text.rfind("runs/bad.replay:", 0), 0u) << c.what << ": " << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << c.what << ": one line";
        }
    }
}

// The expected type is std::invalid_argument and not ReplayError, since here the event handed in
// is at fault and no file is being read.
TEST(ReplayFormat, ControlPressesAreNotWritten) {
    // A gamepad's control press is stored as the pointer press it became, never by name.
    EXPECT_THROW(kd::app::formatReplayEvent({0, InputEvent::controlDown({"hud.turbo"})}),
                 std::invalid_argument);
}

TEST(ReplayFormat, ARunLongerThanAReplayMayHoldIsRefused) {
    // The first two rows pin the limit from both sides. The last does not fit in 32 bits, where it
    // would wrap to 3567587328, so the count must stay 64-bit all the way.
    const std::pair<std::int64_t, bool> cases[] = {{kd::app::kMaxReplayFrames, true},
                                                   {kd::app::kMaxReplayFrames + 1, false},
                                                   {1'000'000'000'000, false}};
    for (const auto& [frames, accepted] : cases) {
        SCOPED_TRACE(frames);
        Replay r = sample();
        r.frames = frames;
        // Writing does not enforce the limit. The text gets a valid checksum even for too many
        // frames, so it is the parser that has to refuse it.
        const std::string text = kd::app::formatReplay(r);
        if (accepted) {
            EXPECT_EQ(kd::app::parseReplay(text, "long.replay").frames, frames);
            continue;
        }
        try {
            kd::app::parseReplay(text, "long.replay");
            ADD_FAILURE() << "accepted";
        } catch (const ReplayError& e) {
            EXPECT_NE(std::string(e.what()).find("more than the"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("long.replay:"), std::string::npos) << e.what();
        }
    }
}

TEST(ReplayFormat, AFileThatNeverEndsOrIsAFolderIsRefusedWithoutReadingItAll) {
    // /dev/zero never reports an end, so a loader that read everything before checking the size
    // would hang or run out of memory instead of failing. Both paths need a Unix-like system.
    const std::pair<const char*, const char*> cases[] = {{"/dev/zero", "larger than"}, {"/", "is a folder"}};
    for (const auto& [path, says] : cases) {
        SCOPED_TRACE(path);
        try {
            kd::app::loadReplay(path);
            ADD_FAILURE() << "accepted";
        } catch (const ReplayError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
            // The path is followed directly by the colon and a space, with no line number, because
            // the file is refused as a whole.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(path) + ": ", 0), 0u) << e.what();
        }
    }
}

} // namespace
