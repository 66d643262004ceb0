// The desktop's audio device: SDL_mixer, mixing on SDL's audio thread.
#include "engine/audio/DeviceOutput.h"

#include "engine/audio/MixerOutput.h"

namespace kd {

std::unique_ptr<AudioOutput> openDeviceOutput(const std::filesystem::path& folder,
                                              const std::set<std::string>& names) {
    return std::make_unique<MixerOutput>(folder, names);
}

} // namespace kd
