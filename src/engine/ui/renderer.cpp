#include "engine/ui/renderer.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "engine/log.h"
#include "engine/ui/font.h"
#include "engine/ui/stage.h"
#include "engine/ui/utf8.h"

namespace engine::ui {

namespace {

// Textures unused for this many frames are freed (a hidden screen's texts come back cheaply before then).
constexpr long kKeepFrames = 600;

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

}  // namespace

Renderer::Renderer(SDL_Renderer* renderer) : renderer_(renderer) {}

Renderer::~Renderer() {
    for (auto& [id, cached] : sprites_) SDL_DestroyTexture(cached.texture);
    for (auto& [key, cached] : texts_) SDL_DestroyTexture(cached.texture);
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

void Renderer::Evict() {
    for (auto it = sprites_.begin(); it != sprites_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = sprites_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::Draw(const Stage& stage) {
    BuildDrawList(stage, list_);
    Submit(list_);
}

void Renderer::Submit(const DrawList& list) {
    ++frame_;
    stats_ = {};
    for (const DrawBatch& batch : list.batches) {
        SDL_Texture* texture = nullptr;
        if (batch.source.kind == DrawSource::Kind::Sprite) texture = SpriteTexture(*batch.source.sprite);
        if (batch.source.kind == DrawSource::Kind::TextRun)
            texture = TextTexture(list.runs[static_cast<size_t>(batch.source.run)]);
        if (batch.source.kind != DrawSource::Kind::None && !texture) continue;
        SDL_RenderSetClipRect(renderer_, batch.clipped ? &batch.clip : nullptr);
        if (!texture)
            SDL_SetRenderDrawBlendMode(renderer_,
                                       Opaque(list, batch) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer_, texture, list.vertices.data() + batch.firstVertex, batch.vertexCount,
                           list.indices.data() + batch.firstIndex, batch.indexCount);
        ++stats_.batches;
        stats_.triangles += batch.indexCount / 3;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (frame_ % 60 == 0) Evict();
}

}  // namespace engine::ui
