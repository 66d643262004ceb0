// Stepping a test's world frame by frame until something holds, with one answer for every fixture.
#pragma once

#include <optional>

namespace kd::test {

/// Calls `step` (one frame) until `done` holds, at most `limit` times. `done` is asked before the first frame
/// and after each one. Returns the frames stepped (0 when it held at once), or nothing when it never held.
template <class Step, class Done> std::optional<int> stepUntil(Step&& step, Done&& done, int limit) {
    for (int frames = 0;; ++frames) {
        if (done()) return frames;
        if (frames >= limit) return std::nullopt;
        step();
    }
}

} // namespace kd::test
