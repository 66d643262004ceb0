// The bounds of a replay sent with a score, shared by the server that re-simulates it and the game that
// sends it.
#pragma once

#include <cstdint>

namespace kd::backend {

/// The longest replay the server re-simulates unless started with another limit: 60 minutes of 1/60 s
/// steps. A server with a verifier tells the game its own limit when the game signs in; the game sends no
/// replay longer than that (or than this, when the server said nothing).
inline constexpr std::int64_t kMaxReplayFrames = 216'000;

} // namespace kd::backend
