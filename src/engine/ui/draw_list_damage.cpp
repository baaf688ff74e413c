/*
 * Hashes each quad of a frame's draw list, compares the hashes with the last frame's and turns the
 * differences into rectangles to repaint. Update drives it: the last frame's records and index
 * move aside, Record fills new ones, Diff walks both lists in step and marks tiles through Damage,
 * and CollectRectangles joins the dirty tiles. A resized or fully damaged frame skips Diff because
 * its grid starts out dirty, yet its quads are still recorded for the next call to compare with.
 */
#include "engine/ui/draw_list_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::ui {

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

std::uint64_t MixBytes(std::uint64_t h, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (; size >= 8; size -= 8, bytes += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        h = Mix(h, word);
    }
    // The tail starts from the count of leftover bytes, so trailing zeros still matter: one byte
    // 0x41 gives 0x141, while 0x41 0x00 gives 0x24100. At most 7 bytes remain, so the count still
    // fits above them.
    std::uint64_t tail = size;
    for (std::size_t k = 0; k < size; ++k) tail = tail << 8 | bytes[k];
    return Mix(h, tail);
}

// What the batch of a quad adds to its pixels: the texture, the clip and, for plain fills, the blending.
std::uint64_t BatchKey(const DrawList& list, const DrawBatch& batch) {
    std::uint64_t h = Mix(0, static_cast<std::uint64_t>(batch.source.kind));
    switch (batch.source.kind) {
        case DrawSource::Kind::Sprite:
            h = Mix(h, batch.source.sprite->Id());
            break;
        case DrawSource::Kind::TextRun: {
            const DrawTextRun& run = list.runs[static_cast<size_t>(batch.source.run)];
            // The text itself is hashed, not the run's index, because the same text can sit at
            // another index in the next frame.
            h = MixBytes(h, run.text.data(), run.text.size());
            const SDL_Color c = run.color;
            // Each field has its own bits: blue 0-7, green 8-15, red 16-23, size from 32, style
            // from 56. Alpha is left out because the vertices carry it, and Record hashes those.
            h = Mix(h, static_cast<std::uint64_t>(run.style) << 56 |
                           static_cast<std::uint64_t>(run.pixelSize) << 32 |
                           static_cast<std::uint64_t>(c.r) << 16 | static_cast<std::uint64_t>(c.g) << 8 |
                           c.b);
            break;
        }
        case DrawSource::Kind::Stream:
            // A new picture in the texture repaints what shows it.
            h = Mix(Mix(h, batch.source.stream->Id()), batch.source.stream->Version());
            break;
        case DrawSource::Kind::None:
            // Opacity belongs to the whole batch, so one quad turning translucent in an opaque
            // batch changes the keys of the others too.
            h = Mix(h, list.Opaque(batch));
            break;
    }
    if (batch.clipped) h = MixBytes(h + 1, &batch.clip, sizeof batch.clip);
    return h;
}

SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{};
    if (!SDL_IntersectRect(&a, &b, &out)) return {0, 0, 0, 0};
    return out;
}

// The pixels a quad can touch: its corners' box widened by a pixel each way, for the rasteriser's
// rounding and the cut of copied quads to whole pixels.
SDL_Rect QuadBounds(const SDL_Vertex* quad, const SDL_Rect& screen) {
    float x0 = quad[0].position.x, x1 = x0, y0 = quad[0].position.y, y1 = y0;
    for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, quad[k].position.x);
        x1 = std::max(x1, quad[k].position.x);
        y0 = std::min(y0, quad[k].position.y);
        y1 = std::max(y1, quad[k].position.y);
    }
    // Casting a non-finite float to int is undefined, so such a box becomes the whole area passed
    // in.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return screen;
    const float limit = 1 << 24;  // far outside any screen, and still exact as an int
    auto pixel = [limit](float v) { return static_cast<int>(std::clamp(v, -limit, limit)); };
    const int left = pixel(std::floor(x0)) - 1, top = pixel(std::floor(y0)) - 1;
    // Corners from x 10.2 to 19.5 give left 9 and width 12, so pixels 9 to 20.
    const SDL_Rect box{left, top, pixel(std::ceil(x1)) + 1 - left, pixel(std::ceil(y1)) + 1 - top};
    return Intersection(box, screen);
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect out{};
    SDL_UnionRect(&a, &b, &out);
    return out;
}

}  // namespace

void DamageTracker::Index::Build(const std::vector<QuadRecord>& quads) {
    // The size stays a power of two so that key & (size - 1) picks a bucket; 100 quads get 256
    // heads, an empty frame 16.
    std::size_t size = 16;
    while (size < quads.size() * 2) size *= 2;
    heads.assign(size, -1);
    next.assign(quads.size(), -1);
    // From the back, so every chain runs in ascending order.
    for (int i = static_cast<int>(quads.size()) - 1; i >= 0; --i) {
        int& head = heads[quads[static_cast<size_t>(i)].key & (size - 1)];
        next[static_cast<size_t>(i)] = head;
        head = i;
    }
}

// Different keys can share a bucket, so the full key is compared. Build must have run on the same
// quads.
int DamageTracker::Index::Find(const std::vector<QuadRecord>& quads, std::uint64_t key, int from) const {
    for (int i = heads[key & (heads.size() - 1)]; i >= 0; i = next[static_cast<size_t>(i)])
        if (i >= from && quads[static_cast<size_t>(i)].key == key) return i;
    return -1;
}

