#include "app/verify/ReplayVerifier.h"

#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Replay.h"
#include "app/kestrin-dash/Session.h"
#include "engine/render/Assets.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace kd::app {
namespace {

using backend::ReplayRefused;

// The message whose payload is the score a run submits.
constexpr const char* kSubmitMessage = "Request_Net_SumitScore";

// A scratch folder for the replay file, removed with everything in it.
struct ScratchFolder {
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrin-dash-verify-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw ReplayRefused("cannot make a scratch folder for the replay");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The game's process-wide state starts fresh for each run and is let go after it.
struct FreshGameState {
    FreshGameState() {
        SharedServices::BeginApplication();
    }
    ~FreshGameState() {
        GameInfoManager::Instance->Attach(nullptr);
        SharedServices::EndApplication();
    }
};

} // namespace

ReplayVerifier::ReplayVerifier(ReplayVerifierSettings settings)
    : settings_(settings), workers_(1, settings.queueLimit) {
    if (settings_.maxFrames <= 0 || settings_.maxSeconds <= 0 || settings_.maxReplayBytes == 0)
        throw std::invalid_argument("replay verifier limits must be positive");
}

std::int64_t ReplayVerifier::scoreOf(const std::string& replayText) {
    // Cheap refusals first, so that an oversized replay never takes a place in the queue.
    if (replayText.size() > settings_.maxReplayBytes)
        throw ReplayRefused("the replay is larger than " + std::to_string(settings_.maxReplayBytes) +
                            " bytes");
    return workers_.submit([this, replayText] { return simulate(replayText); }).get();
}

std::int64_t ReplayVerifier::simulate(const std::string& replayText) const {
    if (replayText.size() > settings_.maxReplayBytes)
        throw ReplayRefused("the replay is larger than " + std::to_string(settings_.maxReplayBytes) +
                            " bytes");
    Replay replay;
    try {
        replay = parseReplay(replayText, "submitted replay");
    } catch (const ReplayError& e) {
        throw ReplayRefused(e.what());
    }
    if (replay.frames > settings_.maxFrames)
        throw ReplayRefused("the replay runs " + std::to_string(replay.frames) + " frames, more than the " +
                            std::to_string(settings_.maxFrames) + " allowed");

    ScratchFolder scratch;
    const std::string file = (scratch.path / "submitted.replay").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << replayText;
        if (!out.flush()) throw ReplayRefused("cannot write the replay to the scratch folder");
    }
    Options options;
    options.headless = true;
    options.offline = true;
    options.replay = file;
    // Always the shipped road groups: a path named in the replay is never opened on the server.
    options.roadGroups = resolveAssetPath("road_groups.json");

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(settings_.maxSeconds));
    FreshGameState fresh;
    std::optional<std::int64_t> score;
    try {
        std::ostringstream noTrace;
        Session session(options, gameSceneHooks(), noTrace);
        session.scene().trace().observe([&score](const nlohmann::json& line) {
            if (line.value("k", "") != "msg" || line.value("id", "") != kSubmitMessage) return;
            const auto value = line.find("v");
            if (value != line.end() && value->is_number_integer()) score = value->get<std::int64_t>();
        });
        for (std::int64_t frame = 0; frame < replay.frames && !session.quitting(); ++frame) {
            session.stepFrame(replay.timeStep);
            if (std::chrono::steady_clock::now() > deadline)
                throw ReplayRefused("the re-simulation took longer than its time limit");
        }
    } catch (const ReplayRefused&) {
        throw;
    } catch (const std::exception& e) {
        throw ReplayRefused(std::string("the replay does not play: ") + e.what());
    }
    if (!score) throw ReplayRefused("the replayed run submits no score");
    return *score;
}

} // namespace kd::app
