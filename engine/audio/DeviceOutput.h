// The platform's audio device behind AudioOutput: SDL_mixer on the desktop, Web Audio in the browser (each
// build compiles one definition).
#pragma once

#include "engine/audio/AudioOutput.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace kd {

/// Opens the device and loads "<folder>/<name>.wav" for every name; throws AudioError when it cannot.
std::unique_ptr<AudioOutput> openDeviceOutput(const std::filesystem::path& folder,
                                              const std::set<std::string>& names);

} // namespace kd
