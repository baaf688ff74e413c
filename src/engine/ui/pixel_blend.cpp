/*
 * Blends 32-bit pixel rows over a surface in memory, matching the rounding of SDL's blitter.
 * FindRowSpans is run once per picture and records where each row is visible and where it is
 * opaque; DrawPixels uses those spans to skip clear margins, copy the opaque run and hand the rest
 * to BlendRow. BlendRow takes four pixels at a time with SSE2 and finishes with the scalar code,
 * so both paths must give identical results, or pixels would change with their position in a row.
 */
#include "engine/ui/pixel_blend.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::ui {

namespace {

// Scales the alpha byte alone; the colours are not premultiplied and stay as they are. Alpha 200
// at 128 becomes 25600 / 255 = 100.
std::uint32_t Fade(std::uint32_t s, std::uint32_t alpha) {
    return (s & 0x00FFFFFF) | ((s >> 24) * alpha / 255) << 24;
}

// The two early returns matter for exactness as well as speed: the shift divides by 256, so an
// opaque 200 would come out as 200 * 255 >> 8 = 199. With a = 128, source 200 over 100 gives 100 +
// 49 = 149.
std::uint32_t BlendPixel(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
        // The alpha channel takes the source's at full weight, as the colour channels take theirs at a.
        const std::uint32_t weight = shift == 24 ? 255 : a;
        out |= std::min<std::uint32_t>((sc * weight >> 8) + (dc * (255 - a) >> 8), 255) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// Two pixels widened to 16 bits a channel, blended.
__m128i BlendWide(__m128i s, __m128i d) {
    // Sets the alpha channel's weight to 255 once it is or-ed in, as BlendPixel does for shift 24.
    const __m128i alphaLane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i all = _mm_set1_epi16(255);
    // Copies each pixel's alpha, the fourth 16-bit lane of its half, into all four of its lanes.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i weight = _mm_or_si128(a, alphaLane);
    // For values from 0 to 255, xor with 255 equals 255 - a.
    const __m128i inverse = _mm_xor_si128(a, all);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, weight), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d, inverse), 8));
}

// Four pixels with their alpha times `alpha` / 255, rounded down: (x + 1 + (x >> 8)) >> 8 is x / 255 for
// every product of two bytes.
__m128i Fade(__m128i s, __m128i alpha) {
    // The product has at most 65025 in the low half of each 32-bit lane, and the sums below stay
    // under 65536. For 200 * 128: (25600 + 1 + 100) >> 8 = 100, the same as the scalar Fade.
    const __m128i product = _mm_mullo_epi16(_mm_srli_epi32(s, 24), alpha);
    const __m128i faded = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_set1_epi32(1)),
                                                       _mm_srli_epi16(product, 8)),
                                         8);
    return _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(faded, 24));
}
#endif

}  // namespace

void BlendRow(std::uint32_t* target, const std::uint32_t* source, int count, int alpha) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i fade = _mm_set1_epi32(alpha);
    // Unaligned loads and stores are used, so neither row needs 16-byte alignment.
    for (; x + 4 <= count; x += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        if (alpha != 255) s = Fade(s, fade);
        const __m128i alpha = _mm_and_si128(s, alphaMask);
        const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
        const __m128i solid = _mm_cmpeq_epi32(alpha, alphaMask);
        // A group that is wholly clear or wholly opaque needs no blending, and the target is not
        // even read.
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        if (_mm_movemask_epi8(solid) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + x));
        const __m128i low = BlendWide(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = BlendWide(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        __m128i out = _mm_packus_epi16(low, high);
        // Clear pixels keep what is there, opaque ones take the source whole.
        out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
        out = _mm_or_si128(_mm_and_si128(solid, s), _mm_andnot_si128(solid, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), out);
    }
#endif
    // Takes the last one to three pixels, or the whole row without SSE2.
    for (; x < count; ++x)
        target[x] = BlendPixel(alpha == 255 ? source[x] : Fade(source[x], static_cast<std::uint32_t>(alpha)),
                               target[x]);
}

// The alpha mask is not checked, so a surface whose top byte is unused passes too.
bool CanDrawPixels(const SDL_PixelFormat& format) {
    return format.BytesPerPixel == 4 && format.Rmask == 0x00FF0000 && format.Gmask == 0x0000FF00 &&
           format.Bmask == 0x000000FF;
}

std::vector<RowSpan> FindRowSpans(const std::uint32_t* pixels, int width, int height) {
    std::vector<RowSpan> rows(static_cast<std::size_t>(std::max(height, 0)));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
        RowSpan& span = rows[static_cast<std::size_t>(y)];
        int from = 0, to = width;
        while (from < to && (row[from] >> 24) == 0) ++from;
        while (to > from && (row[to - 1] >> 24) == 0) --to;
        // An empty solid run starts out at visibleFrom. If the row has no opaque pixel it stays
        // there, and DrawPixels then blends the whole visible part as its right-hand piece. A
        // clear row ends with all four values at `width`.
        span.visibleFrom = span.solidFrom = span.solidTo = from;
        span.visibleTo = to;
        for (int x = from; x < to;) {
            if ((row[x] >> 24) != 255) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < to && (row[x] >> 24) == 255) ++x;
            // Strictly longer, so the first of several equal runs is kept. Shorter opaque runs are
            // still drawn correctly, through BlendRow.
            if (x - start > span.solidTo - span.solidFrom) {
                span.solidFrom = start;
                span.solidTo = x;
            }
        }
    }
    return rows;
}

void DrawPixels(SDL_Surface* surface, const SDL_Rect& clip, SDL_Point at, const std::uint32_t* source,
                int width, int height, const RowSpan* rows, int alpha) {
    SDL_Rect area{at.x, at.y, width, height}, visible{};
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_Rect bounds{};
    if (!SDL_IntersectRect(&clip, &whole, &bounds) || !SDL_IntersectRect(&area, &bounds, &visible)) return;
    // Columns of the picture that the clip lets through.
    const int left = visible.x - at.x, right = left + visible.w;
    for (int y = visible.y; y < visible.y + visible.h; ++y) {
        const RowSpan& span = rows[y - at.y];
        const std::uint32_t* from = source + static_cast<std::ptrdiff_t>(y - at.y) * width;
        auto* line = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * surface->pitch);
        // Span columns count from the picture's left side; they are cut to the clip here, and an
        // empty piece draws nothing.
        auto blend = [&](int a, int b) {
            a = std::max(a, left);
            b = std::min(b, right);
            if (a < b) BlendRow(line + at.x + a, from + a, b - a, alpha);
        };
        // Once faded, no pixel is opaque, so the solid run has to be blended like the rest.
        if (alpha != 255) {
            blend(span.visibleFrom, span.visibleTo);
            continue;
        }
        blend(span.visibleFrom, span.solidFrom);
        // The solid run is cut to the clip separately, since a copy with a negative length would
        // be read as a huge size.
        const int a = std::max(span.solidFrom, left), b = std::min(span.solidTo, right);
        if (a < b) std::memcpy(line + at.x + a, from + a, static_cast<std::size_t>(b - a) * 4);
        blend(span.solidTo, span.visibleTo);
    }
}

}  // namespace engine::ui
