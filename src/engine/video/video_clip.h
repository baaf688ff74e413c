#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace engine::video {

// Where the game's clips and their posters live inside the assets folder.
inline const std::string kVideoFolder = "Video/";

// A video resource of the game: its name ("IntroVideo") and the file that holds it. Finding one only looks
// for the file; opening and decoding happen on the player's worker thread.
struct VideoClip {
    std::string name;
    std::filesystem::path file;

    // The clip of that name in the assets' video folder (a WebM file), or nullopt when there is none.
    static std::optional<VideoClip> LoadResource(const std::string& name);
};

}  // namespace engine::video
