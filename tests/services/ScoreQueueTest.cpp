// The score queue file: what is queued survives a new start, the bound drops the oldest, removal is by
// submission id, and a damaged file is moved aside with one warning.
#include "engine/services/ScoreQueue.h"
#include "engine/storage/AtomicFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using kd::QueuedScore;
using kd::ScoreQueue;
using kd::test::TempFolder;

// Checks the queue of unsent scores by filling it, opening the same file again and comparing what
// is read back. An Opened holds one ScoreQueue and the warnings it gives. warnings is declared
// before queue because the queue may report a damaged file while it is being constructed, and the
// callback needs a finished vector by then. The callback also keeps `this`, so an Opened must not
// be moved.
struct Opened {
    std::vector<std::string> warnings;
    std::unique_ptr<ScoreQueue> queue;
    explicit Opened(const std::filesystem::path& file)
        : queue(std::make_unique<ScoreQueue>(file, [this](const std::string& w) { warnings.push_back(w); })) {
    }
};

// Every field but the account and the replay follows from n, so the score alone tells which entry
// it is: Score(3) has the id id-3, the score 3 and the attribute SCORE "3".
QueuedScore Score(int n) {
    return {"id-" + std::to_string(n), "Kimand", n, {{"SCORE", std::to_string(n)}, {"REPLAY", "AAAA"}}};
}

TEST(ScoreQueue, KeepsItsScoresInOrderAcrossStarts) {
    TempFolder dir;
    const std::filesystem::path file = dir.file(ScoreQueue::FileName);
    {
        Opened first(file);
        EXPECT_TRUE(first.queue->scores().empty());
        for (int n = 1; n <= 3; ++n)
            first.queue->push(Score(n));
        // remove tells whether the id was queued, so the unknown id-9 gives false and changes
        // nothing.
        EXPECT_TRUE(first.queue->remove("id-2"));
        EXPECT_FALSE(first.queue->remove("id-9"));
    }
    Opened again(file);
    // Taking out the middle entry keeps the order of the others: 1, then 3.
    EXPECT_EQ(again.queue->scores(), (std::vector<QueuedScore>{Score(1), Score(3)}));
    EXPECT_TRUE(again.warnings.empty());
    EXPECT_FALSE(std::filesystem::exists(kd::atomicTempPathFor(file)));
    // Nothing that signs in is written: only ids, account names, scores and event attributes.
    EXPECT_EQ(kd::test::readAll(file).find("token"), std::string::npos);
}

TEST(ScoreQueue, DropsTheOldestBeyondItsBound) {
    TempFolder dir;
    Opened opened(dir.file(ScoreQueue::FileName));
    // Two more than the bound: scores 1 and 2 are dropped, so the front is 3. Each dropped score
    // gives its own warning, which makes 2.
    for (int n = 1; n <= static_cast<int>(ScoreQueue::MaxScores) + 2; ++n)
        opened.queue->push(Score(n));
    const auto& scores = opened.queue->scores();
    ASSERT_EQ(scores.size(), ScoreQueue::MaxScores);
    EXPECT_EQ(scores.front().score, 3);
    EXPECT_EQ(scores.back().score, static_cast<int>(ScoreQueue::MaxScores) + 2);
    EXPECT_EQ(opened.warnings.size(), 2u);
    // The first queue is still open here, so its scores have to be in the file already and not
    // only after it is destroyed.
    Opened again(dir.file(ScoreQueue::FileName));
    EXPECT_EQ(again.queue->scores(), scores);
}

TEST(ScoreQueue, ADamagedFileIsMovedAsideWithOneWarning) {
    // Builds a list that is valid except for its length: counting from 0 up to and including
    // MaxScores gives one entry too many, each with its own id.
    const std::string tooMany = [] {
        std::string list;
        for (std::size_t i = 0; i <= ScoreQueue::MaxScores; ++i)
            list += std::string(i ? "," : "") + R"({"submission":"a)" + std::to_string(i) +
                    R"(","account":"K","score":1,"attributes":{}})";
        return R"({"version":1,"scores":[)" + list + "]}";
    }();
    const std::pair<const char*, std::string> cases[] = {
        {"cut off", R"({"version":1,"scores":[{"submission":"a","acc)"},
        {"not JSON", "\x01\x02garbage"},
        {"another version", R"({"version":2,"scores":[]})"},
        {"a version that is a text", R"({"version":"1","scores":[]})"},
        {"no list", R"({"version":1})"},
        {"a field missing", R"({"version":1,"scores":[{"submission":"a","score":1,"attributes":{}}]})"},
        {"a score out of range",
         R"({"version":1,"scores":[{"submission":"a","account":"K","score":-1,"attributes":{}}]})"},
        {"an attribute not a text",
         R"({"version":1,"scores":[{"submission":"a","account":"K","score":1,"attributes":{"SCORE":1}}]})"},
        {"over the bound", tooMany},
        {"too large", std::string(ScoreQueue::MaxFileBytes + 1, ' ')},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        TempFolder dir;
        const std::filesystem::path file = dir.file(ScoreQueue::FileName);
        // Binary mode writes the text unchanged, so it can be compared byte for byte with the file
        // that was moved aside. The stream closes with this statement, before the queue opens the
        // file.
        std::ofstream(file, std::ios::binary) << text;
        Opened opened(file);
        EXPECT_TRUE(opened.queue->scores().empty());
        ASSERT_EQ(opened.warnings.size(), 1u);
        EXPECT_NE(opened.warnings[0].find("damaged"), std::string::npos) << opened.warnings[0];
        // The damaged file is moved, not copied: its old name is free again, and its full content
        // is kept under the new name.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(kd::test::readAll(dir.file(std::string(ScoreQueue::FileName) + ".damaged")), text);
        // The queue goes on in a new file.
        opened.queue->push(Score(7));
        // The new file reads back without a warning, so one damaged file is reported at one start
        // only.
        Opened again(file);
        EXPECT_EQ(again.queue->scores(), std::vector<QueuedScore>{Score(7)});
        EXPECT_TRUE(again.warnings.empty());
    }
}

TEST(ScoreQueue, SubmissionIdsAreFreshAndPlain) {
    const std::string a = ScoreQueue::NewSubmissionId(), b = ScoreQueue::NewSubmissionId();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 32u);
    // Finding no character outside the set means that all 32 are lowercase hexadecimal digits.
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

} // namespace
