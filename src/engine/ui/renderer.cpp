#include "engine/ui/renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <bit>
#include <functional>

#include "engine/log.h"
#include "engine/ui/font.h"
#include "engine/ui/stage.h"
#include "engine/ui/utf8.h"

namespace engine::ui {

namespace {

// Textures unused for this many frames are freed (a hidden screen's texts come back cheaply before then).
constexpr long kKeepFrames = 600;
// Baked sprite copies go sooner: an animated size or tint makes a new one each frame.
constexpr long kKeepBakedFrames = 60;
// Larger quads (off-screen giants) are drawn as triangles rather than baked.
constexpr int kMaxBakedSide = 4096;

std::string RunKey(const DrawTextRun& run) {
    const unsigned rgb = (run.color.r << 16) | (run.color.g << 8) | run.color.b;
    return std::to_string(static_cast<int>(run.style)) + ":" + std::to_string(run.pixelSize) + ":" +
           std::to_string(rgb) + ":" + run.text;
}

// Plain opaque rectangles need no blending, which software rendering pays for per pixel.
bool Opaque(const DrawList& list, const DrawBatch& batch) {
    for (int i = 0; i < batch.vertexCount; ++i)
        if (list.vertices[static_cast<size_t>(batch.firstVertex + i)].color.a != 255) return false;
    return true;
}

// The pixels an unrotated, unmirrored quad (corners top-left, top-right, bottom-right, bottom-left)
// covers as SDL's software renderer fills it: the corner and the size each cut to whole pixels.
bool PixelRect(const SDL_Vertex* quad, SDL_Rect& out) {
    const SDL_FPoint &a = quad[0].position, &b = quad[1].position, &c = quad[2].position,
                     &d = quad[3].position;
    if (a.y != b.y || d.y != c.y || a.x != d.x || b.x != c.x || b.x <= a.x || d.y <= a.y) return false;
    if (b.x - a.x > kMaxBakedSide || d.y - a.y > kMaxBakedSide) return false;
    out = {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
           static_cast<int>(d.y - a.y)};
    return true;
}

bool SameColour(const SDL_Vertex* quad) {
    auto same = [](SDL_Color p, SDL_Color q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; };
    return same(quad[0].color, quad[1].color) && same(quad[0].color, quad[2].color) &&
           same(quad[0].color, quad[3].color);
}

// Texture coordinates that run along the quad's sides, as the draw list lays them out.
bool AlignedTexCoords(const SDL_Vertex* quad) {
    const SDL_FPoint &a = quad[0].tex_coord, &b = quad[1].tex_coord, &c = quad[2].tex_coord,
                     &d = quad[3].tex_coord;
    return a.y == b.y && d.y == c.y && a.x == d.x && b.x == c.x;
}

// The texels that `count` pixels take from texels first..last (exclusive) of a row or column, nearest
// to each pixel's centre in SDL's 16.16 fixed point, as its scaled blits pick them.
std::vector<int> Texels(int first, int last, int count) {
    std::vector<int> texels(static_cast<size_t>(count));
    const std::int64_t step = (static_cast<std::int64_t>(last - first) << 16) / count;
    for (int i = 0; i < count; ++i)
        texels[static_cast<size_t>(i)] = first + static_cast<int>((step / 2 + step * i) >> 16);
    return texels;
}

template <class Map>
void EvictUnused(Map& textures, long frame, long keep) {
    for (auto it = textures.begin(); it != textures.end();) {
        if (frame - it->second.lastUsed > keep) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

std::size_t Renderer::BakeKeyHash::operator()(const BakeKey& key) const {
    std::size_t h = std::hash<std::uint64_t>{}(key.sprite);
    auto mix = [&h](std::uint32_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (float f : {key.u0, key.v0, key.u1, key.v1}) mix(std::bit_cast<std::uint32_t>(f));
    mix(static_cast<std::uint32_t>(key.width));
    mix(static_cast<std::uint32_t>(key.height));
    mix(key.tint);
    return h;
}

Renderer::Renderer(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

Renderer::~Renderer() {
    for (auto& [id, cached] : sprites_) SDL_DestroyTexture(cached.texture);
    for (auto& [key, cached] : texts_) SDL_DestroyTexture(cached.texture);
    for (auto& [key, baked] : baked_)
        if (baked.texture) SDL_DestroyTexture(baked.texture);
}

SDL_Texture* Renderer::SpriteTexture(const Sprite& sprite) {
    auto [it, added] = sprites_.try_emplace(sprite.Id());
    it->second.lastUsed = frame_;
    if (!added) return it->second.texture;
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                             sprite.Width(), sprite.Height());
    if (!texture) {
        Log::Warn(std::string("ui: cannot create a sprite texture: ") + SDL_GetError());
        return nullptr;
    }
    // Sprites keep row 0 at the bottom; SDL textures start with the top row.
    const int pitch = sprite.Width() * 4;
    std::vector<std::uint8_t> flipped(sprite.Pixels().size());
    for (int y = 0; y < sprite.Height(); ++y)
        std::copy_n(sprite.Pixels().data() + static_cast<size_t>(sprite.Height() - 1 - y) * pitch, pitch,
                    flipped.data() + static_cast<size_t>(y) * pitch);
    SDL_UpdateTexture(texture, nullptr, flipped.data(), pitch);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    it->second.texture = texture;
    ++stats_.spriteUploads;
    return texture;
}

SDL_Texture* Renderer::TextTexture(const DrawTextRun& run) {
    auto [it, added] = texts_.try_emplace(RunKey(run));
    it->second.lastUsed = frame_;
    if (!added) return it->second.texture;
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(Fonts::Instance().Get(run.style, run.pixelSize), run.text.c_str(), run.color);
    if (!surface) {
        Log::Warn(std::string("ui: cannot render a text: ") + TTF_GetError());
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    it->second.texture = texture;
    ++stats_.textRunsRendered;
    stats_.glyphsRendered += static_cast<int>(DecodeUtf8(run.text).size());
    return texture;
}

const Renderer::BakedTexture& Renderer::Bake(const Sprite& sprite, const BakeKey& key) {
    auto [it, added] = baked_.try_emplace(key);
    BakedTexture& baked = it->second;
    baked.lastUsed = frame_;
    if (!added) return baked;
    const int w = key.width, h = key.height;
    const int sw = sprite.Width(), sh = sprite.Height();
    const std::vector<int> columns = Texels(static_cast<int>(key.u0 * static_cast<float>(sw)),
                                            static_cast<int>(key.u1 * static_cast<float>(sw)), w);
    const std::vector<int> rows = Texels(static_cast<int>(key.v0 * static_cast<float>(sh)),
                                         static_cast<int>(key.v1 * static_cast<float>(sh)), h);
    const std::uint32_t ta = key.tint >> 24, tr = (key.tint >> 16) & 255, tg = (key.tint >> 8) & 255,
                        tb = key.tint & 255;
    std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
    bool opaque = true, clear = true;
    for (int y = 0; y < h; ++y) {
        // Texture rows run top first; the sprite keeps row 0 at the bottom.
        const int row = sh - 1 - std::clamp(rows[static_cast<size_t>(y)], 0, sh - 1);
        const std::uint8_t* source = sprite.Pixels().data() + static_cast<size_t>(row) * sw * 4;
        std::uint32_t* out = pixels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = source + std::clamp(columns[static_cast<size_t>(x)], 0, sw - 1) * 4;
            const std::uint32_t a = p[3] * ta / 255;
            opaque = opaque && a == 255;
            clear = clear && a == 0;
            // Modulated as SDL modulates: each channel times the tint's, over 255, rounded down.
            out[x] = a << 24 | (p[0] * tr / 255) << 16 | (p[1] * tg / 255) << 8 | (p[2] * tb / 255);
        }
    }
    baked.opaque = opaque;
    if (clear) return baked;
    baked.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!baked.texture) {
        Log::Warn(std::string("ui: cannot create a sprite texture: ") + SDL_GetError());
        return baked;
    }
    SDL_UpdateTexture(baked.texture, nullptr, pixels.data(), w * 4);
    ++stats_.spriteBakes;
    return baked;
}

void Renderer::Evict() {
    EvictUnused(sprites_, frame_, kKeepFrames);
    EvictUnused(texts_, frame_, kKeepFrames);
    EvictUnused(baked_, frame_, kKeepBakedFrames);
}

void Renderer::Draw(const Stage& stage) {
    BuildDrawList(stage, list_);
    Submit(list_);
}

SDL_Texture* Renderer::SourceTexture(const DrawList& list, const DrawBatch& batch) {
    switch (batch.source.kind) {
        case DrawSource::Kind::Sprite:
            return SpriteTexture(*batch.source.sprite);
        case DrawSource::Kind::TextRun:
            return TextTexture(list.runs[static_cast<size_t>(batch.source.run)]);
        case DrawSource::Kind::None:
            break;
    }
    return nullptr;
}

void Renderer::SubmitGeometry(const DrawList& list, const DrawBatch& batch, int firstIndex, int indexCount) {
    SDL_Texture* texture = SourceTexture(list, batch);
    if (batch.source.kind != DrawSource::Kind::None && !texture) return;
    if (!texture)
        SDL_SetRenderDrawBlendMode(renderer_, Opaque(list, batch) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture, list.vertices.data() + batch.firstVertex, batch.vertexCount,
                       list.indices.data() + firstIndex, indexCount);
}

void Renderer::SubmitCopies(const DrawList& list, const DrawBatch& batch) {
    for (int quad = 0; quad < batch.vertexCount / 4; ++quad)
        if (!CopyQuad(list, batch, list.vertices.data() + batch.firstVertex + 4 * quad))
            SubmitGeometry(list, batch, batch.firstIndex + 6 * quad, 6);
}

bool Renderer::CopyQuad(const DrawList& list, const DrawBatch& batch, const SDL_Vertex* quad) {
    SDL_Rect target{};
    if (!PixelRect(quad, target) || !SameColour(quad)) return false;
    const SDL_Color c = quad[0].color;
    if (target.w <= 0 || target.h <= 0 || c.a == 0) return true;
    if (batch.source.kind == DrawSource::Kind::TextRun)
        return CopyText(list.runs[static_cast<size_t>(batch.source.run)], target, c);
    if (!AlignedTexCoords(quad) || quad[1].tex_coord.x < quad[0].tex_coord.x ||
        quad[3].tex_coord.y < quad[0].tex_coord.y)
        return false;
    const BakeKey key{batch.source.sprite->Id(),
                      quad[0].tex_coord.x,
                      quad[0].tex_coord.y,
                      quad[2].tex_coord.x,
                      quad[2].tex_coord.y,
                      target.w,
                      target.h,
                      static_cast<std::uint32_t>(c.a << 24 | c.r << 16 | c.g << 8 | c.b)};
    const BakedTexture& baked = Bake(*batch.source.sprite, key);
    if (!baked.texture) return true;
    SDL_SetTextureBlendMode(baked.texture, baked.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(renderer_, baked.texture, nullptr, &target);
    return true;
}

bool Renderer::CopyText(const DrawTextRun& run, const SDL_Rect& target, SDL_Color color) {
    SDL_Texture* texture = TextTexture(run);
    if (!texture) return true;
    // Text runs are rendered at their size already; only an exact fit copies.
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    if (w != target.w || h != target.h || color.r != 255 || color.g != 255 || color.b != 255) return false;
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_RenderCopy(renderer_, texture, nullptr, &target);
    // The copy took the alpha with it; triangles drawn from the texture later take theirs from vertices.
    SDL_SetTextureAlphaMod(texture, 255);
    return true;
}

void Renderer::Submit(const DrawList& list) {
    ++frame_;
    stats_ = {};
    for (const DrawBatch& batch : list.batches) {
        SDL_RenderSetClipRect(renderer_, batch.clipped ? &batch.clip : nullptr);
        if (software_ && batch.source.kind != DrawSource::Kind::None)
            SubmitCopies(list, batch);
        else
            SubmitGeometry(list, batch, batch.firstIndex, batch.indexCount);
        ++stats_.batches;
        stats_.triangles += batch.indexCount / 3;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (frame_ % 60 == 0) Evict();
}

}  // namespace engine::ui
