// The two transports on their own: the embedded backend's fixed answer frame, and the HTTP transport's URL
// checks and its answers when nothing replies.
#include "OnlineFixture.h"
#include "ServerProcess.h"

#include "app/kestrin-dash/EmbeddedBackend.h"
#include "app/kestrin-dash/HttpBackend.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using kd::BackendAnswer;
using kd::BackendClient;
using kd::test::TempFolder;

// Frames (from the request's frame) at which a sign-up and a read were answered.
std::vector<std::int64_t> EmbeddedAnswerFrames(const std::filesystem::path& dataDir) {
    kd::Scene scene(1);
    auto& client = scene.addSystem(std::make_unique<BackendClient>(kd::app::EmbeddedBackend::open(dataDir)));
    std::vector<std::int64_t> frames;
    std::vector<BackendAnswer> answers;
    scene.step(1.0 / 60.0);
    const std::int64_t asked = scene.clock().frame();
    client.registration("Kimand", "secret-kd", "Kim", std::nullopt, [&](const BackendAnswer& a) {
        frames.push_back(scene.clock().frame() - asked);
        answers.push_back(a);
        client.leaderboardData("HIGH_SCORE", 5, [&, from = scene.clock().frame()](const BackendAnswer& b) {
            frames.push_back(scene.clock().frame() - from);
            answers.push_back(b);
        });
    });
    for (int i = 0; i < 20; ++i)
        scene.step(1.0 / 60.0);
    EXPECT_EQ(answers.size(), 2u);
    for (const auto& a : answers)
        EXPECT_FALSE(a.hasErrors);
    return frames;
}

TEST(EmbeddedBackend, AnswersAFixedNumberOfFramesLaterWhateverTheWorkCosts) {
    TempFolder first;
    TempFolder second;
    const auto frames = EmbeddedAnswerFrames(first.path());
    // A password hash and a plain read alike.
    const std::vector<std::int64_t> expected(2, kd::app::EmbeddedBackend::DefaultAnswerDelayFrames);
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(EmbeddedAnswerFrames(second.path()), frames);
    EXPECT_TRUE(std::filesystem::exists(first.path() / "backend.db"));
}

TEST(HttpBackend, RefusesURLsItCannotUse) {
    for (const std::string url :
         {"ftp://127.0.0.1", "127.0.0.1:8787", "http://", "http://user@127.0.0.1", "http://127.0.0.1/?q=1"}) {
        SCOPED_TRACE(url);
        kd::app::HttpBackendSettings settings;
        settings.url = url;
        EXPECT_THROW(kd::app::HttpBackend{settings}, std::invalid_argument);
    }
    for (const std::string url :
         {"http://127.0.0.1:8787", "https://127.0.0.1:8443/", "http://[::1]:8787/game"}) {
        SCOPED_TRACE(url);
        kd::app::HttpBackendSettings settings;
        settings.url = url;
        EXPECT_NO_THROW(kd::app::HttpBackend{settings});
    }
}

// Steps frames until the one request is answered; gives up after 20 s of wall time.
BackendAnswer AnswerOf(kd::app::HttpBackendSettings settings) {
    kd::Scene scene(1);
    auto& client =
        scene.addSystem(std::make_unique<BackendClient>(std::make_unique<kd::app::HttpBackend>(settings)));
    std::optional<BackendAnswer> answer;
    client.leaderboardData("HIGH_SCORE", 5, [&](const BackendAnswer& a) { answer = a; });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer && std::chrono::steady_clock::now() < giveUp)
        scene.step(1.0 / 60.0);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(BackendAnswer{});
}

TEST(HttpBackend, ANonAnsweringOrUnreachableServerAnswersTimeout) {
    kd::online_test::SilentListener silent;
    kd::app::HttpBackendSettings hanging;
    hanging.url = silent.url();
    hanging.timeoutSeconds = 0.2;
    kd::app::HttpBackendSettings down;
    down.url = "http://127.0.0.1:" + std::to_string(kd::online_test::ClosedLoopbackPort());
    down.timeoutSeconds = 60; // a refused connection answers at once, not at the time-out
    for (const auto& settings : {hanging, down}) {
        SCOPED_TRACE(settings.url);
        const BackendAnswer answer = AnswerOf(settings);
        EXPECT_TRUE(answer.hasErrors);
        EXPECT_EQ(answer.errors, (std::map<std::string, std::string>{{"error", "timeout"}}));
    }
}

TEST(HttpBackend, CarriesRequestsToTheServerAndItsErrorRecordsBack) {
    TempFolder dir;
    kd::online_test::ServerProcess server(dir.path());
    kd::app::HttpBackendSettings settings;
    settings.url = server.url();
    EXPECT_FALSE(AnswerOf(settings).hasErrors);
    settings.url = server.url() + "/elsewhere"; // a prefix the server does not serve
    EXPECT_EQ(AnswerOf(settings).errors, (std::map<std::string, std::string>{{"path", "UNKNOWN"}}));
}

} // namespace
