// The file of the servers' last leaderboard answers: what is kept survives a new start and is replaced by
// the next answer, only the own server's answers are given, the bounds forget the oldest, and a damaged
// file reads as no copy with one warning.
#include "engine/services/BoardCopy.h"
#include "engine/storage/AtomicFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using kd::BoardCopy;
using kd::test::TempFolder;
using nlohmann::json;

// Checks the stored leaderboard answers and player ids by opening, changing and reopening a copy
// in a temporary folder. An Opened ties one BoardCopy to a file and a server address and collects
// its warnings. What one Opened keeps is then looked up through another on the same file, with the
// same or another address. Answers are found by their query text, player ids by account name.
// Server is the address most tests use, and the refused addresses below are variations of it.
const std::string Server = "https://board.example:8787";
// The query text is the key: a path and its parameters as JSON. The same text has to be used for
// keep and answer.
const std::string Top = R"(/v1/leaderboards/HIGH_SCORE {"count":"5"})";

// warnings is declared before copy because the constructor of BoardCopy may already report a
// damaged file; the other way round the callback would write into a vector that does not exist
// yet. The callback keeps `this`, so an Opened must not be moved.
struct Opened {
    std::vector<std::string> warnings;
    std::unique_ptr<BoardCopy> copy;
    Opened(const std::filesystem::path& file, const std::string& server)
        : copy(std::make_unique<BoardCopy>(file, server,
                                           [this](const std::string& w) { warnings.push_back(w); })) {}
};

// Builds an answer with one row. json::array makes `data` a list that holds the row as an object,
// whatever the braces alone would be taken for.
json Board(const std::string& name, int score) {
    return {{"data", json::array({{{"userId", "1"}, {"rank", 1}, {"userName", name}, {"SCORE", score}}})}};
}

TEST(BoardCopy, KeepsTheLastAnswerOfEachQueryAcrossStarts) {
    TempFolder dir;
    const std::filesystem::path file = dir.file(BoardCopy::FileName);
    {
        Opened first(file, Server);
        EXPECT_EQ(first.copy->answer(Top), std::nullopt);
        first.copy->keep(Top, Board("Ann", 10));
        first.copy->keep(Top, Board("Bo", 20)); // replaces the first
        // A different query with an answer of another shape; it has to stand beside the first one
        // and not replace it.
        first.copy->keep("/v1/leaderboards/entries {}", {{"HIGH_SCORE", json::array()}});
        first.copy->keepPlayer("Kimand", "7");
        first.copy->keepPlayer("Kimand", "8");
        // The newer answer is given at once, before the file is opened again.
        EXPECT_EQ(first.copy->answer(Top), Board("Bo", 20));
    }
    Opened again(file, Server + "/"); // the same server, written with a trailing slash
    EXPECT_EQ(again.copy->answer(Top), Board("Bo", 20));
    EXPECT_EQ(again.copy->answer("/v1/leaderboards/entries {}"), json({{"HIGH_SCORE", json::array()}}));
    EXPECT_EQ(again.copy->player("Kimand"), "8");
    EXPECT_EQ(again.copy->player("Boand"), std::nullopt);
    EXPECT_TRUE(again.warnings.empty());
    // A finished write leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(kd::atomicTempPathFor(file)));
}

TEST(BoardCopy, AnotherServersCopyIsNeverGiven) {
    TempFolder dir;
    const std::filesystem::path file = dir.file(BoardCopy::FileName);
    Opened first(file, Server);
    first.copy->keep(Top, Board("Ann", 10));
    first.copy->keepPlayer("Kimand", "7");
    // Each address differs from Server in one part: the port, the scheme, the host, or an added
    // path. One differing part is enough to get nothing.
    for (const std::string other : {"https://board.example:8788", "http://board.example:8787",
                                    "https://other.example:8787", "https://board.example:8787/api"}) {
        SCOPED_TRACE(other);
        Opened elsewhere(file, other);
        EXPECT_EQ(elsewhere.copy->answer(Top), std::nullopt);
        EXPECT_EQ(elsewhere.copy->player("Kimand"), std::nullopt);
    }
    // Each server keeps its own: another server's answers leave this one's as they were.
    {
        // All servers share one file, so writing for this server has to carry over what Server
        // stored. The query and the account are the same on purpose: only the address keeps the
        // entries apart.
        Opened second(file, "https://other.example:8787");
        second.copy->keep(Top, Board("Zed", 99));
        second.copy->keepPlayer("Kimand", "42");
    }
    Opened back(file, Server);
    EXPECT_EQ(back.copy->answer(Top), Board("Ann", 10));
    EXPECT_EQ(back.copy->player("Kimand"), "7");
}

