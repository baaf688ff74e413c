/*
 * Runs the drawing functions directly and probes chosen pixels of the canvases they return, with
 * no sprite cache between. The probes rest on the geometry of each picture: corners, bands, holes
 * and overlaps. Two pictures are also redrawn from their plain mathematical definition and
 * compared whole, which guards the quicker fills. Rows count from the bottom, so a larger y is
 * higher in the picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "presentation/hex_geometry.h"
#include "presentation/sprite_recipes.h"

namespace presentation {
namespace {

float AlphaAt(const PixelCanvas& canvas, int x, int y) {
    return canvas.At(x, y).a;
}

TEST(HexGeometry, PointyTopCornersStartUpperRight) {
    // Corner 0 is at 30 degrees, (10 * cos 30, 10 * sin 30) = (8.66, 5), and each next one is 60
    // degrees further counterclockwise. That puts corner 1 at the top and corner 4 at the bottom.
    const auto pts = HexGeometry::HexPoints(0, 0, 10);
    EXPECT_NEAR(pts[0].x, 8.660254f, 1e-4f);
    EXPECT_NEAR(pts[0].y, 5, 1e-4f);
    EXPECT_NEAR(pts[1].x, 0, 1e-4f);
    EXPECT_NEAR(pts[1].y, 10, 1e-4f);
    EXPECT_NEAR(pts[4].y, -10, 1e-4f);
    EXPECT_TRUE(HexGeometry::InPoly(pts, 0, 0));
    EXPECT_FALSE(HexGeometry::InPoly(pts, 9, 9));
}

TEST(Drawings, EverySpriteHasItsCanvasAndAKey) {
    struct Size {
        std::string_view key;
        int w, h;
    };
    // Rows are matched to the recipes by position, so a new recipe needs its row at the same place
    // in this table.
    const Size sizes[] = {{"hexfill", 222, 256}, {"hexsolid", 222, 256},  {"hexring", 222, 256},
                          {"circle", 128, 128},  {"rounded", 96, 96},     {"button", 96, 104},
                          {"trees", 160, 120},   {"mountains", 170, 120}, {"flowers", 150, 100},
                          {"dunes", 150, 100},   {"grassy", 150, 100},    {"castle", 128, 128},
                          {"flag", 64, 64},      {"crown", 128, 100},     {"skull", 128, 128},
                          {"shield", 100, 120},  {"coin", 96, 96},        {"star", 100, 100},
                          {"sword", 100, 100},   {"cloud", 220, 110},     {"wave", 64, 24}};
    const auto recipes = SpriteRecipes();
    // Must stop the test on a mismatch, since the loop below indexes the table with the recipe
    // count.
    ASSERT_EQ(recipes.size(), std::size(sizes));
    for (size_t i = 0; i < recipes.size(); ++i) {
        SCOPED_TRACE(recipes[i]->key);
        EXPECT_EQ(recipes[i]->key, sizes[i].key);
        const PixelCanvas canvas = recipes[i]->draw();
        EXPECT_EQ(canvas.W, sizes[i].w);
        EXPECT_EQ(canvas.H, sizes[i].h);
        float drawn = 0;
        for (const Color& c : canvas.px) drawn = std::max(drawn, c.a);
        EXPECT_GT(drawn, 0.5f) << "nothing was drawn";
    }
}

TEST(Drawings, HexagonsKeepTheirHoleAndShade) {
    // The hexagons have radii 126 and 108 around (111, 128), so their top corners are at y 254 and
    // 236. Row 250 is therefore in the band and row 230 in the hole.
    const PixelCanvas ring = drawings::HexRing();
    EXPECT_EQ(AlphaAt(ring, 111, 128), 0) << "the ring's hole";
    EXPECT_EQ(AlphaAt(ring, 111, 250), 1) << "the top corner band";
    EXPECT_EQ(AlphaAt(ring, 111, 230), 0) << "inside the inner hexagon";
    EXPECT_EQ(AlphaAt(ring, 0, 0), 0);

    const PixelCanvas fill = drawings::HexFill();
    const Color bottom = fill.At(111, 4), top = fill.At(111, 250), centre = fill.At(111, 128);
    // The shade factor rises from 0.88 at row 0 to 1.06 at row 255. Row 4 gives about 0.883, while
    // row 250 gives about 1.056 and is cut to 1.
    EXPECT_NEAR(bottom.r, 0.88f + 0.18f * 4 / 255, 1e-4f) << "the bottom falls to grey";
    EXPECT_EQ(top.r, 1) << "the top saturates at white";
    EXPECT_EQ(top.a, 1);
    EXPECT_EQ(centre.a, 1);
    EXPECT_LT(centre.r, 1);
    EXPECT_GT(centre.r, fill.At(111, 20).r) << "the highlight lifts the inner hexagon";
}

TEST(Drawings, StarHasTenPoints) {
    const PixelCanvas star = drawings::Star();
    for (int i = 0; i < 10; ++i) {
        const double angle = (90.0 + 36.0 * i) * std::numbers::pi / 180.0;
        // Even steps aim at the five tips, odd steps at the five notches between them. Radius 42
        // must be inside the star at a tip, and radius 30 outside it at a notch.
        const float radius = i % 2 == 0 ? 42.0f : 30.0f;
        const int x = static_cast<int>(50 + radius * std::cos(angle)),
                  y = static_cast<int>(50 + radius * std::sin(angle));
        SCOPED_TRACE(i);
        // Near an outer point the star is solid; between two points, at a larger radius than the inner
        // corner, it is empty.
        EXPECT_EQ(AlphaAt(star, x, y), i % 2 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(AlphaAt(star, 50, 50), 1);
}

TEST(Drawings, SeededDecorationsAreTheSameEveryTime) {
    for (auto draw : {&drawings::Flowers, &drawings::Grassy}) {
        // Drawing twice in one process catches a generator whose state carries over from one call
        // to the next.
        const PixelCanvas first = draw(), second = draw();
        EXPECT_EQ(first.px, second.px);
    }
    EXPECT_NE(drawings::Flowers().px, drawings::Grassy().px);
}

TEST(Drawings, PicturesCarryTheirColours) {
    const PixelCanvas coin = drawings::Coin();
    EXPECT_EQ(coin.At(48, 50), Palette::Hex("#FF9F1C")) << "the upright bar";
    EXPECT_EQ(coin.At(30, 50), Palette::Hex("#FFD966")) << "the inner face";
    const PixelCanvas skull = drawings::Skull();
    EXPECT_EQ(skull.At(46, 72), Palette::Hex("#C2185B")) << "an eye";
    EXPECT_EQ(skull.At(64, 100), Palette::Hex("#FFF8E7")) << "the cranium";
    const PixelCanvas cloud = drawings::Cloud();
    EXPECT_NEAR(cloud.At(75, 80).a, 0.92f, 1e-5f) << "one puff";
    // Two puffs of alpha 0.92 blend to 0.92 + 0.92 * 0.08 = 0.9936, which is why the limit is 0.99
    // and one puff alone would fail it.
    EXPECT_GT(cloud.At(100, 40).a, 0.99f) << "overlaps come out denser";
}

// The sprites fill row by row with shortcuts; these redraw two of them with the plain predicates.
TEST(Drawings, ShortcutsKeepTheCoverageRuleExact) {
    PixelCanvas wave(64, 24);
    // The band's centre swings between y 6 and 18 and reaches 2.6 to either side, so it stays
    // within the 24 rows. The strict comparison matters: the pixels must match exactly.
    wave.Fill([](float x, float y) { return std::abs(y - (12 + 6 * std::sin(0.2f * x))) < 2.6f; },
              {1, 1, 1, 0.7f}, 0, 0, 64, 24);
    EXPECT_EQ(drawings::Wave().px, wave.px);

    PixelCanvas ring(HexGeometry::HexTexW, HexGeometry::HexTexH);
    // A sample belongs to the ring when it is in the outer hexagon and not in the inner one. The
    // same polygon test decides both, so samples on an edge count the same way as in a polygon
    // fill.
    const auto outer = HexGeometry::HexPoints(111, 128, 126), inner = HexGeometry::HexPoints(111, 128, 108);
    ring.Fill([&](float x,
                  float y) { return HexGeometry::InPoly(outer, x, y) && !HexGeometry::InPoly(inner, x, y); },
              {1, 1, 1, 1}, 0, 0, static_cast<float>(ring.W), static_cast<float>(ring.H));
    EXPECT_EQ(drawings::HexRing().px, ring.px);
}

TEST(Drawings, BandsFollowTheirSines) {
    // In the first column the dune band runs between 18 + s and 30 + s with s from 0 to 0.53.
    const PixelCanvas dunes = drawings::Dunes();
    // Samples in row 17 reach only y 17.875, and those in row 31 start at 31.125, above the band's
    // highest edge of 30.53. Row 24 is inside for each value of s.
    EXPECT_EQ(AlphaAt(dunes, 0, 17), 0);
    EXPECT_EQ(AlphaAt(dunes, 0, 31), 0);
    EXPECT_EQ(AlphaAt(dunes, 0, 24), 1);
}

TEST(Drawings, GradientRunsBottomToTopInEveryChannel) {
    // The first colour is the top and the second the bottom. The mix is y / 63, so both end rows
    // hold their colours exactly and row 21 is a third of the way up.
    const PixelCanvas gradient = drawings::Gradient({1, 0, 1, 1}, {0, 1, 0, 0});
    EXPECT_EQ(gradient.W, 4);
    EXPECT_EQ(gradient.H, 64);
    EXPECT_EQ(gradient.At(3, 0), (Color{0, 1, 0, 0}));
    EXPECT_EQ(gradient.At(0, 63), (Color{1, 0, 1, 1}));
    EXPECT_NEAR(gradient.At(2, 21).r, 21 / 63.0f, 1e-6f);
    EXPECT_EQ(gradient.At(0, 21), gradient.At(3, 21));
}

}  // namespace
}  // namespace presentation
