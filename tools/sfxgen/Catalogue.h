// Every sound the game ships, by the file name (without ".wav") that the game asks for.
#pragma once

#include "tools/sfxgen/Synth.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kd::sfx {

/// One sound: its name, whether it is a music loop, and its recipe.
struct SoundRecipe {
    std::string name;
    bool loop = false;
    Signal (*render)() = nullptr;
};

/// All sounds in a fixed order.
const std::vector<SoundRecipe>& Catalogue();
/// The recipe called `name`, or nullptr.
const SoundRecipe* FindRecipe(const std::string& name);

/// Renders every sound and writes "<name>.wav" into `folder` (created if missing); returns the files written.
/// Throws WavError when a file cannot be written.
std::vector<std::filesystem::path> WriteCatalogue(const std::filesystem::path& folder);

} // namespace kd::sfx
