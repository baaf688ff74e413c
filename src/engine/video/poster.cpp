/*
 * Loads a poster PNG into a streaming texture of the image's own size. The image is converted to
 * BGRA, the byte order decoded video pictures use, and handed over as one tightly packed buffer.
 */
#include "engine/video/poster.h"

#include <SDL_image.h>

#include <cstring>

#include "engine/log.h"
#include "engine/paths.h"
#include "engine/video/video_clip.h"

namespace engine::video {

ui::StreamTexturePtr LoadPosterResource(const std::string& name) {
    auto file = FindResource(kVideoFolder + name, {".png"});
    if (!file) return nullptr;
    SDL_Surface* loaded = IMG_Load(file->string().c_str());
    SDL_Surface* bgra = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_BGRA32, 0) : nullptr;
    // Freeing null does nothing, so a failed load and a failed conversion share the check below.
    SDL_FreeSurface(loaded);
    if (!bgra) {
        Log::Warn("cannot read poster " + file->string() + ": " + IMG_GetError());
        return nullptr;
    }
    auto texture = std::make_shared<ui::StreamTexture>(bgra->w, bgra->h);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bgra->w) * bgra->h * 4);
    const auto* rows = static_cast<const std::uint8_t*>(bgra->pixels);
    // Copied row by row because a surface's pitch may be wider than its visible w * 4 bytes.
    for (int y = 0; y < bgra->h; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * bgra->w * 4, rows + y * bgra->pitch,
                    static_cast<std::size_t>(bgra->w) * 4);
    SDL_FreeSurface(bgra);
    texture->SwapFrame(pixels);
    return texture;
}

}  // namespace engine::video
