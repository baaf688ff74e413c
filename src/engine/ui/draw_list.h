#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/sprite.h"
#include "engine/ui/stream_texture.h"
#include "engine/ui/text_layout.h"

namespace engine::ui {

class Stage;

// What one batch of triangles is textured with.
struct DrawSource {
    enum class Kind { None, Sprite, TextRun, Stream };
    Kind kind = Kind::None;
    const Sprite* sprite = nullptr;         // Kind::Sprite (kept alive by the draw list)
    int run = -1;                           // Kind::TextRun: index into DrawList::runs
    const StreamTexture* stream = nullptr;  // Kind::Stream (kept alive by the draw list)
};

// Triangles drawn with one source and one clip rectangle; indices count from firstVertex.
struct DrawBatch {
    DrawSource source;
    bool clipped = false;
    SDL_Rect clip{};
    int firstVertex = 0, vertexCount = 0;
    int firstIndex = 0, indexCount = 0;
};

// A text run to render (or take from the cache) at submission. Its colour is baked into the texture
// (the vertices carry only the alpha): unmodulated textures are several times faster to draw in software.
struct DrawTextRun {
    std::string text;
    FontStyle style = FontStyle::Normal;
    int pixelSize = 0;
    SDL_Color color{255, 255, 255, 255};
};

// The whole frame as triangles in screen pixels (y down, as SDL draws), in tree order, canvases by sort
// order. Building it needs no renderer; the Renderer submits it.
struct DrawList {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<DrawBatch> batches;
    std::vector<DrawTextRun> runs;
    std::vector<SpritePtr> sprites;  // keeps the sprites of this frame alive
    std::vector<StreamTexturePtr> streams;
    void Clear();
    // Appends a text run and returns its index. The texts of cleared runs are kept for reuse, so a
    // frame like the last one allocates nothing.
    int AddRun(std::string_view text, FontStyle style, int pixelSize, SDL_Color color);
    // Whether every vertex of the batch is opaque: plain fills then need no blending, which software
    // rendering pays for per pixel.
    bool Opaque(const DrawBatch& batch) const;

  private:
    std::vector<std::string> spareTexts_;
};

// Walks the laid-out stage and fills `list` (cleared first).
void BuildDrawList(const Stage& stage, DrawList& list);

}  // namespace engine::ui
