// kd-sfxgen: synthesises the game's sound effects and music loops into a folder of WAV files.
#include "tools/sfxgen/Catalogue.h"
#include "tools/sfxgen/Wav.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: kd-sfxgen OUTPUT_FOLDER\n"
                     "Writes every sound of the game as OUTPUT_FOLDER/<name>.wav and a stamp file.\n";
        return argc == 2 ? 0 : 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        kd::sfx::WriteCatalogue(folder);
        // The stamp tells the build that the whole set is written; it lists the files.
        std::ofstream stamp(folder / "sounds.stamp", std::ios::trunc);
        for (const auto& recipe : kd::sfx::Catalogue())
            stamp << recipe.name << ".wav\n";
        if (!stamp) throw kd::sfx::WavError("cannot write the stamp file in '" + folder.string() + "'");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kd-sfxgen: " << e.what() << '\n';
        return 1;
    }
}
