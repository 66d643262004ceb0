// The stored reduced-motion option: when on, the camera does not shake and the turbo glow holds still.
#pragma once

#include <memory>

namespace kd {
class PreferenceStore;
}

/// Reads and writes "Op_ReducedMotion" in the protected preference store (the one the stored settings use);
/// keeps no copy of it, so every reader sees a change at once.
class MotionSettings {
public:
    static constexpr const char* ReducedMotionKey = "Op_ReducedMotion";

    /// Works on `store` (never null: std::invalid_argument).
    explicit MotionSettings(std::shared_ptr<kd::PreferenceStore> store);

    /// True when "Op_ReducedMotion" (default 0, off) equals 1.
    bool GetReducedMotion() const;
    /// Stores 1 under "Op_ReducedMotion" when `on`, else 0.
    void SetReducedMotion(bool on);

private:
    std::shared_ptr<kd::PreferenceStore> _store;
};

/// True when `motion` is given and its option is on: components without the option keep their full motion.
bool ReducedMotionOn(const MotionSettings* motion);
