/*
 * Draws small shapes on in-memory canvases and compares single pixels with values worked out by
 * hand, then does the same for the palette's colour arithmetic. Shapes turn into coverage by
 * sampling, and coverage goes through blending into the pixel, so the tests cover clipping,
 * sampling, blending and shading separately. Where a faster polygon fill exists, its whole pixel
 * buffer must equal that of the plain per-sample fill.
 */
#include <gtest/gtest.h>

#include "presentation/palette.h"
#include "presentation/pixel_canvas.h"

namespace presentation {
namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kClear{1, 1, 1, 0};

void ExpectColor(const Color& actual, const Color& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST(PixelCanvas, StartsTransparentWhite) {
    PixelCanvas canvas(3, 2);
    ASSERT_EQ(canvas.px.size(), 6u);
    for (const Color& c : canvas.px) EXPECT_EQ(c, kClear);
}

TEST(PixelCanvas, ShapesPastTheEdgesAreClipped) {
    PixelCanvas canvas(8, 6);
    // The rect runs from -20 to 40 on both axes, so after clipping it covers the whole 8 by 6
    // canvas.
    canvas.Rect(-20, -20, 60, 60, kWhite);
    for (const Color& c : canvas.px) EXPECT_EQ(c, kWhite);

    // Both shapes lie wholly outside: the circle spans x from -40 to -20, the triangle starts at x
    // 20. Clipping must leave an empty range here, not pull them onto the border pixels.
    PixelCanvas untouched(8, 6);
    untouched.Circle(-30, 40, 10, kWhite);
    untouched.Polygon(std::vector<engine::Vec2>{{20, 20}, {30, 20}, {25, 30}}, kWhite);
    for (const Color& c : untouched.px) EXPECT_EQ(c, kClear);
}

TEST(PixelCanvas, PixelsWithoutAnInsideSampleKeepTheirColour) {
    PixelCanvas canvas(20, 20);
    const Color under{0.2f, 0.4f, 0.6f, 0.8f};
    for (Color& c : canvas.px) c = under;
    // The box runs from 1 to 19, so pixel (1, 1) is visited. Its sample nearest the centre is at
    // (1.875, 1.875), about 11.5 away and beyond the radius of 9, so the pixel must come out bit
    // for bit unchanged.
    canvas.Circle(10, 10, 9, kWhite);
    // The corner of the circle's box holds no sample of the circle.
    EXPECT_EQ(canvas.At(1, 1), under);
    EXPECT_EQ(canvas.At(18, 18), under);
    ExpectColor(canvas.At(10, 10), kWhite);
}

TEST(PixelCanvas, CoverageCountsSixteenSamples) {
    PixelCanvas canvas(4, 4);
    // Samples sit at 1/8, 3/8, 5/8 and 7/8: a rect of width 0.5 covers two columns of them.
    canvas.Rect(0, 0, 0.5f, 1, kWhite);
    // Two of four sample columns over all four rows are 8 of 16 samples, hence alpha 0.5.
    ExpectColor(canvas.At(0, 0), {1, 1, 1, 0.5f});
    EXPECT_EQ(canvas.At(1, 0), kClear);  // inside the widened box, but no sample inside
    // The edges belong to the rect: a sample exactly on x + w counts.
    PixelCanvas edge(2, 1);
    edge.Rect(0, 0, 0.125f, 1, kWhite);
    // Only the column at 1/8 is inside, and it lies on the edge: 4 of 16 samples give 0.25. An
    // exclusive edge would give 0.
    ExpectColor(edge.At(0, 0), {1, 1, 1, 0.25f});
}

TEST(PixelCanvas, BlendIsSourceOverWithStraightAlpha) {
    struct Case {
        const char* name;
        Color under;
        Color source;
        float cover;
        Color expected;
    };
    // Cover scales the source alpha before mixing. Half red over opaque blue has source alpha 0.5,
    // so the result is 0.5 red, 0.5 blue and alpha 0.5 + 1 * 0.5 = 1. In the first case the
    // resulting alpha is 0, which leaves nothing to divide the colour by, and the source colour is
    // still expected.
    const Case cases[] = {
        {"alpha 0 over clear stores the source colour",
         kClear,
         {0.3f, 0.2f, 0.1f, 0},
         1,
         {0.3f, 0.2f, 0.1f, 0}},
        {"half cover of white over clear", kClear, kWhite, 0.5f, {1, 1, 1, 0.5f}},
        {"opaque over anything", {0, 0, 0, 1}, {0.5f, 0.25f, 1, 1}, 1, {0.5f, 0.25f, 1, 1}},
        {"half red over opaque blue", {0, 0, 1, 1}, {1, 0, 0, 1}, 0.5f, {0.5f, 0, 0.5f, 1}},
        {"no cover does nothing", {0, 0, 1, 1}, {1, 0, 0, 1}, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCanvas canvas(1, 1);
        canvas.px[0] = c.under;
        canvas.Blend(0, 0, c.source, c.cover);
        ExpectColor(canvas.px[0], c.expected);
    }
    PixelCanvas canvas(1, 1);
    // Coordinates just outside the 1 by 1 canvas, one below zero and one equal to the height, are
    // ignored.
    canvas.Blend(-1, 0, kWhite, 1);
    canvas.Blend(0, 1, kWhite, 1);
    EXPECT_EQ(canvas.px[0], kClear);
}

TEST(PixelCanvas, ShadeVerticalSaturatesAndKeepsAlpha) {
    PixelCanvas canvas(2, 3);
    for (Color& c : canvas.px) c = {1, 0.5f, 0.2f, 0.4f};
    // The first factor belongs to the top row, the second to the bottom. Rows between are
    // interpolated by y / (height - 1), so row 1 of 3 gets 0.5 + 0.5 * 1 = 1.
    canvas.ShadeVertical(1.5f, 0.5f);
    ExpectColor(canvas.At(0, 0), {0.5f, 0.25f, 0.1f, 0.4f});  // bottom row
    ExpectColor(canvas.At(1, 1), {1, 0.5f, 0.2f, 0.4f});      // middle row: factor 1
    ExpectColor(canvas.At(0, 2), {1, 0.75f, 0.3f, 0.4f});     // top row: red saturates at 1

    // A single row has no height to shade over: it takes the bottom factor.
    PixelCanvas row(2, 1);
    for (Color& c : row.px) c = {1, 0.5f, 0.2f, 0.4f};
    row.ShadeVertical(1.5f, 0.5f);
    ExpectColor(row.At(1, 0), {0.5f, 0.25f, 0.1f, 0.4f});
}

TEST(PixelCanvas, PointInPolyIsEvenOdd) {
    const std::vector<engine::Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PixelCanvas::PointInPoly(square, 5, 5));
    EXPECT_FALSE(PixelCanvas::PointInPoly(square, 11, 5));
    // A polygon without points contains nothing, not even the origin.
    EXPECT_FALSE(PixelCanvas::PointInPoly(std::vector<engine::Vec2>{}, 0, 0));
    const std::vector<engine::Vec2> pentagram{{5, 10}, {8, 0}, {0, 6}, {10, 6}, {2, 0}};
    EXPECT_FALSE(PixelCanvas::PointInPoly(pentagram, 5, 4.5f));  // the centre is crossed twice
    EXPECT_TRUE(PixelCanvas::PointInPoly(pentagram, 5, 8.5f));   // the top point
}

TEST(PixelCanvas, PolygonRowsGiveExactlyThePerSampleAnswer) {
    const std::vector<std::vector<engine::Vec2>> polygons = {
        {{1.3f, 0.7f}, {18.6f, 2.2f}, {9.1f, 17.9f}},                       // a triangle off the grid
        {{10, 19}, {16, 1}, {0, 12}, {20, 12}, {4, 1}},                     // a pentagram: even-odd centre
        {{2, 2}, {18, 2}, {18, 18}, {2, 18}},                               // edges exactly on samples
        {{0.125f, 0.125f}, {19.875f, 10.0f}, {0.125f, 19.875f}, {10, 10}},  // vertices on sample points
    };
    for (size_t i = 0; i < polygons.size(); ++i) {
        SCOPED_TRACE(i);
        PixelCanvas fast(20, 20), plain(20, 20);
        fast.Polygon(polygons[i], kWhite);
        const std::span<const engine::Vec2> pts = polygons[i];
        // The plain fill tests every sample of the full canvas, so a sample the row method wrongly
        // adds or drops shows up anywhere. The comparison has no tolerance because both must count
        // the same samples.
        plain.Fill([pts](float x, float y) { return PixelCanvas::PointInPoly(pts, x, y); }, kWhite, 0, 0, 20,
                   20);
        EXPECT_EQ(fast.px, plain.px);
    }
}

TEST(Palette, ColourFunctions) {
    EXPECT_EQ(Palette::Hex("#FF8000"), (Color{1, 128 / 255.0f, 0, 1}));
    EXPECT_EQ(Palette::Hex("#a9d8ee"), Palette::SkyTop);
    EXPECT_EQ(Palette::OwnerColor(battle::Owner::Neutral), kWhite);
    EXPECT_EQ(Palette::OwnerColor(battle::Owner::Boss), Palette::Boss);
    EXPECT_EQ(Palette::OwnerColor(static_cast<battle::Owner>(9)), kWhite);
    EXPECT_EQ(Palette::TerrainColor(battle::Terrain::Grass), Palette::Grass);
    EXPECT_EQ(Palette::TerrainColor(battle::Terrain::Sand), Palette::Sand);
    EXPECT_EQ(Palette::TerrainColor(static_cast<battle::Terrain>(-1)), Palette::Grass);
    // An amount above 1 stops at opaque white.
    EXPECT_EQ(Palette::Lighten({0.2f, 0.4f, 0.6f, 0}, 2), kWhite);
    // Lightening moves all four channels towards opaque white, alpha included: red goes from 0.2
    // to 0.2 + 0.8 * 0.5 = 0.6 and alpha from 0 to 0.5. Darkening, below, scales the colour and
    // leaves alpha alone.
    ExpectColor(Palette::Lighten({0.2f, 0.4f, 0.6f, 0}, 0.5f), {0.6f, 0.7f, 0.8f, 0.5f});
    EXPECT_EQ(Palette::Darken({0.5f, 0.5f, 1, 0.3f}, 0.5f), (Color{0.25f, 0.25f, 0.5f, 0.3f}));
}

}  // namespace
}  // namespace presentation
