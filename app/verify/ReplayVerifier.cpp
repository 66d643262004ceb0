/*
 * Judges a submitted replay by playing it again and reporting the score the game itself submits. A
 * replay is first parsed and held against the limits on the caller's thread; only then does it
 * wait for a worker, which simulates it here or hands it to a child process. The simulation writes
 * the text to a scratch file, runs a headless session frame by frame and picks the score out of
 * the session's trace. Failures of reading, playing or time come out as ReplayRefused, the type
 * the callers catch.
 */
#include "app/verify/ReplayVerifier.h"

#include "app/verify/ChildVerifier.h"

#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Replay.h"
#include "app/kestrin-dash/Session.h"
#include "engine/render/Assets.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"

#include <algorithm>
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
    // mkdtemp replaces the X's in place with a unique ending, so simulations in several processes
    // never share a folder.
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrin-dash-verify-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw ReplayRefused("cannot make a scratch folder for the replay");
        path = pattern;
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw, which matters in a destructor that may
        // run while an exception is under way.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The game's process-wide state starts fresh for each run and is let go after it.
struct FreshGameState {
    // Bound to a scope, so the state is also let go when a replay is refused halfway.
    FreshGameState() { SharedServices::BeginApplication(); }
    ~FreshGameState() {
        GameInfoManager::Instance->Attach(nullptr);
        SharedServices::EndApplication();
    }
};

} // namespace

// Without a child program the pool gets a single worker whatever settings.workers says, because
// simulations in one process share the game's state.
ReplayVerifier::ReplayVerifier(ReplayVerifierSettings settings)
    : settings_(settings),
      workers_(settings.childProgram.empty() ? 1 : std::max<std::size_t>(1, settings.workers),
               settings.queueLimit) {
    // The negated comparisons also turn away NaN, for which any ordering comparison is false.
    // Equal minimum and maximum time steps are allowed.
    if (settings_.maxFrames <= 0 || settings_.maxSeconds <= 0 || settings_.maxReplayBytes == 0 ||
        !(settings_.minTimeStep > 0) || !(settings_.maxTimeStep >= settings_.minTimeStep) ||
        !(settings_.maxSimulatedSeconds > 0))
        throw std::invalid_argument("replay verifier limits must be positive");
}

std::int64_t ReplayVerifier::scoreOf(const std::string& replayText) {
    // Cheap refusals first, so that an unreadable or oversized replay never takes a place in the queue.
    readWithinLimits(replayText);
    return workers_
        .submit([this, replayText] {
            // The child is given just these three limits. For the others it uses the defaults of
            // ReplayVerifierSettings; this verifier's own values were already applied by the check
            // above.
            if (settings_.childProgram.empty()) return simulate(replayText);
            return scoreInChild(
                settings_.childProgram, replayText,
                ChildLimits{settings_.maxFrames, settings_.maxSeconds, settings_.maxMemoryBytes});
        })
        .get();
}

// Costs a parse and the limit checks but no simulation, so the player's name can be compared
// before any queueing.
backend::ReplaySummary ReplayVerifier::inspect(const std::string& replayText) {
    const Replay replay = readWithinLimits(replayText);
    return backend::ReplaySummary{replay.player, replay.frames};
}

// The size is checked before parsing, so an oversized text costs next to nothing.
Replay ReplayVerifier::readWithinLimits(const std::string& replayText) const {
    if (replayText.size() > settings_.maxReplayBytes)
        throw ReplayRefused("the replay is larger than " + std::to_string(settings_.maxReplayBytes) +
                            " bytes");
    Replay replay;
    try {
        replay = parseReplay(replayText, "submitted replay");
    } catch (const ReplayError& e) {
        // Turned into ReplayRefused, since callers treat that as a verdict on the replay and other
        // exceptions as a server failure.
        throw ReplayRefused(e.what());
    }
    if (replay.frames > settings_.maxFrames)
        throw ReplayRefused("the replay runs " + std::to_string(replay.frames) + " frames, more than the " +
                            std::to_string(settings_.maxFrames) + " allowed");
    // A run on other road groups can never verify; the shipped file is small, so it is hashed each time.
    std::string shipped;
    try {
        shipped = sha256OfFile(resolveAssetPath("road_groups.json"));
    } catch (const std::exception& e) {
        throw ReplayRefused(std::string("the shipped road groups cannot be read: ") + e.what());
    }
    if (replay.roadGroupsSha256 != shipped)
        throw ReplayRefused("the replay was recorded on other road groups than the shipped ones");
    // The work of a re-simulation grows with its frames and with the simulated time each one covers.
    if (replay.timeStep < settings_.minTimeStep || replay.timeStep > settings_.maxTimeStep)
        throw ReplayRefused("the replay's time step " + std::to_string(replay.timeStep) +
                            " s is outside the allowed " + std::to_string(settings_.minTimeStep) + " to " +
                            std::to_string(settings_.maxTimeStep) + " s");
    // Bounds both factors together: 3600 s allow 216000 frames at 1/60 s but only 72000 at 1/20 s.
    if (static_cast<double>(replay.frames) * replay.timeStep > settings_.maxSimulatedSeconds)
        throw ReplayRefused("the replay simulates more than " +
                            std::to_string(settings_.maxSimulatedSeconds) + " s");
    return replay;
}

// Checks the replay itself too, because the child process calls this directly with the text from
// its input.
std::int64_t ReplayVerifier::simulate(const std::string& replayText) const {
    const Replay replay = readWithinLimits(replayText);

    ScratchFolder scratch;
    const std::string file = (scratch.path / "submitted.replay").string();
    {
        // The inner block closes the file before the session opens it. The flush brings out a
        // failed write, such as on a full disk, here and not later as a damaged replay.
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

    // Taken before the game is set up, so loading counts too. It is compared only after each
    // frame, so a single slow frame can overrun it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(settings_.maxSeconds));
    // Declared before the session, so it is destroyed after it: the session ends while the game's
    // state still stands.
    FreshGameState fresh;
    std::optional<std::int64_t> score;
    try {
        std::ostringstream noTrace;
        Session session(options, gameSceneHooks(), noTrace);
        // The observer writes into score, which lives outside the try block and so outlasts the
        // session. Each submit message overwrites the one before: 120 followed by 450 gives 450. A
        // payload that is not an integer is passed over.
        session.scene().trace().observe([&score](const nlohmann::json& line) {
            if (line.value("k", "") != "msg" || line.value("id", "") != kSubmitMessage) return;
            const auto value = line.find("v");
            if (value != line.end() && value->is_number_integer()) score = value->get<std::int64_t>();
        });
        // Stops at the recorded number of frames, or sooner if the game quits.
        for (std::int64_t frame = 0; frame < replay.frames && !session.quitting(); ++frame) {
            session.stepFrame(replay.timeStep);
            if (std::chrono::steady_clock::now() > deadline)
                throw ReplayRefused("the re-simulation took longer than its time limit");
        }
    } catch (const ReplayRefused&) {
        // Passed on unchanged, so that the time limit's message does not get the "does not play"
        // prefix added below.
        throw;
    } catch (const std::exception& e) {
        throw ReplayRefused(std::string("the replay does not play: ") + e.what());
    }
    // An empty value means no message came; a submitted score of 0 is still a score.
    if (!score) throw ReplayRefused("the replayed run submits no score");
    return *score;
}

} // namespace kd::app
