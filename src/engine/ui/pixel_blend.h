#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace engine::ui {

// Pixels 0xAARRGGBB (SDL's ARGB8888; an RGB888 surface has the same layout with its top byte unused).
//
// Where a row of a picture shows: its pixels from `visibleFrom` to `visibleTo` (exclusive) are not all
// clear, and those from `solidFrom` to `solidTo`, the row's longest run of opaque ones, hide what is
// under them.
struct RowSpan {
    int visibleFrom = 0, visibleTo = 0, solidFrom = 0, solidTo = 0;
};
std::vector<RowSpan> FindRowSpans(const std::uint32_t* pixels, int width, int height);

// Draws `source` (width x height pixels, top row first, with the spans FindRowSpans found in `rows`),
// its top-left pixel at `at`, onto `surface` within `clip`. Each pixel's alpha is first scaled by
// `alpha` / 255 (rounded down, as SDL modulates); then opaque pixels are copied, clear ones skipped and
// the others blended over what is there as SDL's blitter blends a per-pixel alpha, channel by channel
// (s * a >> 8) + (d * (255 - a) >> 8). Four pixels at a time where the processor has SSE2. The surface
// must be 32 bits a pixel with red, green and blue where ARGB8888 keeps them.
void DrawPixels(SDL_Surface* surface, const SDL_Rect& clip, SDL_Point at, const std::uint32_t* source,
                int width, int height, const RowSpan* rows, int alpha = 255);

// Whether DrawPixels can write to surfaces of this format.
bool CanDrawPixels(const SDL_PixelFormat& format);

// One row: `count` pixels of `source`, their alpha scaled by `alpha` / 255, blended over `target`.
void BlendRow(std::uint32_t* target, const std::uint32_t* source, int count, int alpha = 255);

}  // namespace engine::ui
