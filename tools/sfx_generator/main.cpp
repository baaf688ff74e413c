// Writes the game's two gunshot sounds: sfx_generator [--out DIR] (default assets/Sfx).
#include <filesystem>
#include <iostream>

#include "engine/command_line.h"
#include "gunshot.h"
#include "wav_writer.h"

int main(int argc, char** argv) {
    std::string out = "assets/Sfx";
    engine::CommandLine cl("sfx_generator",
                           "Synthesises the gunshot sounds of Brakmoor as 16-bit WAV files.");
    cl.Text("--out", "DIR", "folder to write gunshot.wav and fromdistance.wav to (default assets/Sfx)", out);
    // A status from Parse ends the program at once with that exit code.
    if (auto status = cl.Parse(argc, argv)) return *status;

    std::error_code error;
    // This overload reports through error instead of throwing. A folder that could not be made
    // shows up below as a file that cannot be written.
    std::filesystem::create_directories(out, error);
    const std::pair<const char*, sfx_generator::ShotShape> shots[] = {
        {"gunshot.wav", sfx_generator::Gunshot()}, {"fromdistance.wav", sfx_generator::FromDistance()}};
    for (const auto& [name, shape] : shots) {
        const auto file = std::filesystem::path(out) / name;
        // Stops at the first failure, so gunshot.wav may already be on disk when fromdistance.wav
        // fails.
        if (!sfx_generator::WriteWav(file, sfx_generator::Synthesise(shape), sfx_generator::kRate)) {
            std::cerr << "sfx_generator: cannot write " << file.string() << "\n";
            return 1;
        }
        std::cout << "wrote " << file.string() << "\n";
    }
    return 0;
}
