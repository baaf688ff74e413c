#pragma once
#include <string>

#include "engine/ui/stream_texture.h"

namespace engine::video {

// A poster resource of the game (a PNG beside the clips in the assets' video folder, "IntroPoster") as a
// texture that a raw image shows until a clip is ready. nullptr when it is missing or unreadable (with a
// warning when unreadable).
ui::StreamTexturePtr LoadPosterResource(const std::string& name);

}  // namespace engine::video
