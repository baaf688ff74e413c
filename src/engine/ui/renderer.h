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
//
// On a software renderer, SDL blends tinted or stretched triangles pixel by pixel through its slowest
// path (and textures with an alpha modulation through a slow one), but copies unstretched, unmodulated
// textures with its fast blitters. So there every unrotated sprite quad is drawn from a copy of the
// sprite scaled to the quad's pixel size with its tint and alpha baked in (opaque ones without
// blending), and every text run as a plain copy. The baked copies live while they are drawn, so a
// sprite that keeps its size and tint costs one bake; an animated size or fade bakes once a frame.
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
        int spriteBakes = 0;  // scaled, tinted sprite copies made this frame (software renderers)
    };
    const Stats& LastFrame() const { return stats_; }

  private:
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        long lastUsed = 0;
    };
    // A sprite sampled at the centres of a width x height block of pixels (texture coordinates u0, v0
    // at the top left to u1, v1), its colour and alpha times a tint.
    struct BakeKey {
        std::uint64_t sprite = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        int width = 0, height = 0;
        std::uint32_t tint = 0;  // 0xAARRGGBB
        bool operator==(const BakeKey&) const = default;
    };
    struct BakeKeyHash {
        std::size_t operator()(const BakeKey& key) const;
    };
    struct BakedTexture {
        SDL_Texture* texture = nullptr;  // nullptr: nothing to draw (every pixel clear)
        bool opaque = false;
        long lastUsed = 0;
    };

    SDL_Texture* SpriteTexture(const Sprite& sprite);
    SDL_Texture* TextTexture(const DrawTextRun& run);
    SDL_Texture* SourceTexture(const DrawList& list, const DrawBatch& batch);
    const BakedTexture& Bake(const Sprite& sprite, const BakeKey& key);
    // Triangles `firstIndex`.. of the batch (`indexCount` of them) as SDL_RenderGeometry draws them.
    void SubmitGeometry(const DrawList& list, const DrawBatch& batch, int firstIndex, int indexCount);
    // Each quad of a textured batch as a texture copy where it can be, else as triangles.
    void SubmitCopies(const DrawList& list, const DrawBatch& batch);
    bool CopyQuad(const DrawList& list, const DrawBatch& batch, const SDL_Vertex* quad);
    bool CopyText(const DrawTextRun& run, const SDL_Rect& target, SDL_Color color);
    void Evict();

    SDL_Renderer* renderer_;
    DrawList list_;
    std::unordered_map<std::uint64_t, CachedTexture> sprites_;
    std::unordered_map<std::string, CachedTexture> texts_;
    std::unordered_map<BakeKey, BakedTexture, BakeKeyHash> baked_;
    bool software_ = false;
    long frame_ = 0;
    Stats stats_;
};

}  // namespace engine::ui