TEST(BoardCopy, TheBoundsForgetWhatWasUsedLongestAgo) {
    TempFolder dir;
    const std::filesystem::path file = dir.file(BoardCopy::FileName);
    const auto serverName = [](std::size_t i) { return "http://s" + std::to_string(i) + ".example"; };
    const auto query = [](std::size_t i) {
        return "/v1/leaderboards/entries {\"player\":\"" + std::to_string(i) + "\"}";
    };
    {
        Opened one(file, Server);
        // The loop runs up to and including the bound, so one answer too many is kept. With a
        // bound of 8 these are queries 0 to 8, and query 0 is the one that has to go.
        for (std::size_t i = 0; i <= BoardCopy::MaxAnswers; ++i)
            one.copy->keep(query(i), Board("P" + std::to_string(i), static_cast<int>(i)));
        // The same for player ids: account0 is one too many and is forgotten, account1 stays.
        for (std::size_t i = 0; i <= BoardCopy::MaxPlayers; ++i)
            one.copy->keepPlayer("account" + std::to_string(i), std::to_string(i));
        EXPECT_EQ(one.copy->answer(query(0)), std::nullopt);
        EXPECT_EQ(one.copy->answer(query(1)), Board("P1", 1));
        EXPECT_EQ(one.copy->answer(query(BoardCopy::MaxAnswers)), Board("P8", 8));
        EXPECT_EQ(one.copy->player("account0"), std::nullopt);
        EXPECT_EQ(one.copy->player("account1"), "1");
        // An answer larger than the bound is not kept; the one kept before stays.
        json huge = Board("Ann", 1);
        // The padding alone fills the bound, so the answer with its other fields is larger than
        // allowed.
        huge["padding"] = std::string(BoardCopy::MaxAnswerBytes, 'x');
        one.copy->keep(query(1), huge);
        EXPECT_EQ(one.copy->answer(query(1)), Board("P1", 1));
    }
    // More servers than the bound: the one used longest ago is forgotten, the others are kept.
    for (std::size_t i = 1; i <= BoardCopy::MaxServers; ++i) {
        // Each pass opens the file for a new server. After MaxServers of them Server is the one
        // used longest ago, and one more than fits.
        Opened other(file, serverName(i));
        other.copy->keep(Top, Board("S" + std::to_string(i), static_cast<int>(i)));
    }
    // query(1) was still answered above, so nothing here means that the whole server was forgotten
    // and not just one answer.
    EXPECT_EQ(Opened(file, Server).copy->answer(query(1)), std::nullopt);
    for (std::size_t i = 1; i <= BoardCopy::MaxServers; ++i)
        EXPECT_EQ(Opened(file, serverName(i)).copy->answer(Top),
                  Board("S" + std::to_string(i), static_cast<int>(i)));
    // A file over this size would be read as damaged at the next start, as the "too large" case
    // below shows, so a copy filled to its bounds has to stay under it.
    EXPECT_LT(std::filesystem::file_size(file), BoardCopy::MaxFileBytes);
}

