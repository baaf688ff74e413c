#include "engine/video/video_clip.h"

#include "engine/paths.h"

namespace engine::video {

std::optional<VideoClip> VideoClip::LoadResource(const std::string& name) {
    std::filesystem::path file = AssetsFolder() / (kVideoFolder + name + ".webm");
    // Any file but a folder: a clip may also come through a named pipe, as from a slow source.
    std::error_code error;
    if (!std::filesystem::exists(file, error) || std::filesystem::is_directory(file, error)) return std::nullopt;
    return VideoClip{name, file};
}

}  // namespace engine::video
