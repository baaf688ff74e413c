#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/ui/draw_list.h"

namespace engine::ui {

// Draws a stage with an SDL renderer (a window's, or a software renderer on a surface): textured, tinted
// quads and nine-slice quads through SDL_RenderGeometry, clip rectangles for masks, and text runs
// rendered by SDL2_ttf at the physical pixel size. Sprite textures and text-run textures are made on
// first use and kept while they are used; a frame with no change renders no glyph. Destroy it before
// the SDL renderer: it frees its textures.
class Renderer {
  public:
    explicit Renderer(SDL_Renderer* renderer);
    ~Renderer();
    Renderer(const Renderer&) = delete;

    // Builds the draw list of the (laid-out) stage and submits it. Does not clear or present.
    void Draw(const Stage& stage);
    void Submit(const DrawList& list);

    struct Stats {
        int batches = 0;
        int triangles = 0;
        int textRunsRendered = 0;  // text textures made this frame
        int glyphsRendered = 0;    // characters in them
        int spriteUploads = 0;
    };
    const Stats& LastFrame() const { return stats_; }

  private:
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        long lastUsed = 0;
    };
    SDL_Texture* SpriteTexture(const Sprite& sprite);
    SDL_Texture* TextTexture(const DrawTextRun& run);
    void Evict();

    SDL_Renderer* renderer_;
    DrawList list_;
    std::unordered_map<std::uint64_t, CachedTexture> sprites_;
    std::unordered_map<std::string, CachedTexture> texts_;
    long frame_ = 0;
    Stats stats_;
};

}  // namespace engine::ui
