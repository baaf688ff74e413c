/*
 * Turns a draw list into SDL calls, either whole (Draw, Submit) or only inside the areas that
 * changed (DrawChanges, Repaint). Both paths set a clip, then hand runs of quads to SubmitQuads,
 * which sends triangles to SDL or, on a software renderer, first tries to place each textured quad
 * as a ready-made picture. Textures and scaled copies come from caches filled on first use. Each
 * lookup stamps its entry with the frame counter, which therefore has to advance before drawing
 * starts, and Evict drops entries whose stamp has grown old. Batches go out in list order, since
 * later ones cover earlier ones.
 */
#include "engine/ui/renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>

#include "engine/log.h"
#include "engine/ui/font.h"
#include "engine/ui/stage.h"
#include "engine/utf8.h"

namespace engine::ui {

namespace {

// Textures unused for this many frames are freed (a hidden screen's texts come back cheaply before then).
constexpr long kKeepFrames = 600;
// Baked sprite copies go sooner: an animated size or tint makes a new one each frame.
constexpr long kKeepBakedFrames = 60;
// Larger quads (off-screen giants) are drawn as triangles rather than baked.
constexpr int kMaxBakedSide = 4096;
// Sets apart the bake keys of text runs from those of sprites.
constexpr std::uint64_t kTextBakeBit = 1ULL << 63;

// Leaves out the alpha, so two colours that differ only in alpha give the same value: red 255,
// green 128, blue 0 gives 0xFF8000 at any opacity.
std::uint32_t Rgb(SDL_Color c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// An empty `a` touches nothing, and rectangles that merely share an edge do not touch either.
bool Touches(const SDL_Rect& a, const SDL_Rect& b) {
    return a.w > 0 && a.h > 0 && SDL_HasIntersection(&a, &b);
}

// The pixels an unrotated, unmirrored quad (corners top-left, top-right, bottom-right, bottom-left)
// covers as SDL's software renderer fills it: the corner and the size each cut to whole pixels.
bool PixelRect(const SDL_Vertex* quad, SDL_Rect& out) {
    // Corners run clockwise from the top left, so equal coordinates along each side prove the quad
    // upright, and the strict order of left to right and top to bottom rules out mirrored and
    // empty ones.
    const SDL_FPoint &a = quad[0].position, &b = quad[1].position, &c = quad[2].position,
                     &d = quad[3].position;
    if (a.y != b.y || d.y != c.y || a.x != d.x || b.x != c.x || b.x <= a.x || d.y <= a.y) return false;
    if (b.x - a.x > kMaxBakedSide || d.y - a.y > kMaxBakedSide) return false;
    // The size is cut separately from the corner. A quad from x = 10.75 to 20.5 starts at 10 and
    // is 9 wide (9.75 cut), so it covers pixels 10 to 18. One narrower than a pixel gets width 0,
    // which callers have to expect.
    out = {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
           static_cast<int>(d.y - a.y)};
    return true;
}

// A baked copy has one tint for the whole picture, so a quad whose corners differ in any channel
// has to be drawn as triangles.
bool SameColour(const SDL_Vertex* quad) {
    auto same = [](SDL_Color p, SDL_Color q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; };
    return same(quad[0].color, quad[1].color) && same(quad[0].color, quad[2].color) &&
           same(quad[0].color, quad[3].color);
}

// Texture coordinates that run along the quad's sides, as the draw list lays them out.
bool AlignedTexCoords(const SDL_Vertex* quad) {
    // Mirrored coordinates pass here, as only equality along the sides is tested; CopyQuad turns
    // those away itself.
    const SDL_FPoint &a = quad[0].tex_coord, &b = quad[1].tex_coord, &c = quad[2].tex_coord,
                     &d = quad[3].tex_coord;
    return a.y == b.y && d.y == c.y && a.x == d.x && b.x == c.x;
}

// The texels that `count` pixels take from texels first..last (exclusive) of a row or column, nearest
// to each pixel's centre in SDL's 16.16 fixed point, as its scaled blits pick them.
std::vector<int> Texels(int first, int last, int count) {
    std::vector<int> texels(static_cast<size_t>(count));
    // `count` must not be 0, as it divides here. Shrinking texels 0..4 to 2 pixels gives a step of
    // 2.0 and picks texels 1 and 3; stretching 0..2 to 4 pixels gives a step of 0.5 and picks 0,
    // 0, 1, 1.
    const std::int64_t step = (static_cast<std::int64_t>(last - first) << 16) / count;
    for (int i = 0; i < count; ++i)
        texels[static_cast<size_t>(i)] = first + static_cast<int>((step / 2 + step * i) >> 16);
    return texels;
}

// Works on any of the caches whose entries have `texture` and `lastUsed`. An entry survives until
// more than `keep` frames have passed since its last use, and pixels kept in it go with it.
template <class Map>
void EvictUnused(Map& textures, long frame, long keep) {
    for (auto it = textures.begin(); it != textures.end();) {
        if (frame - it->second.lastUsed > keep) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

// Whether a fill edge from lo to hi surely paints every pixel from `from` to `to`: edges on whole pixels
// paint exactly up to them, others need a pixel to spare.
bool Spans(float lo, float hi, int from, int to) {
    // For an area starting at 10, an edge at 10 or at 9 and below passes, while 9.5 fails: it lies
    // within a pixel of the start and is not whole, so rounding might leave the first column
    // unpainted.
    const bool low = lo <= static_cast<float>(from) - 1 || (lo <= static_cast<float>(from) && lo == std::floor(lo));
    const bool high = hi >= static_cast<float>(to) + 1 || (hi >= static_cast<float>(to) && hi == std::floor(hi));
    return low && high;
}

// The last batch with an opaque plain rectangle over the whole area, if any: it hides the clear colour
// and everything drawn before it (the intro's black backdrop over the game, say), so a repaint of the
// area starts there.
std::optional<std::size_t> CoveringBatch(const DrawList& list, const SDL_Rect& area) {
    // Searches from the front-most batch back, because the later the cover, the more drawing is
    // skipped. The index is unsigned, so the test comes before the decrement and the loop ends
    // cleanly after batch 0, or at once for an empty list.
    for (std::size_t b = list.batches.size(); b-- > 0;) {
        const DrawBatch& batch = list.batches[b];
        if (batch.source.kind != DrawSource::Kind::None || !list.Opaque(batch)) continue;
        if (batch.clipped) {
            // A clipped batch can cover the area only if its clip contains all of it, that is, if
            // their intersection is the area itself.
            SDL_Rect inside{};
            if (!SDL_IntersectRect(&batch.clip, &area, &inside) || !SDL_RectEquals(&inside, &area)) continue;
        }
        // One quad has to cover the area alone; several that cover it only together are not
        // recognised, which costs some drawing but leaves the picture the same.
        for (int q = 0; q < batch.vertexCount / 4; ++q) {
            const SDL_Vertex* v = list.vertices.data() + batch.firstVertex + 4 * q;
            const bool upright = v[0].position.y == v[1].position.y && v[3].position.y == v[2].position.y &&
                                 v[0].position.x == v[3].position.x && v[1].position.x == v[2].position.x;
            if (upright && Spans(v[0].position.x, v[1].position.x, area.x, area.x + area.w) &&
                Spans(v[0].position.y, v[3].position.y, area.y, area.y + area.h))
                return b;
        }
    }
    return std::nullopt;
}

}  // namespace

// Mixes in each field that equality compares, the floats by their bit patterns. The mixing depends
// on order, so swapping width and height generally gives another hash.
std::size_t Renderer::BakeKeyHash::operator()(const BakeKey& key) const {
    std::size_t h = std::hash<std::uint64_t>{}(key.sprite);
    auto mix = [&h](std::uint32_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (float f : {key.u0, key.v0, key.u1, key.v1}) mix(std::bit_cast<std::uint32_t>(f));
    mix(static_cast<std::uint32_t>(key.width));
    mix(static_cast<std::uint32_t>(key.height));
    mix(key.tint);
    return h;
}

// Stored keys and draw runs are both reduced to this view, so the hash and the comparison treat
// them alike and a lookup needs no string. The view only borrows the text and must not outlive its
// source.
Renderer::TextKeyView::TextKeyView(const TextKey& key)
    : style(key.style), pixelSize(key.pixelSize), rgb(key.rgb), text(key.text) {}

Renderer::TextKeyView::TextKeyView(const DrawTextRun& run)
    : style(static_cast<int>(run.style)), pixelSize(run.pixelSize), rgb(Rgb(run.color)), text(run.text) {}

// Has to use the same fields as TextKeyEqual, or equal keys could land in different buckets and a
// run would be rendered again. Alpha is in neither, so a fading text keeps one entry.
std::size_t Renderer::TextKeyHash::operator()(const TextKeyView& key) const {
    std::size_t h = std::hash<std::string_view>{}(key.text);
    // In 64 bits, whatever size_t is (32 in the browser build).
    const std::uint64_t style = static_cast<std::uint64_t>(key.style) << 56 ^
                                static_cast<std::uint64_t>(key.pixelSize) << 32 ^ key.rgb;
    h ^= static_cast<std::size_t>(style) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

bool Renderer::TextKeyEqual::operator()(const TextKeyView& a, const TextKeyView& b) const {
    return a.style == b.style && a.pixelSize == b.pixelSize && a.rgb == b.rgb && a.text == b.text;
}

Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* target) : renderer_(renderer), givenTarget_(target) {
    SDL_RendererInfo info{};
    // Set before DirectSurface is called, since that returns nullptr for a renderer not known to
    // be software. If SDL cannot describe the renderer, it is treated as a GPU one.
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    const SDL_Surface* surface = DirectSurface();
    // Decided once for the renderer's life, because it settles what the cached copies hold: pixels
    // or textures, and tints with or without their alpha. The surface itself is asked for again at
    // each direct draw.
    direct_ = surface && CanDrawPixels(*surface->format);
}

SDL_Surface* Renderer::DirectSurface() {
    if (!software_) return nullptr;
    if (givenTarget_) return givenTarget_;
    // A window's software renderer draws into the window's surface (made anew when the window is resized).
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    return window ? SDL_GetWindowSurface(window) : nullptr;
}

void Renderer::SetClip(const SDL_Rect* clip) {
    // Remembered here as well as in SDL, because DrawPixels writes past SDL and has to be given
    // the clip itself. Setting SDL's clip elsewhere would let the two disagree.
    clip_ = clip ? std::optional<SDL_Rect>(*clip) : std::nullopt;
    SDL_RenderSetClipRect(renderer_, clip);
}

std::uint32_t Renderer::BakedTint(SDL_Color c) const {
    // Drawn directly, a copy is faded as it is drawn, so a fading sprite or text keeps one copy.
    const std::uint32_t alpha = direct_ ? 255 : c.a;
    return alpha << 24 | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

void Renderer::DrawBaked(const BakedTexture& baked, const SDL_Rect& target, int alpha) {
    // A copy with a texture already has its alpha baked in by BakedTint, so `alpha` is not used
    // here; applying it too would fade the picture twice.
    if (baked.texture) {
        SDL_SetTextureBlendMode(baked.texture, baked.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderCopy(renderer_, baked.texture, nullptr, &target);
        return;
    }
    SDL_Surface* surface = DirectSurface();
    // Also the way out for a wholly clear picture, for which Bake keeps neither a texture nor
    // pixels.
    if (baked.pixels.empty() || !surface) return;
    // What SDL was asked to draw before goes first.
    SDL_RenderFlush(renderer_);
    const SDL_Rect everywhere{0, 0, surface->w, surface->h};
    DrawPixels(surface, clip_.value_or(everywhere), {target.x, target.y}, baked.pixels.data(), baked.width,
               baked.height, baked.rows.data(), alpha);
}

// Frees only the textures made here; the SDL renderer and the target surface stay with whoever
// made them.
Renderer::~Renderer() {
    for (auto& [id, cached] : sprites_) SDL_DestroyTexture(cached.texture);
    for (auto& [key, cached] : texts_) SDL_DestroyTexture(cached.texture);
    for (auto& [key, baked] : baked_)
        if (baked.texture) SDL_DestroyTexture(baked.texture);
    for (auto* streams : {&streams_, &scaledStreams_})
        for (auto& [id, streamed] : *streams)
            if (streamed.texture) SDL_DestroyTexture(streamed.texture);
    if (frameTexture_) SDL_DestroyTexture(frameTexture_);
}

SDL_Texture* Renderer::SpriteTexture(const Sprite& sprite) {
    auto [it, added] = sprites_.try_emplace(sprite.Id());
    it->second.lastUsed = frame_;
    // A failed creation leaves its entry with a null texture, so while the sprite stays in use the
    // failure is logged once and not tried again each frame.
    if (!added) return it->second.texture;
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                             sprite.Width(), sprite.Height());
    if (!texture) {
        Log::Warn(std::string("ui: cannot create a sprite texture: ") + SDL_GetError());
        return nullptr;
    }
    // Sprites keep row 0 at the bottom; SDL textures start with the top row.
    const int pitch = sprite.Width() * 4;
    // Texture row y takes sprite row height - 1 - y: in a sprite 4 rows high, the top row of the
    // texture is sprite row 3.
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

// Unlike a sprite, a stream's picture changes while its id stays the same, so the version decides
// whether to upload. The rows are passed on in the order the stream holds them, without flipping.
SDL_Texture* Renderer::StreamTextureFor(const StreamTexture& stream) {
    auto [it, added] = streams_.try_emplace(stream.Id());
    StreamedTexture& streamed = it->second;
    streamed.lastUsed = frame_;
    if (added) {
        streamed.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING,
                                             stream.Width(), stream.Height());
        if (!streamed.texture) {
            Log::Warn(std::string("ui: cannot create a streaming texture: ") + SDL_GetError());
            return nullptr;
        }
        // Software scaling is fastest without filtering; a graphics card filters for free.
        SDL_SetTextureScaleMode(streamed.texture, software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    if (streamed.texture && streamed.version != stream.Version()) {
        SDL_UpdateTexture(streamed.texture, nullptr, stream.Pixels().data(), stream.Width() * 4);
        streamed.version = stream.Version();
        ++stats_.streamUploads;
    }
    return streamed.texture;
}

const Renderer::CachedTexture& Renderer::TextEntry(const DrawTextRun& run) {
    auto it = texts_.find(TextKeyView(run));
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return it->second;
    }
    // Only a miss builds a key that owns a copy of the text.
    it = texts_.try_emplace(TextKey{static_cast<int>(run.style), run.pixelSize, Rgb(run.color), run.text})
             .first;
    CachedTexture& entry = it->second;
    entry.lastUsed = frame_;
    // Ids are not reused, so a run rendered again after its eviction gets a new one and cannot
    // pick up copies baked from the old entry; those age out by themselves.
    entry.id = nextTextId_++;
    SDL_Surface* rendered =
        TTF_RenderUTF8_Blended(Fonts::Instance().Get(run.style, run.pixelSize), run.text.c_str(), run.color);
    if (!rendered) {
        Log::Warn(std::string("ui: cannot render a text: ") + TTF_GetError());
        // The empty entry stays cached. CopyText and SubmitGeometry both draw nothing for a run
        // without a texture.
        return entry;
    }
    entry.texture = SDL_CreateTextureFromSurface(renderer_, rendered);
    if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    // Only a software renderer needs the pixels for baking. If the conversion fails, `rgba` stays
    // empty and CopyText falls back on triangles for runs it would have baked.
    SDL_Surface* surface =
        software_ ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(rendered);
    if (surface) {
        // Bottom row first, as sprite pixels are, so one baking serves both.
        entry.width = surface->w;
        entry.height = surface->h;
        // Packed without padding, as Bake expects, while the surface's rows may be longer than
        // their pixels; hence its pitch is used only on the reading side.
        entry.rgba.resize(static_cast<size_t>(surface->w) * surface->h * 4);
        for (int y = 0; y < surface->h; ++y)
            std::copy_n(static_cast<const std::uint8_t*>(surface->pixels) +
                            static_cast<std::ptrdiff_t>(y) * surface->pitch,
                        surface->w * 4,
                        entry.rgba.data() + static_cast<size_t>(surface->h - 1 - y) * surface->w * 4);
    }
    SDL_FreeSurface(surface);
    ++stats_.textRunsRendered;
    stats_.glyphsRendered += static_cast<int>(DecodeUtf8(run.text).size());
    // References into the map survive later insertions but not Evict, so they are for use within
    // the current draw only.
    return entry;
}

// Scales and tints in one pass. The key's width and height must be above 0, which CopyQuad sees to
// before it builds a key, and the key must describe `rgba` fully, since a hit returns the old copy
// without looking at the pixels.
const Renderer::BakedTexture& Renderer::Bake(const std::uint8_t* rgba, int sw, int sh, const BakeKey& key) {
    auto [it, added] = baked_.try_emplace(key);
    BakedTexture& baked = it->second;
    baked.lastUsed = frame_;
    if (!added) return baked;
    const int w = key.width, h = key.height;
    // Texture coordinates become texel numbers, cut to whole ones: u from 0.25 to 0.75 of a sprite
    // 64 wide takes texels 16 up to 48. The column picks are the same for each row, so they are
    // worked out once.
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
        const std::uint8_t* source = rgba + static_cast<size_t>(row) * sw * 4;
        std::uint32_t* out = pixels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = source + std::clamp(columns[static_cast<size_t>(x)], 0, sw - 1) * 4;
            // A source alpha of 200 under a tint alpha of 128 gives 25600 / 255, cut to 100. In
            // direct mode the tint alpha is 255, which leaves the source alpha as it is.
            const std::uint32_t a = p[3] * ta / 255;
            opaque = opaque && a == 255;
            clear = clear && a == 0;
            // Modulated as SDL modulates: each channel times the tint's, over 255, rounded down.
            out[x] = a << 24 | (p[0] * tr / 255) << 16 | (p[1] * tg / 255) << 8 | (p[2] * tb / 255);
        }
    }
    baked.opaque = opaque;
    // The entry stays cached although it holds nothing to draw, so a clear picture is not scaled
    // again each frame.
    if (clear) return baked;
    if (direct_) {
        // The spans are read from the pixels, so this has to come before the move empties the
        // vector.
        baked.rows = FindRowSpans(pixels.data(), w, h);
        baked.pixels = std::move(pixels);
        baked.width = w;
        baked.height = h;
        ++stats_.spriteBakes;
        return baked;
    }
    baked.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!baked.texture) {
        Log::Warn(std::string("ui: cannot create a sprite texture: ") + SDL_GetError());
        return baked;
    }
    SDL_UpdateTexture(baked.texture, nullptr, pixels.data(), w * 4);
    ++stats_.spriteBakes;
    return baked;
}

// Runs once in 60 painted frames, so an entry may outlive its limit by up to that many frames.
// Baked copies and both kinds of stream texture have the short limit.
void Renderer::Evict() {
    EvictUnused(sprites_, frame_, kKeepFrames);
    EvictUnused(texts_, frame_, kKeepFrames);
    EvictUnused(baked_, frame_, kKeepBakedFrames);
    EvictUnused(streams_, frame_, kKeepBakedFrames);
    EvictUnused(scaledStreams_, frame_, kKeepBakedFrames);
}

// Reuses the same list object that DrawChanges fills. It paints over whatever the target holds and
// does not tell the damage tracker.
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
        case DrawSource::Kind::Stream:
            return StreamTextureFor(*batch.source.stream);
        case DrawSource::Kind::None:
            break;
    }
    return nullptr;
}

void Renderer::SubmitGeometry(const DrawList& list, const DrawBatch& batch, int firstIndex, int indexCount) {
    SDL_Texture* texture = SourceTexture(list, batch);
    // A null texture means plain colour to SDL, so a sprite or text whose texture could not be
    // made has to be skipped here, or it would show as a solid rectangle.
    if (batch.source.kind != DrawSource::Kind::None && !texture) return;
    if (!texture)
        SDL_SetRenderDrawBlendMode(renderer_, list.Opaque(batch) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (batch.source.kind == DrawSource::Kind::Stream) {
        // Triangles take their tint from the vertices, not from what a copy left on the texture.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    // The vertex pointer starts at the batch's first vertex, so the indices count from there and
    // not from the start of the list.
    SDL_RenderGeometry(renderer_, texture, list.vertices.data() + batch.firstVertex, batch.vertexCount,
                       list.indices.data() + firstIndex, indexCount);
}

void Renderer::SubmitQuads(const DrawList& list, const DrawBatch& batch, int first, int count) {
    if (!software_ || batch.source.kind == DrawSource::Kind::None) {
        // Each quad has 4 vertices and 6 indices in a row: quad 3 of a batch uses vertices 12 to
        // 15 and indices 18 to 23, counted from the batch's first.
        SubmitGeometry(list, batch, batch.firstIndex + 6 * first, 6 * count);
        return;
    }
    // Goes quad by quad in list order, even when copies and triangles alternate, so that
    // overlapping quads keep their order.
    for (int quad = first; quad < first + count; ++quad)
        if (!CopyQuad(list, batch, list.vertices.data() + batch.firstVertex + 4 * quad))
            SubmitGeometry(list, batch, batch.firstIndex + 6 * quad, 6);
}

// True means the quad is dealt with, even if there was nothing to draw; false means nothing was
// drawn and the caller must submit its triangles.
bool Renderer::CopyQuad(const DrawList& list, const DrawBatch& batch, const SDL_Vertex* quad) {
    SDL_Rect target{};
    if (!PixelRect(quad, target) || !SameColour(quad)) return false;
    const SDL_Color c = quad[0].color;
    // Has to come before any baking, as a width or height of 0 would divide by zero in Texels.
    if (target.w <= 0 || target.h <= 0 || c.a == 0) return true;
    if (batch.source.kind == DrawSource::Kind::TextRun)
        return CopyText(list.runs[static_cast<size_t>(batch.source.run)], target, c);
    if (batch.source.kind == DrawSource::Kind::Stream) return CopyStream(batch, target, c);
    // Texels walks forward only, so mirrored pictures are left to the triangles.
    if (!AlignedTexCoords(quad) || quad[1].tex_coord.x < quad[0].tex_coord.x ||
        quad[3].tex_coord.y < quad[0].tex_coord.y)
        return false;
    // Two opposite corners are enough, since the coordinates are known to run along the sides. The
    // position is not in the key: a sprite that moves without changing its pixel size or tint
    // reuses its copy.
    const BakeKey key{batch.source.sprite->Id(),
                      quad[0].tex_coord.x,
                      quad[0].tex_coord.y,
                      quad[2].tex_coord.x,
                      quad[2].tex_coord.y,
                      target.w,
                      target.h,
                      BakedTint(c)};
    const Sprite& sprite = *batch.source.sprite;
    DrawBaked(Bake(sprite.Pixels().data(), sprite.Width(), sprite.Height(), key), target, c.a);
    return true;
}

// Each new picture is scaled once to the quad's pixel size, as SDL's scaled blits pick their texels, and
// then copied unscaled, modulated by the tint and blended only while translucent: a scaled blit under
// a clip rectangle picks other texels near the clip's edges, and a repaint clips.
bool Renderer::CopyStream(const DrawBatch& batch, const SDL_Rect& target, SDL_Color color) {
    const StreamTexture& stream = *batch.source.stream;
    if (target.w > kMaxBakedSide || target.h > kMaxBakedSide) return false;
    // Kept apart from the unscaled textures in `streams_`, which SubmitGeometry uses. There is one
    // scaled copy for each stream, and it follows the size last asked for.
    StreamedTexture& scaled = scaledStreams_[stream.Id()];
    scaled.lastUsed = frame_;
    if (scaled.texture && (scaled.width != target.w || scaled.height != target.h)) {
        SDL_DestroyTexture(scaled.texture);
        scaled = {nullptr, 0, 0, 0, frame_};
    }
    if (!scaled.texture) {
        scaled.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING,
                                           target.w, target.h);
        if (!scaled.texture) return false;
        scaled.width = target.w;
        scaled.height = target.h;
    }
    SDL_Texture* texture = scaled.texture;
    void* out = nullptr;
    int pitch = 0;
    // Quads of one size share the scaled picture until the stream's version changes. If the lock
    // fails, the version is not updated, so the next draw tries again and this one copies what the
    // texture already holds.
    if (scaled.version != stream.Version() && SDL_LockTexture(texture, nullptr, &out, &pitch) == 0) {
        const std::vector<int> columns = Texels(0, stream.Width(), target.w);
        const std::vector<int> rows = Texels(0, stream.Height(), target.h);
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(stream.Pixels().data());
        for (int y = 0; y < target.h; ++y) {
            const std::uint32_t* row = pixels + static_cast<std::size_t>(rows[static_cast<size_t>(y)]) * stream.Width();
            auto* line = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + static_cast<std::ptrdiff_t>(y) * pitch);
            for (int x = 0; x < target.w; ++x) line[x] = row[columns[static_cast<size_t>(x)]];
        }
        SDL_UnlockTexture(texture);
        scaled.version = stream.Version();
        ++stats_.streamUploads;
    }
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    // At full alpha the picture replaces what is under it, whatever alpha its own pixels hold.
    SDL_SetTextureBlendMode(texture, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(renderer_, texture, nullptr, &target);
    return true;
}

bool Renderer::CopyText(const DrawTextRun& run, const SDL_Rect& target, SDL_Color color) {
    const CachedTexture& entry = TextEntry(run);
    SDL_Texture* texture = entry.texture;
    if (!texture) return true;
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    // The run's own colour is already in its rendered pixels; `color` is a further tint on them. A
    // plain copy of the texture therefore serves only a white tint at the run's natural size.
    if (direct_ || w != target.w || h != target.h || color.r != 255 || color.g != 255 || color.b != 255) {
        // A scaled run (a popping label, a bouncing button) as a copy scaled beforehand: SDL's own scaled
        // blits pick other texels when a clip rectangle cuts them, and repaints cut them anywhere. Drawn
        // directly, every run is such a copy.
        if (entry.rgba.empty()) return false;
        // The coordinates 0, 0 to 1, 1 take the whole picture, as a run is drawn in full.
        const BakeKey key{entry.id | kTextBakeBit,
                          0,
                          0,
                          1,
                          1,
                          target.w,
                          target.h,
                          BakedTint(color)};
        DrawBaked(Bake(entry.rgba.data(), entry.width, entry.height, key), target, color.a);
        return true;
    }
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_RenderCopy(renderer_, texture, nullptr, &target);
    // The copy took the alpha with it; triangles drawn from the texture later take theirs from vertices.
    SDL_SetTextureAlphaMod(texture, 255);
    return true;
}

void Renderer::Submit(const DrawList& list) {
    // Advanced first, so that what is looked up below is stamped with this frame.
    ++frame_;
    stats_ = {};
    for (const DrawBatch& batch : list.batches) {
        SetClip(batch.clipped ? &batch.clip : nullptr);
        SubmitQuads(list, batch, 0, batch.vertexCount / 4);
        ++stats_.batches;
        stats_.triangles += batch.indexCount / 3;
    }
    // Leaves no clip behind for whatever is drawn next with the same SDL renderer.
    SetClip(nullptr);
    if (frame_ % 60 == 0) Evict();
}

void Renderer::SetClearColor(SDL_Color color) {
    // Only a real change forces a full repaint, so setting the same colour each frame costs
    // nothing.
    if (color.r != clear_.r || color.g != clear_.g || color.b != clear_.b || color.a != clear_.a)
        invalid_ = true;
    clear_ = color;
}

// `everything` comes in as the caller's wish for a full repaint and is only ever raised here, when
// the target does not hold the last picture.
void Renderer::PrepareTarget(int width, int height, bool& everything) {
    if (software_) return;
    if (!noFrameTexture_) {
        int w = 0, h = 0;
        if (frameTexture_) SDL_QueryTexture(frameTexture_, nullptr, nullptr, &w, &h);
        // A new texture holds no picture yet, so both the first frame and a change of size need a
        // full repaint.
        if (!frameTexture_ || w != width || h != height) {
            if (frameTexture_) SDL_DestroyTexture(frameTexture_);
            frameTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                              std::max(width, 1), std::max(height, 1));
            everything = true;
            if (!frameTexture_) {
                Log::Warn(std::string("ui: no texture to keep the picture in, every frame is drawn whole: ") +
                          SDL_GetError());
                // Remembered for good, so the creation is not tried and logged again each frame.
                noFrameTexture_ = true;
            }
        }
    }
    if (frameTexture_ && SDL_SetRenderTarget(renderer_, frameTexture_) == 0) return;
    everything = true;  // the back buffer holds nothing of the last frame
}

bool Renderer::DrawChanges(const Stage& stage) {
    BuildDrawList(stage, list_);
    int width = 0, height = 0;
    // Asked before PrepareTarget redirects the drawing, because with a texture as the target SDL
    // reports that texture's size.
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    bool everything = invalid_;
    // Cleared before painting: one request leads to one full repaint.
    invalid_ = false;
    PrepareTarget(width, height, everything);
    const std::vector<SDL_Rect>& damage = tracker_.Update(list_, width, height, everything);
    if (!damage.empty()) {
        // Frames without damage do not count, so a still picture does not age the caches, and
        // `stats_` goes on describing the last frame that was painted. What is visible but outside
        // the damage is not stamped either; it may be evicted and is made again when next
        // repainted.
        ++frame_;
        stats_ = {};
        for (const SDL_Rect& area : damage) Repaint(list_, area);
        SetClip(nullptr);
        stats_.batches = static_cast<int>(list_.batches.size());
        stats_.triangles = static_cast<int>(list_.indices.size() / 3);
        if (frame_ % 60 == 0) Evict();
    }
    // Done even when nothing changed, so the back buffer gets the picture in case the caller
    // presents anyway. Resetting the target also matters for the size query of the next call.
    if (frameTexture_ && SDL_GetRenderTarget(renderer_) == frameTexture_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetTextureBlendMode(frameTexture_, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, frameTexture_, nullptr, nullptr);
    }
    return !damage.empty();
}

// Each area starts from the clear colour or from an opaque cover, so painting a pixel twice
// through overlapping areas does not blend it twice.
void Renderer::Repaint(const DrawList& list, const SDL_Rect& area) {
    SetClip(&area);
    const std::optional<std::size_t> cover = CoveringBatch(list, area);
    if (!cover) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, clear_.a);
        SDL_RenderFillRect(renderer_, &area);
    }
    stats_.damagedPixels += area.w * area.h;
    const std::vector<DamageTracker::QuadRecord>& quads = tracker_.Quads();
    const std::vector<SDL_Rect>& batchBounds = tracker_.BatchBounds();
    std::size_t firstQuad = 0;
    const std::size_t shown = cover.value_or(0);
    for (std::size_t b = 0; b < list.batches.size(); ++b) {
        const DrawBatch& batch = list.batches[b];
        const int count = batch.vertexCount / 4;
        const std::size_t base = firstQuad;
        // The tracker's quads form one flat list over all batches, so the count has to advance
        // before any `continue`. With batches of 3 and 5 quads, the third starts at 8 even if the
        // first two are skipped.
        firstQuad += static_cast<std::size_t>(count);
        if (b < shown || !Touches(batchBounds[b], area)) continue;
        // The batch's own mask still holds within the area; where the two do not meet, nothing of
        // the batch shows.
        SDL_Rect clip = area;
        if (batch.clipped && !SDL_IntersectRect(&batch.clip, &area, &clip)) continue;
        SetClip(&clip);
        // Runs of neighbouring quads that touch the area go to SDL together.
        for (int q = 0; q < count;) {
            if (!Touches(quads[base + static_cast<std::size_t>(q)].bounds, area)) {
                ++q;
                continue;
            }
            // If quads 2, 3, 4 and 6 touch the area, this submits 3 quads from 2 and then 1 from
            // 6. Parts that reach outside are cut off by the clip.
            const int first = q;
            while (q < count && Touches(quads[base + static_cast<std::size_t>(q)].bounds, area)) ++q;
            SubmitQuads(list, batch, first, q - first);
        }
    }
}

}  // namespace engine::ui
