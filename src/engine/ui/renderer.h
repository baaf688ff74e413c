#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ui/draw_list.h"
#include "engine/ui/draw_list_damage.h"
#include "engine/ui/pixel_blend.h"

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
//
// DrawChanges keeps the picture between frames and repaints only where this frame's draw list differs
// from the last one (DamageTracker), clipped to those rectangles; the result is the same, pixel for
// pixel, as clearing and drawing everything. The software renderer keeps the picture in its target; a
// GPU renderer's back buffer is lost at each present, so there it lives in a texture of its own that is
// copied to the screen.
//
// A software renderer's own blits blend a pixel at a time; so where the renderer's pixels can be reached
// (a window's surface, or the surface a software renderer was made for, given as `target`), the baked
// copies are written into them directly, four pixels at a time (DrawPixels), in turn with what SDL draws.
class Renderer {
  public:
    explicit Renderer(SDL_Renderer* renderer, SDL_Surface* target = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;

    // Builds the draw list of the (laid-out) stage and submits it. Does not clear or present.
    void Draw(const Stage& stage);
    void Submit(const DrawList& list);

    // Builds the draw list and repaints what changed since the last call on the kept picture, over the
    // clear colour. False when nothing changed: there is nothing new to present.
    bool DrawChanges(const Stage& stage);
    // The colour behind everything DrawChanges paints.
    void SetClearColor(SDL_Color color);
    // The next DrawChanges repaints the whole screen (after something else drew over the picture).
    void Invalidate() { invalid_ = true; }
    // The rectangles the last DrawChanges repainted.
    const std::vector<SDL_Rect>& Damage() const { return tracker_.Rectangles(); }

    struct Stats {
        int batches = 0;
        int triangles = 0;
        int textRunsRendered = 0;  // text textures made this frame
        int glyphsRendered = 0;    // characters in them
        int spriteUploads = 0;
        int spriteBakes = 0;    // scaled, tinted sprite copies made this frame (software renderers)
        int damagedPixels = 0;  // pixels DrawChanges repainted
        int streamUploads = 0;  // stream texture frames uploaded this frame
    };
    const Stats& LastFrame() const { return stats_; }

  private:
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        long lastUsed = 0;
        // Text runs on a software renderer keep their pixels (RGBA, bottom row first, as sprites) for
        // scaled copies, known by a number of their own.
        std::uint64_t id = 0;
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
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
    // A text run's texture is known by its style, pixel size, colour and text; looked up without
    // copying the text.
    struct TextKey {
        int style = 0, pixelSize = 0;
        std::uint32_t rgb = 0;
        std::string text;
    };
    struct TextKeyView {
        int style = 0, pixelSize = 0;
        std::uint32_t rgb = 0;
        std::string_view text;
        TextKeyView(const TextKey& key);
        TextKeyView(const DrawTextRun& run);
    };
    struct TextKeyHash {
        using is_transparent = void;
        std::size_t operator()(const TextKeyView& key) const;
    };
    struct TextKeyEqual {
        using is_transparent = void;
        bool operator()(const TextKeyView& a, const TextKeyView& b) const;
    };
    struct BakedTexture {
        SDL_Texture* texture = nullptr;  // nullptr: nothing to draw (every pixel clear), or drawn directly
        std::vector<std::uint32_t> pixels;  // drawn directly: width x height, top row first
        std::vector<RowSpan> rows;          // where each of its rows shows
        int width = 0, height = 0;
        bool opaque = false;
        long lastUsed = 0;
        bool Empty() const { return !texture && pixels.empty(); }
    };

    struct StreamedTexture {
        SDL_Texture* texture = nullptr;
        std::uint64_t version = 0;  // of the frame uploaded
        int width = 0, height = 0;  // software renderers: the size it was scaled to
        long lastUsed = 0;
    };

    SDL_Texture* SpriteTexture(const Sprite& sprite);
    SDL_Texture* StreamTextureFor(const StreamTexture& stream);
    bool CopyStream(const DrawBatch& batch, const SDL_Rect& target, SDL_Color color);
    SDL_Texture* TextTexture(const DrawTextRun& run) { return TextEntry(run).texture; }
    const CachedTexture& TextEntry(const DrawTextRun& run);
    SDL_Texture* SourceTexture(const DrawList& list, const DrawBatch& batch);
    // `rgba` holds width x height pixels, bottom row first.
    const BakedTexture& Bake(const std::uint8_t* rgba, int width, int height, const BakeKey& key);
    // Triangles `firstIndex`.. of the batch (`indexCount` of them) as SDL_RenderGeometry draws them.
    void SubmitGeometry(const DrawList& list, const DrawBatch& batch, int firstIndex, int indexCount);
    // Quads first.. of the batch (`count` of them): on a software renderer textured ones as texture
    // copies where they can be, else as triangles.
    void SubmitQuads(const DrawList& list, const DrawBatch& batch, int first, int count);
    // The quads of the draw list that touch `area`, clipped to it, over the clear colour.
    void Repaint(const DrawList& list, const SDL_Rect& area);
    // Where DrawChanges paints: the renderer's own target, or the kept frame texture of a GPU renderer
    // (nullptr when it cannot have one: then every changed frame is painted whole).
    void PrepareTarget(int width, int height, bool& everything);
    bool CopyQuad(const DrawList& list, const DrawBatch& batch, const SDL_Vertex* quad);
    bool CopyText(const DrawTextRun& run, const SDL_Rect& target, SDL_Color color);
    // The tint a copy is baked with; drawn directly, its alpha is applied as it is drawn (`alpha`).
    std::uint32_t BakedTint(SDL_Color color) const;
    void DrawBaked(const BakedTexture& baked, const SDL_Rect& target, int alpha);
    // Clips what follows, SDL's drawing and the direct one alike.
    void SetClip(const SDL_Rect* clip);
    // The pixels the renderer draws into, when baked copies go there directly; else nullptr.
    SDL_Surface* DirectSurface();
    void Evict();

    SDL_Renderer* renderer_;
    SDL_Surface* givenTarget_;
    bool direct_ = false;  // baked copies keep their pixels and are written into the surface
    std::optional<SDL_Rect> clip_;
    DrawList list_;
    std::unordered_map<std::uint64_t, CachedTexture> sprites_;
    std::unordered_map<TextKey, CachedTexture, TextKeyHash, TextKeyEqual> texts_;
    std::unordered_map<BakeKey, BakedTexture, BakeKeyHash> baked_;
    std::unordered_map<std::uint64_t, StreamedTexture> streams_;
    std::unordered_map<std::uint64_t, StreamedTexture> scaledStreams_;  // software renderers
    bool software_ = false;
    std::uint64_t nextTextId_ = 1;
    long frame_ = 0;
    DamageTracker tracker_;
    SDL_Color clear_{0, 0, 0, 255};
    bool invalid_ = true;
    SDL_Texture* frameTexture_ = nullptr;  // GPU renderers: the kept picture
    bool noFrameTexture_ = false;          // it could not be made
    Stats stats_;
};

}  // namespace engine::ui
