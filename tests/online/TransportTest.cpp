// The two transports on their own: the embedded backend's fixed answer frame, and the HTTP transport's URL
// checks and its answers when nothing replies.
#include "Loopback.h"
#include "OnlineFixture.h"
#include "support/ServerProcess.h"

#include "app/kestrin-dash/EmbeddedBackend.h"
#include "app/kestrin-dash/HttpBackend.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

using kd::BackendAnswer;
using kd::BackendClient;
using kd::test::TempFolder;

// A sign-up asked between two frames and a read asked by its answer's handler, over one transport.
struct SignUpThenRead {
    std::vector<std::int64_t> frames; ///< frames from each request's frame to its answer
    std::vector<BackendAnswer> answers;
    std::size_t pendingAfter = 0; ///< requests still unanswered after the frames stepped
};

SignUpThenRead PlaySignUpThenRead(std::unique_ptr<kd::BackendTransport> transport, int framesToStep) {
    kd::Scene scene(1);
    auto& client = scene.addSystem(std::make_unique<BackendClient>(std::move(transport)));
    SignUpThenRead played;
    scene.step(1.0 / 60.0);
    const std::int64_t asked = scene.clock().frame();
    client.registration("Kimand", "secret-kd", "Kim", std::nullopt, [&](const BackendAnswer& a) {
        played.frames.push_back(scene.clock().frame() - asked);
        played.answers.push_back(a);
        client.leaderboardData("HIGH_SCORE", 5, [&, from = scene.clock().frame()](const BackendAnswer& b) {
            played.frames.push_back(scene.clock().frame() - from);
            played.answers.push_back(b);
        });
    });
    for (int i = 0; i < framesToStep; ++i)
        scene.step(1.0 / 60.0);
    played.pendingAfter = client.pending();
    return played;
}

// Frames (from the request's frame) at which a sign-up and a read were answered.
std::vector<std::int64_t> EmbeddedAnswerFrames(const std::filesystem::path& dataDir) {
    const SignUpThenRead played = PlaySignUpThenRead(kd::app::EmbeddedBackend::open(dataDir), 20);
    EXPECT_EQ(played.answers.size(), 2u);
    for (const auto& a : played.answers)
        EXPECT_FALSE(a.hasErrors);
    return played.frames;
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

// Steps frames until the one request is answered; gives up after 20 s of wall time. The scene's warnings
// go to `warnings` when given.
BackendAnswer AnswerOf(kd::app::HttpBackendSettings settings, std::vector<std::string>* warnings = nullptr) {
    kd::Scene scene(1);
    if (warnings)
        scene.log().addSink([warnings](kd::LogLevel level, const std::string& text) {
            if (level == kd::LogLevel::Warning) warnings->push_back(text);
        });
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
    kd::test::LoopbackServer server(KD_SERVER_PATH, dir.path());
    kd::app::HttpBackendSettings settings;
    settings.url = server.url();
    EXPECT_FALSE(AnswerOf(settings).hasErrors);
    settings.url = server.url() + "/elsewhere"; // a prefix the server does not serve
    EXPECT_EQ(AnswerOf(settings).errors, (std::map<std::string, std::string>{{"path", "UNKNOWN"}}));
}

// The game's error stays "timeout" for every failure to reach the server (it retries the sign-in on it);
// the log says what happened.
TEST(HttpBackend, TheLogSaysWhyTheServerWasNotReached) {
    TempFolder dir;
    kd::test::LoopbackServer plainServer(KD_SERVER_PATH, dir.path());
    kd::online_test::SilentListener silent;
    struct Case {
        std::string url;
        double timeoutSeconds;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(kd::online_test::ClosedLoopbackPort()), 60,
         "connection refused"},
        {silent.url(), 0.2, "time-out"},
        {"https://127.0.0.1:" + std::to_string(plainServer.port()), 60, "TLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        kd::app::HttpBackendSettings settings;
        settings.url = c.url;
        settings.timeoutSeconds = c.timeoutSeconds;
        std::vector<std::string> warnings;
        const BackendAnswer answer = AnswerOf(settings, &warnings);
        EXPECT_EQ(answer.errors, (std::map<std::string, std::string>{{"error", "timeout"}}));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
        EXPECT_EQ(warnings[0].find("(Connection)"), std::string::npos) << warnings[0];
    }
}

// Bytes [offset, offset + length) of a valid answer of `size` bytes: {"data":[],"pad":"xxx...x"}.
std::string PaddedAnswerPart(std::size_t size, std::size_t offset, std::size_t length) {
    static const std::string head = R"({"data":[],"pad":")";
    static const std::string tail = R"("})";
    std::string part;
    for (std::size_t i = offset; i < offset + length && i < size; ++i)
        part += i < head.size() ? head[i] : i >= size - tail.size() ? tail[i - (size - tail.size())] : 'x';
    return part;
}