const std::vector<SDL_Rect>& DamageTracker::Update(const DrawList& list, int width, int height,
                                                   bool everything) {
    previous_.swap(current_);
    std::swap(previousIndex_, currentIndex_);
    const bool resized = width != width_ || height != height_;
    if (resized) {
        width_ = width;
        height_ = height;
        // Rounds up so that a partial tile at the edge counts: a width of 1000 gives 63 columns,
        // the last one 8 pixels wide.
        columns_ = (std::max(width, 0) + kTile - 1) / kTile;
        rows_ = (std::max(height, 0) + kTile - 1) / kTile;
    }
    dirty_.assign(static_cast<size_t>(columns_) * rows_, everything || resized);
    Record(list, width, height);
    currentIndex_.Build(current_);
    if (!everything && !resized) Diff();
    CollectRectangles();
    return rects_;
}

void DamageTracker::Record(const DrawList& list, int width, int height) {
    const SDL_Rect screen{0, 0, width, height};
    current_.clear();
    batchBounds_.clear();
    for (const DrawBatch& batch : list.batches) {
        const std::uint64_t batchKey = BatchKey(list, batch);
        const SDL_Rect area = batch.clipped ? Intersection(batch.clip, screen) : screen;
        SDL_Rect bounds{0, 0, 0, 0};
        for (int quad = 0; quad < batch.vertexCount / 4; ++quad) {
            const SDL_Vertex* v = list.vertices.data() + batch.firstVertex + 4 * quad;
            const QuadRecord record{MixBytes(batchKey, v, 4 * sizeof(SDL_Vertex)), QuadBounds(v, area)};
            bounds = Union(bounds, record.bounds);
            current_.push_back(record);
        }
        // A batch with no quads still adds its empty box, which keeps this list parallel to
        // list.batches.
        batchBounds_.push_back(bounds);
    }
}

// Example: old A B C against new A X B C. A matches; X is not in the old list, but B is found one
// step later in the new one, so only X is damaged. If A and B swap places, A's box is damaged in
// both frames and B stays matched.
void DamageTracker::Diff() {
    const int oldCount = static_cast<int>(previous_.size()), newCount = static_cast<int>(current_.size());
    int i = 0, j = 0;
    auto damageOld = [this](int from, int to) {
        for (int k = from; k < to; ++k) Damage(previous_[static_cast<size_t>(k)].bounds);
    };
    auto damageNew = [this](int from, int to) {
        for (int k = from; k < to; ++k) Damage(current_[static_cast<size_t>(k)].bounds);
    };
    // Any order-keeping matching is sound; the greedy one skips the shorter way to the next match.
    while (i < oldCount && j < newCount) {
        const std::uint64_t oldKey = previous_[static_cast<size_t>(i)].key;
        const std::uint64_t newKey = current_[static_cast<size_t>(j)].key;
        if (oldKey == newKey) {
            ++i;
            ++j;
            continue;
        }
        const int inOld = previousIndex_.Find(previous_, newKey, i);
        const int inNew = currentIndex_.Find(current_, oldKey, j);
        if (inOld < 0 && inNew < 0) {
            damageOld(i, i + 1);
            damageNew(j, j + 1);
            ++i;
            ++j;
        } else if (inNew < 0 || (inOld >= 0 && inOld - i <= inNew - j)) {
            damageOld(i, inOld);
            i = inOld;
        } else {
            damageNew(j, inNew);
            j = inNew;
        }
    }
    damageOld(i, oldCount);
    damageNew(j, newCount);
}

void DamageTracker::Damage(const SDL_Rect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    // Record cut the boxes to the screen, so no coordinate is negative and the division finds the
    // right tile: x 30 with width 4 covers pixels 30 to 33, so tiles 1 and 2.
    const int c0 = r.x / kTile, c1 = std::min(columns_ - 1, (r.x + r.w - 1) / kTile);
    const int r0 = r.y / kTile, r1 = std::min(rows_ - 1, (r.y + r.h - 1) / kTile);
    for (int row = r0; row <= r1; ++row)
        std::fill_n(dirty_.begin() + static_cast<std::ptrdiff_t>(row) * columns_ + c0, c1 - c0 + 1, 1);
}

void DamageTracker::CollectRectangles() {
    rects_.clear();
    for (int row = 0; row < rows_; ++row) {
        const std::uint8_t* tiles = dirty_.data() + static_cast<std::ptrdiff_t>(row) * columns_;
        for (int c = 0; c < columns_;) {
            if (!tiles[c]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns_ && tiles[c]) ++c;
            const int x = first * kTile, y = row * kTile;
            const int w = std::min(c * kTile, width_) - x, h = std::min(y + kTile, height_) - y;
            // The same run of tiles in the row above grows down instead of starting a rectangle.
            auto above = std::find_if(rects_.begin(), rects_.end(), [&](const SDL_Rect& r) {
                // Only a rectangle with the same left edge and width that ends where this row
                // starts can grow, so the results never overlap.
                return r.x == x && r.w == w && r.y + r.h == y;
            });
            if (above != rects_.end())
                above->h += h;
            else
                rects_.push_back({x, y, w, h});
        }
    }
}

}  // namespace engine::ui
