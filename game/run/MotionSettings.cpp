#include "game/run/MotionSettings.h"

#include "engine/storage/PreferenceStore.h"

#include <stdexcept>

MotionSettings::MotionSettings(std::shared_ptr<kd::PreferenceStore> store) : _store(std::move(store)) {
    if (!_store) throw std::invalid_argument("MotionSettings needs the preference store");
}

bool MotionSettings::GetReducedMotion() const {
    return _store->GetInt(ReducedMotionKey, 0) == 1;
}

void MotionSettings::SetReducedMotion(bool on) {
    _store->SetInt(ReducedMotionKey, on ? 1 : 0);
}

bool ReducedMotionOn(const MotionSettings* motion) {
    return motion && motion->GetReducedMotion();
}
