// Test fixture: an Api on a fresh SQLite file with a cheap hash cost and a hand-moved clock.
#pragma once

#include "TestSupport.h"

#include "backend/sqlite/SqliteDb.h"

#include <gtest/gtest.h>

namespace kd::backend::test {

/// A registered player as the client sees it.
struct Player {
    std::string userId;
    std::string token;
};

class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override { reopen(cheapOptions(clock_)); }

    /// Replaces the Api by one with `options` on the same database.
    void reopen(ApiOptions options) {
        api_.reset();
        api_ = std::make_unique<Api>(openStorage("sqlite:" + dbPath()), std::move(options));
    }

    Api& api() { return *api_; }
    std::string dbPath() const { return dir_.file("backend.db"); }
    /// Moves the clock on by `seconds`.
    void advance(UnixSeconds seconds) { *clock_ += seconds; }
    std::shared_ptr<UnixSeconds> clock() const { return clock_; }

    /// A registration body; the password is the user name followed by "pw".
    static nlohmann::json registration(const std::string& userName, const std::string& displayName,
                                       std::optional<std::string> country = std::nullopt) {
        nlohmann::json body = {
            {"userName", userName}, {"password", userName + "pw"}, {"displayName", displayName}};
        if (country) body["country"] = *country;
        return body;
    }

    /// Registers a player and returns its id and token; fails the test if registration fails.
    Player registerPlayer(const std::string& userName, const std::string& displayName,
                          std::optional<std::string> country = std::nullopt) {
        const Response response =
            api().handle(post("/v1/auth/register", registration(userName, displayName, country)));
        EXPECT_EQ(response.status, 200) << response.body;
        if (response.status != 200) return {};
        const auto body = bodyOf(response);
        return Player{body["userId"].get<std::string>(), body["authToken"].get<std::string>()};
    }

    /// Sends SUBMIT_SCORE with the given SCORE value.
    Response submitScore(const std::string& token, const nlohmann::json& score) {
        return api().handle(
            post("/v1/events", {{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", score}}}}, token));
    }

    /// The player's own entry (null when the list is empty).
    nlohmann::json ownEntry(const std::string& userId) {
        const Response response = api().handle(
            get("/v1/leaderboards/entries", {{"leaderboards", "HIGH_SCORE"}, {"player", userId}}));
        EXPECT_EQ(response.status, 200) << response.body;
        const auto rows = bodyOf(response)["HIGH_SCORE"];
        return rows.empty() ? nlohmann::json(nullptr) : rows[0];
    }

    /// Rows in `table` of the database, read through a second connection.
    std::int64_t countRows(const std::string& table) {
        sqlite::Connection connection(dbPath());
        return std::stoll(connection.queryText("SELECT COUNT(*) FROM " + table));
    }

private:
    TempFolder dir_;
    std::shared_ptr<UnixSeconds> clock_ = std::make_shared<UnixSeconds>(1'700'000'000);
    std::unique_ptr<Api> api_;
};

} // namespace kd::backend::test
