/*
 * Ties each sound's file name to the function that renders it and turns the whole table into WAV
 * files. Lookup and writing both go through the one table, so a new row is enough to make a sound
 * findable and written.
 */
#include "tools/sfxgen/Catalogue.h"

#include "tools/sfxgen/Effects.h"
#include "tools/sfxgen/Music.h"
#include "tools/sfxgen/Wav.h"

namespace kd::sfx {

const std::vector<SoundRecipe>& Catalogue() {
    // Built on the first call and kept until the program ends, so the pointers FindRecipe hands
    // out stay valid.
    static const std::vector<SoundRecipe> recipes = {
        {"lane_change", false, LaneChange},
        {"pickup_jewel", false, PickupJewel},
        {"pickup_fuel", false, PickupFuel},
        {"pickup_invincibility", false, PickupInvincibility},
        {"turbo_start", false, TurboStart},
        {"turbo_end", false, TurboEnd},
        {"smash", false, Smash},
        {"police_crash", false, PoliceCrash},
        {"catch", false, Catch},
        {"countdown_tick", false, CountdownTick},
        {"button", false, ButtonPress},
        {"music_menu", true, MenuMusic},
        {"music_run", true, RunMusic},
    };
    return recipes;
}

const SoundRecipe* FindRecipe(const std::string& name) {
    for (const SoundRecipe& recipe : Catalogue())
        if (recipe.name == name) return &recipe;
    return nullptr;
}

std::vector<std::filesystem::path> WriteCatalogue(const std::filesystem::path& folder) {
    std::error_code error;
    // The error code form lets a failure be rethrown as WavError; a folder that already exists is
    // no error.
    std::filesystem::create_directories(folder, error);
    if (error) throw WavError("cannot create '" + folder.string() + "': " + error.message());
    std::vector<std::filesystem::path> written;
    for (const SoundRecipe& recipe : Catalogue()) {
        const std::filesystem::path path = folder / (recipe.name + ".wav");
        // If this throws, files written earlier in the loop stay on disk.
        WriteFile(path, EncodeWav(recipe.render()));
        written.push_back(path);
    }
    return written;
}

} // namespace kd::sfx
