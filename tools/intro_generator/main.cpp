// Makes the clips the game opens with: intro_generator [--out DIR] (default assets/Video).
#include <iostream>

#include "engine/command_line.h"
#include "intro_generator/intro_scenes.h"

// Writes both clips and then the poster, and stops with status 1 at the first failure; files
// finished before that stay in the folder.
int main(int argc, char** argv) {
    std::string out = "assets/Video";
    engine::CommandLine cl("intro_generator",
                           "Renders the studio logo and the intro of Brakmoor from the game's own sprites, "
                           "as VP9/Opus WebM clips at 720x1280 and 30 frames a second, and the poster PNG.");
    cl.Text("--out", "DIR", "folder to write QuellantLogo.webm, IntroVideo.webm and IntroPoster.png to", out);
    // A status from Parse ends the run here, before any folder is made.
    if (auto status = cl.Parse(argc, argv)) return *status;

    std::error_code error;
    // The error_code form does not throw. Its result is not checked here, so a folder that cannot
    // be made shows up when WriteClip fails to create its file.
    std::filesystem::create_directories(out, error);
    std::string why;
    for (intro_generator::Scene scene : {intro_generator::Scene::Logo, intro_generator::Scene::Intro}) {
        const auto file = std::filesystem::path(out) / (std::string(intro_generator::ResourceName(scene)) + ".webm");
        // Passing the shipped length keeps the clip at design speed.
        if (!intro_generator::WriteClip(file, {scene, 720, 1280, 30, intro_generator::ShippedSeconds(scene)}, why)) {
            std::cerr << "intro_generator: " << file.string() << ": " << why << "\n";
            return 1;
        }
        std::cout << "wrote " << file.string() << "\n";
    }
    const auto poster = std::filesystem::path(out) / "IntroPoster.png";
    if (!intro_generator::WritePoster(poster, 720, 1280, why)) {
        std::cerr << "intro_generator: " << why << "\n";
        return 1;
    }
    std::cout << "wrote " << poster.string() << "\n";
    return 0;
}