// A stand-in server on loopback whose answers are valid, and as large as the test asks.
class LargeAnswerServer {
public:
    LargeAnswerServer() {
        serve("/declared", 50u << 20, false);
        serve("/chunked", 64u << 20, true); // no declared length at all
        serve("/fits", kd::app::HttpBackend::MaxReplyBytes, false);
        serve("/over", kd::app::HttpBackend::MaxReplyBytes + 1, false);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LargeAnswerServer() {
        _server.stop();
        _thread.join();
    }
    std::string url(const std::string& prefix) const {
        return "http://127.0.0.1:" + std::to_string(_port) + prefix;
    }

private:
    // Serves the answer of `size` bytes at PREFIX/v1/leaderboards/HIGH_SCORE in pieces of 64 KiB.
    void serve(const std::string& prefix, std::size_t size, bool chunked) {
        constexpr std::size_t piece = 64 << 10;
        _server.Get(prefix + "/v1/leaderboards/HIGH_SCORE",
                    [=](const httplib::Request&, httplib::Response& res) {
                        if (!chunked) {
                            res.set_content_provider(
                                size, "application/json",
                                [=](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    const auto part = PaddedAnswerPart(size, offset, std::min(length, piece));
                                    return sink.write(part.data(), part.size());
                                });
                            return;
                        }
                        res.set_chunked_content_provider(
                            "application/json", [=](std::size_t offset, httplib::DataSink& sink) {
                                if (offset >= size) {
                                    sink.done();
                                    return true;
                                }
                                const auto part = PaddedAnswerPart(size, offset, piece);
                                return sink.write(part.data(), part.size());
                            });
                    });
    }

    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
};

TEST(HttpBackend, AnAnswerBeyondItsBoundIsCutOffAndRefused) {
    LargeAnswerServer server;
    struct Case {
        std::string prefix;
        bool refused;
    };
    for (const Case& c :
         std::vector<Case>{{"/declared", true}, {"/chunked", true}, {"/over", true}, {"/fits", false}}) {
        SCOPED_TRACE(c.prefix);
        kd::app::HttpBackendSettings settings;
        settings.url = server.url(c.prefix);
        settings.timeoutSeconds = 60; // the bound stops it, not the time-out
        std::vector<std::string> warnings;
        const BackendAnswer answer = AnswerOf(settings, &warnings);
        if (c.refused) {
            EXPECT_EQ(answer.errors, (std::map<std::string, std::string>{{"error", "INVALID_REPLY"}}));
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("larger than"), std::string::npos) << warnings[0];
        } else {
            EXPECT_FALSE(answer.hasErrors);
            EXPECT_TRUE(answer.data["data"].is_array());
        }
    }
}

// Headless runs hand the server's answers over on the frame after the request, however long the server
// takes (a sign-up hashes its password for tens of milliseconds), as the embedded backend does on its frame.
TEST(HttpBackend, InLockstepEachAnswerComesOnTheFrameAfterItsRequest) {
    TempFolder dir;
    kd::test::LoopbackServer server(KD_SERVER_PATH, dir.path());
    kd::app::HttpBackendSettings settings;
    settings.url = server.url();
    settings.lockstep = true;
    const SignUpThenRead played = PlaySignUpThenRead(std::make_unique<kd::app::HttpBackend>(settings), 5);
    // Asked between frames, the sign-up belongs to the next frame and is answered on the one after; the
    // read asked by its answer's handler comes on the next frame.
    EXPECT_EQ(played.frames, (std::vector<std::int64_t>{2, 1}));
    ASSERT_EQ(played.answers.size(), 2u);
    EXPECT_FALSE(played.answers[0].hasErrors);
    EXPECT_EQ(played.answers[1].data["data"].size(), 0u); // no score yet
    EXPECT_EQ(played.pendingAfter, 0u);
}

} // namespace