TEST(BoardCopy, ADamagedFileIsReadAsNoneWithOneWarningAndReplacedByTheNextAnswer) {
    // The base of the damaged documents. It must be readable itself, otherwise the cases built
    // from it would fail for a different reason than their name says; the end of the test checks
    // that.
    const json good = {
        {"version", 1},
        {"servers", json::array({{{"server", Server},
                                  {"answers", json::array({{{"query", Top}, {"answer", Board("Ann", 1)}}})},
                                  {"players", json::array()}}})}};
    // Changes a copy of the good document, so no case sees the damage of another.
    const auto with = [&](const std::function<void(json&)>& change) {
        json doc = good;
        change(doc);
        return doc.dump();
    };
    const std::pair<const char*, std::string> cases[] = {
        {"cut off", good.dump().substr(0, 40)},
        {"not JSON", "\x01\x02garbage"},
        {"another version", with([](json& d) { d["version"] = 2; })},
        {"a version that is a text", with([](json& d) { d["version"] = "1"; })},
        {"no list of servers", with([](json& d) { d.erase("servers"); })},
        {"an answer not an object", with([](json& d) { d["servers"][0]["answers"][0]["answer"] = 5; })},
        {"a query twice",
         with([](json& d) { d["servers"][0]["answers"].push_back(d["servers"][0]["answers"][0]); })},
        {"a player id not a text", with([](json& d) {
             // The id is the number 7 here, where keepPlayer takes it as text.
             d["servers"][0]["players"] = json::array({{{"account", "K"}, {"player", 7}}});
         })},
        {"no list of players", with([](json& d) { d["servers"][0].erase("players"); })},
        {"too many answers", with([](json& d) {
             // The good document already has one answer, so adding MaxAnswers more makes one too
             // many. The queries are all different, so the case is not caught as a repeated query.
             for (std::size_t i = 0; i < BoardCopy::MaxAnswers; ++i)
                 d["servers"][0]["answers"].push_back(
                     {{"query", "q" + std::to_string(i)}, {"answer", json::object()}});
         })},
        {"an answer larger than the copy keeps", with([](json& d) {
             d["servers"][0]["answers"][0]["answer"]["padding"] = std::string(BoardCopy::MaxAnswerBytes, 'x');
         })},
        {"too large", std::string(BoardCopy::MaxFileBytes + 1, ' ')},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        TempFolder dir;
        const std::filesystem::path file = dir.file(BoardCopy::FileName);
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the copy opens it.
        std::ofstream(file, std::ios::binary) << text;
        Opened opened(file, Server);
        EXPECT_EQ(opened.copy->answer(Top), std::nullopt);
        // Stops the test when there is no warning, because the next check reads the first one.
        ASSERT_EQ(opened.warnings.size(), 1u);
        EXPECT_NE(opened.warnings[0].find("leaderboard copy " + file.string() + " is damaged"),
                  std::string::npos)
            << opened.warnings[0];
        // The copy still works after a damaged start: the next answer replaces the file, and the
        // opening after that reads it without a warning.
        opened.copy->keep(Top, Board("Bo", 2));
        Opened again(file, Server);
        EXPECT_EQ(again.copy->answer(Top), Board("Bo", 2));
        EXPECT_TRUE(again.warnings.empty());
    }
    // The good document itself reads (the cases above each break one thing of it).
    TempFolder dir;
    std::ofstream(dir.file(BoardCopy::FileName), std::ios::binary) << good.dump();
    Opened opened(dir.file(BoardCopy::FileName), Server);
    EXPECT_EQ(opened.copy->answer(Top), Board("Ann", 1));
    EXPECT_TRUE(opened.warnings.empty());
}

TEST(BoardCopy, AFileThatCannotBeWrittenKeepsTheAnswersForTheSession) {
    TempFolder dir;
    // The name of the temporary file a replacement writes first is taken by a folder: every write fails.
    const std::filesystem::path file = dir.file(BoardCopy::FileName);
    std::filesystem::create_directories(kd::atomicTempPathFor(file));
    Opened opened(file, Server);
    opened.copy->keep(Top, Board("Ann", 1));
    EXPECT_EQ(opened.copy->answer(Top), Board("Ann", 1));
    // The answer stays available from memory, and the failed write is reported with one warning.
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_NE(opened.warnings[0].find("for this session only"), std::string::npos) << opened.warnings[0];
}

} // namespace
