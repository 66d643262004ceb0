// The soak: the autopilot plays the real game headless on the embedded backend for KD_SOAK_MINUTES minutes of
// game time (default 10), restarting after every game over. Resident memory at the end stays within 2% of
// that after the first minute, no file descriptor is left open, and every game over gets exactly one
// leaderboard answer.
#include "support/TempFolder.h"
#include "tools/autopilot/AutopilotSession.h"
#include "tools/figures/ProcessFigures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace kd::soak {
namespace {

using namespace kd::figures;

double soakMinutes() {
    const char* text = std::getenv("KD_SOAK_MINUTES");
    if (!text || !*text) return 10.0;
    const double minutes = std::strtod(text, nullptr);
    if (!(minutes >= 1.0)) throw std::invalid_argument("KD_SOAK_MINUTES must be a number of minutes >= 1");
    return minutes;
}

double mebibytes(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

TEST(Soak, PlaysForMinutesOfGameTimeWithoutLeaks) {
    const double minutes = soakMinutes();
    const test::TempFolder dataDir("kd-soak");
    const int descriptorsBefore = openDescriptors();
    const auto wallStart = std::chrono::steady_clock::now();
    {
        RunConfig config;
        config.dataDir = dataDir.path();
        config.seed = 11;
        AutopilotSession run(config);
        run.step();
        const int descriptorsAtStart = openDescriptors();

        // What the process held after the first minute: resident memory, the heap (in live allocations and
        // held from the system) and SQLite's memory; the later figures tell live growth from fragmentation.
        std::size_t residentAfterMinute = 0, heapInUseAfterMinute = 0, heapHeldAfterMinute = 0;
        std::size_t sqliteAfterMinute = 0;
        std::string everyTenMinutes; // resident memory through the run, for the record
        double nextSample = 600.0;
        while (run.gameSeconds() < minutes * 60.0) {
            run.step();
            if (residentAfterMinute == 0 && run.gameSeconds() >= 60.0) {
                residentAfterMinute = residentBytes();
                heapInUseAfterMinute = heapInUseBytes();
                heapHeldAfterMinute = heapHeldBytes();
                sqliteAfterMinute = sqliteBytes();
            }
            if (run.gameSeconds() >= nextSample) {
                everyTenMinutes += " " + std::to_string(mebibytes(residentBytes())).substr(0, 6);
                nextSample += 600.0;
            }
        }
        // The last game over may still wait for its answer: give it a few seconds of game time.
        for (int i = 0; i < 600 && run.tally().answerPending(); ++i)
            run.step();
        const std::size_t residentAtEnd = residentBytes();
        const int descriptorsAtEnd = openDescriptors();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

        const RunTally& tally = run.tally();
        const AutopilotStats& pilot = run.pilot().Stats();
        const double growth =
            (static_cast<double>(residentAtEnd) - static_cast<double>(residentAfterMinute)) /
            static_cast<double>(residentAfterMinute);
        std::cout << "soak: " << minutes << " min of game time (" << run.frame() + 1 << " frames) in " << wall
                  << " s wall; resident after 1 min " << mebibytes(residentAfterMinute) << " MiB, at end "
                  << mebibytes(residentAtEnd) << " MiB (" << growth * 100.0 << "%), peak "
                  << mebibytes(peakResidentBytes()) << " MiB; descriptors " << descriptorsAtStart << " -> "
                  << descriptorsAtEnd << "; game overs " << tally.gameOvers << ", answers " << tally.answers
                  << ", catches " << tally.catches << " (police " << tally.policeCatches << "), turbos "
                  << tally.turbos << ", police wrecks " << tally.policeWrecks << "; continues "
                  << pilot.Continues << ", restarts " << pilot.Restarts << ", lane keys " << pilot.LaneKeys
                  << "\nsoak: after 1 min -> at end: heap in use " << mebibytes(heapInUseAfterMinute)
                  << " -> " << mebibytes(heapInUseBytes()) << " MiB, heap held "
                  << mebibytes(heapHeldAfterMinute) << " -> " << mebibytes(heapHeldBytes()) << " MiB, SQLite "
                  << sqliteAfterMinute / 1024 << " -> " << sqliteBytes() / 1024
                  << " KiB; replay events recorded " << run.session().recordedEvents()
                  << "\nsoak: resident MiB every 10 min:" << everyTenMinutes << '\n';

        EXPECT_EQ(tally.errors, 0) << tally.firstError;
        // Runs really followed runs through the controls.
        EXPECT_GE(tally.gameOvers, static_cast<int>(minutes / 3.0));
        EXPECT_GE(pilot.Continues, 2 * (tally.gameOvers - 1));
        EXPECT_GE(pilot.Restarts, tally.gameOvers - 1);
        EXPECT_EQ(tally.answers, tally.gameOvers);
        EXPECT_EQ(tally.answerFaults, 0);
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed memory in quarantine and its own shadow: resident memory says nothing
        // of the game's here (the leak checker at exit covers it).
        (void)growth;
#else
        EXPECT_LE(std::abs(growth), 0.02);
#endif
        EXPECT_EQ(descriptorsAtEnd, descriptorsAtStart);
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

} // namespace
} // namespace kd::soak
