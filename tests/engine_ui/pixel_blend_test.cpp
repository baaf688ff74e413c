// The direct pixel drawing of the software path: the four-at-a-time blend must give what the plain
// per-channel formula gives for every alpha, and drawing must stay inside the clip and the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/random.h"
#include "engine/ui/pixel_blend.h"

namespace engine::ui {
namespace {

// The reference for one pixel. The fade scales the source alpha first, then each product is
// divided by 256 and rounded down on its own. With a = 128, a channel of 200 over 100 gives 200 *
// 128 / 256 = 100 plus 100 * 127 / 256 = 49, so 149. BlendRow has to repeat this rounding exactly,
// since the test allows no tolerance.
std::uint32_t Expected(std::uint32_t s, std::uint32_t d, std::uint32_t fade) {
    std::uint32_t a = (s >> 24) * fade / 255;
    // Both ends are handled apart because the division by 256 would darken them slightly: a fully
    // clear pixel must leave the target bit for bit, and a solid one must replace it.
    if (a == 0) return d;
    s = (s & 0x00FFFFFF) | a << 24;
    if (a == 255) return s;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The alpha channel already holds a, so weighting it by a again would square it; 255 is
        // used instead. The two weighted parts add up to 254 at most, so no channel carries into
        // the next.
        const std::uint32_t weight = shift == 24 ? 255 : a;
        out |= (((s >> shift) & 255) * weight / 256 + ((d >> shift) & 255) * (255 - a) / 256) << shift;
    }
    return out;
}

TEST(PixelBlendTest, RowsMatchThePerChannelFormulaForEveryAlphaAndFade) {
    // The fixed seed repeats the same colours on each run, so a failing pixel index can be looked
    // up again.
    SeededRandom random(7);
    auto byte = [&] { return static_cast<std::uint32_t>(random.Range(0, 256)); };
    // Every source alpha, on odd lengths so the four-pixel steps and the tail both run.
    std::vector<std::uint32_t> source, target;
    for (std::uint32_t a = 0; a < 256; ++a)
        for (int i = 0; i < 3; ++i) {
            // Three neighbouring pixels share each alpha, which makes 768 pixels in all. Pixel x
            // has the source alpha x / 3, which helps in reading a failure message.
            source.push_back(a << 24 | byte() << 16 | byte() << 8 | byte());
            target.push_back(byte() << 24 | byte() << 16 | byte() << 8 | byte());
        }
    // Of the three lengths, 768 is made of whole groups of four, 7 is one group and a tail of
    // three, and 3 is a tail alone.
    for (int fade : {255, 254, 128, 1, 0})
        for (int count : {static_cast<int>(source.size()), 7, 3}) {
            SCOPED_TRACE(::testing::Message() << "fade " << fade << ", " << count << " pixels");
            std::vector<std::uint32_t> got = target;
            BlendRow(got.data(), source.data(), count, fade);
            for (int x = 0; x < static_cast<int>(target.size()); ++x) {
                // Pixels from count onwards must keep their old value, which catches a four-pixel
                // step that writes past the end of the row.
                const std::uint32_t want = x < count ? Expected(source[static_cast<std::size_t>(x)],
                                                                target[static_cast<std::size_t>(x)],
                                                                static_cast<std::uint32_t>(fade))
                                                     : target[static_cast<std::size_t>(x)];
                ASSERT_EQ(got[static_cast<std::size_t>(x)], want) << "pixel " << x;
            }
        }
}

TEST(PixelBlendTest, RowSpansFindTheVisibleAndTheSolidPixels) {
    // The clear pixel has white colour bits, so only its alpha can mark it as invisible.
    const std::uint32_t clear = 0x00FFFFFF, half = 0x80FF0000, solid = 0xFF00FF00;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> row;
        RowSpan want;
    };
    // Spans are half open and listed as visible from, visible to, solid from, solid to. In
    // "margins" the visible pixels are 1 to 4 and the solid ones 2 and 3, giving {1, 5, 2, 4}. The
    // visible span runs from the first to the last visible pixel and may enclose clear ones, as in
    // "nothing solid".
    const Case cases[] = {
        {"all clear", {clear, clear, clear}, {0, 0, 0, 0}},
        {"margins", {clear, half, solid, solid, half, clear}, {1, 5, 2, 4}},
        {"the longer of two solid runs", {solid, half, solid, solid, solid, half}, {0, 6, 2, 5}},
        {"nothing solid", {half, clear, half}, {0, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pixels are passed as a picture one row high, so the only result is at index 0.
        const RowSpan got = FindRowSpans(c.row.data(), static_cast<int>(c.row.size()), 1)[0];
        // Empty spans may sit anywhere.
        EXPECT_EQ(got.visibleTo - got.visibleFrom, c.want.visibleTo - c.want.visibleFrom);
        if (c.want.visibleTo > c.want.visibleFrom) {
            EXPECT_EQ(got.visibleFrom, c.want.visibleFrom);
        }
        EXPECT_EQ(got.solidTo - got.solidFrom, c.want.solidTo - c.want.solidFrom);
        if (c.want.solidTo > c.want.solidFrom) {
            EXPECT_EQ(got.solidFrom, c.want.solidFrom);
        }
    }
}

TEST(PixelBlendTest, DrawingStaysInsideTheClipAndTheSurface) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 20, 10, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    // The paint is fully opaque, so a drawn pixel must equal it exactly and no blend rounding
    // enters the comparison.
    const std::uint32_t background = 0xFF101010, paint = 0xFFEEEEEE;
    const std::vector<std::uint32_t> picture(8 * 8, paint);
    const std::vector<RowSpan> rows = FindRowSpans(picture.data(), 8, 8);
    struct Case {
        const char* name;
        SDL_Point at;
        SDL_Rect clip;
    };
    // The 8 x 8 picture leaves 5 x 4 pixels visible at the top-left corner and 4 x 4 at the
    // bottom-right. The clip in the third case lies wholly inside the picture, so just its 3 x 2
    // pixels change. In the last case the picture ends at x = 9, before the clip begins at 12, and
    // nothing may be drawn.
    const Case cases[] = {
        {"over the top-left corner", {-3, -4}, {0, 0, 20, 10}},
        {"over the bottom-right corner", {16, 6}, {0, 0, 20, 10}},
        {"cut by a clip", {2, 1}, {4, 3, 3, 2}},
        {"outside the clip", {2, 1}, {12, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_FillRect(surface, nullptr, background);
        DrawPixels(surface, c.clip, c.at, picture.data(), 8, 8, rows.data());
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) {
                // The expected area is worked out pixel by pixel from the two rectangles,
                // independently of the row spans that DrawPixels uses.
                const bool inPicture = x >= c.at.x && x < c.at.x + 8 && y >= c.at.y && y < c.at.y + 8;
                const bool inClip = x >= c.clip.x && x < c.clip.x + c.clip.w && y >= c.clip.y &&
                                    y < c.clip.y + c.clip.h;
                // The pitch is in bytes and may include padding, so it is divided by 4 to step
                // through rows of 32-bit pixels.
                const std::uint32_t got = static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
                ASSERT_EQ(got, inPicture && inClip ? paint : background) << x << "," << y;
            }
    }
    SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace engine::ui
