// The replay recorder: the copy kept in memory stops growing once a score could no longer carry it, while the
// saved file still holds every event, with a valid checksum, and nothing half-written is left behind.
#include "app/kestrin-dash/ReplayRecorder.h"
#include "replay/ReplaySupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kd::InputEvent;
using kd::Key;
using kd::app::Replay;
using kd::app::ReplayEvent;
using kd::app::ReplayRecorder;
using kd::test::TempFolder;

// Two calls give equal headers, so a recorder and a reference Replay can take one each and still
// be compared as text.
Replay header() {
    Replay r;
    r.seed = 7;
    r.language = "English";
    r.player = "Tester";
    r.roadGroupsSha256 = std::string(64, 'b');
    r.prefs = {{"HighScore", 10}, {"Op_Vibration", 1}, {"TutorialPlay", 0}};
    return r;
}

// Frame f presses and releases a lane key.
std::vector<ReplayEvent> eventsOf(int frames) {
    std::vector<ReplayEvent> out;
    for (int f = 0; f < frames; ++f) {
        // Even frames use Right and odd ones Left, two events a frame: eventsOf(10) holds 20
        // events on frames 0 to 9, already in frame order.
        out.push_back({f, InputEvent::keyDown(f % 2 ? Key::Left : Key::Right)});
        out.push_back({f, InputEvent::keyUp(f % 2 ? Key::Left : Key::Right)});
    }
    return out;
}

TEST(ReplayRecorder, MemoryStopsAtItsBoundWhileTheFileKeepsEveryEvent) {
    TempFolder folder;
    const std::string target = folder.file("run.replay");
    ReplayRecorder recorder(2000);
    recorder.begin(header(), target);
    // The reference collects the same events in a plain Replay, to be formatted in one go and
    // compared with the file the recorder wrote piece by piece.
    Replay whole = header();
    for (const auto& e : eventsOf(400)) {
        recorder.add(e);
        whole.events.push_back(e);
    }
    EXPECT_FALSE(recorder.fitsInMemory());
    EXPECT_FALSE(recorder.textOfFirstFrames(400)) << "too long to go with a score";
    EXPECT_TRUE(recorder.kept().events.empty()) << "nothing of it is kept";
    EXPECT_EQ(recorder.eventCount(), 800u);
    EXPECT_FALSE(std::filesystem::exists(target)) << "the file appears only once it is complete";

    recorder.save(401, true);
    // Frame count and quit flag reach the recorder only through save, so the reference needs the
    // same two values or the texts would differ.
    whole.frames = 401;
    whole.quit = true;
    const std::string text = kd::test::readAll(target);
    EXPECT_EQ(text, kd::app::formatReplay(whole)) << "the same file as one written whole";
    EXPECT_EQ(kd::app::loadReplay(target).events.size(), 800u);
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    EXPECT_TRUE(recorder.saved());
}

TEST(ReplayRecorder, AScoresCopyHoldsTheFramesBeforeItAndParses) {
    ReplayRecorder recorder(60'000);
    recorder.begin(header(), std::nullopt);
    for (const auto& e : eventsOf(10))
        recorder.add(e);
    // Frames count from 0, so frame 10 is the eleventh: the first 10 frames end at frame 9, which
    // leaves this event out of the copy but in kept(), 20 against 21.
    recorder.add({10, InputEvent::answer(1)}); // an alert answer noted for the next frame
    const auto text = recorder.textOfFirstFrames(10);
    ASSERT_TRUE(text);
    const Replay copy = kd::app::parseReplay(*text, "copy");
    EXPECT_EQ(copy.events.size(), 20u) << "the answer of frame 10 is not part of the first 10 frames";
    EXPECT_EQ(copy.frames, 10);
    EXPECT_FALSE(copy.quit);
    EXPECT_EQ(copy.player, "Tester");
    EXPECT_EQ(recorder.kept().events.size(), 21u);
    EXPECT_TRUE(recorder.saved()) << "nothing to save without a file";
}

TEST(ReplayRecorder, AnUnfinishedRecordingLeavesTheOldFileAndNoPart) {
    TempFolder folder;
    const std::string target = folder.file("last-run.replay");
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the recorder starts.
    std::ofstream(target) << "the previous run's replay";
    {
        // The inner block destroys the recorder without a save; its destructor has to remove the
        // .part file before the checks that follow.
        ReplayRecorder recorder(60'000);
        recorder.begin(header(), std::nullopt);
        recorder.saveTo(target);
        recorder.add({0, InputEvent::keyDown(Key::Left)});
        EXPECT_THROW(recorder.saveTo(folder.file("other.replay")), std::logic_error)
            << "the file is chosen before the first event";
        // The refused second saveTo must not disturb the recording already under way to the first
        // target.
        EXPECT_TRUE(std::filesystem::exists(target + ".part"));
    }
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    std::ifstream in(target);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "the previous run's replay");

    ReplayRecorder unwritable(60'000);
    // A target that cannot be opened is reported by begin itself, before any event is recorded.
    EXPECT_THROW(unwritable.begin(header(), folder.file("no-such-folder/run.replay")), kd::app::ReplayError);
}

TEST(ReplayRecorder, ARunBeyondWhatAReplayMayHoldSavesNoFileAndSaysWhy) {
    TempFolder folder;
    const std::filesystem::path target = folder.file("long.replay");
    {
        // Too many frames.
        ReplayRecorder recorder(1024);
        recorder.begin(header(), target);
        recorder.add({0, InputEvent::keyDown(Key::Left)});
        try {
            recorder.save(kd::app::kMaxReplayFrames + 1, true);
            ADD_FAILURE() << "saved";
        } catch (const kd::app::ReplayError& e) {
            EXPECT_NE(std::string(e.what()).find("more than the"), std::string::npos) << e.what();
        }
        // After the refusal saved() is true, so a caller that asks again finds nothing left to
        // save.
        EXPECT_TRUE(recorder.saved()) << "said once";
    }
    {
        // Too many bytes: the file is given up as soon as it would pass the bound.
        ReplayRecorder recorder(1024);
        recorder.begin(header(), target);
        const auto event = InputEvent::pointer(InputEvent::Kind::PointerMove, {359.123456f, 1116.54321f});
        std::int64_t frame = 0;
        // An independent tally of the file's size: the header, then each event's text plus one
        // byte for its line end.
        std::size_t bytes = kd::app::formatReplayHeader(header()).size();
        const std::filesystem::path part = target.string() + ".part";
        // The frame cap ends the loop even if the recorder never gives the file up.
        while (frame < 4'000'000) {
            const ReplayEvent next{frame++, event};
            bytes += kd::app::formatReplayEvent(next).size() + 1;
            recorder.add(next);
            // The disk is looked at once in 4096 events, so the loop may notice the removal up to
            // that many events late.
            if (frame % 4096 == 0 && !std::filesystem::exists(part)) break;
        }
        EXPECT_FALSE(std::filesystem::exists(part)) << "no half file is left";
        // The slack is 4096 * 64 = 262144 bytes, one polling interval at 64 bytes an event,
        // allowed on both sides of the bound.
        EXPECT_GT(bytes + 4096 * 64, kd::app::kMaxReplayBytes) << "not given up well before the bound";
        EXPECT_LT(bytes - 4096 * 64, kd::app::kMaxReplayBytes);
        EXPECT_THROW(recorder.save(frame, true), kd::app::ReplayError);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
