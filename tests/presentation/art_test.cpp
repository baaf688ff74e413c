/*
 * Asks the sprite store for the same picture more than once and compares the returned pointers,
 * then reads size, border and alpha from finished sprites. The store is reached through static
 * calls, so a test that counts draws needs a key nothing else in the process has used.
 */
#include <gtest/gtest.h>

#include "presentation/art.h"

namespace presentation {
namespace {

TEST(Art, EachSpriteIsDrawnOnceAndShared) {
    int draws = 0;
    auto make = [&] {
        ++draws;
        return PixelCanvas(2, 2).ToSprite();
    };
    const Art::SpritePtr first = Art::Get("art-test", make);
    const Art::SpritePtr second = Art::Get("art-test", make);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Art::HexRing(), Art::HexRing());
    // The two calls swap their colours but share a key, so the second gets the sprite drawn from
    // the first pair. New colours need a new key.
    EXPECT_EQ(Art::Gradient({1, 1, 1, 1}, {0, 0, 0, 1}, "sea"),
              Art::Gradient({0, 0, 0, 1}, {1, 1, 1, 1}, "sea"))
        << "a gradient is cached by its key alone";
}

TEST(Art, ASpriteThatCouldNotBeMadeIsDrawnAgain) {
    int draws = 0;
    auto failing = [&]() -> Art::SpritePtr {
        ++draws;
        return nullptr;
    };
    EXPECT_EQ(Art::Get("art-test-missing", failing), nullptr);
    EXPECT_EQ(Art::Get("art-test-missing", failing), nullptr);
    // A null result is not kept: the second request runs the maker again.
    EXPECT_EQ(draws, 2);
}

TEST(Art, SpritesKeepTheirCanvasBorderAndRows) {
    const Art::SpritePtr button = Art::Button();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Width(), 96);
    EXPECT_EQ(button->Height(), 104);
    EXPECT_EQ(button->NineSlice().bottom, 40);
    EXPECT_EQ(button->NineSlice().left, 34);
    EXPECT_EQ(Art::Rounded()->NineSlice().top, 34);
    EXPECT_TRUE(Art::Circle()->NineSlice().IsZero());
    // Row 0 is the bottom: the flag's pennant spans y 28 to 58, so the bottom rows are empty.
    const Art::SpritePtr flag = Art::Flag();
    EXPECT_EQ(flag->AlphaAt(10, 2), 0);
    EXPECT_GT(flag->AlphaAt(10, 42), 0.99f);
}

TEST(Art, TerrainDecorations) {
    EXPECT_EQ(Art::TerrainDecor(battle::Terrain::Meadow), Art::Flowers());
    EXPECT_EQ(Art::TerrainDecor(battle::Terrain::Forest), Art::Trees());
    EXPECT_EQ(Art::TerrainDecor(battle::Terrain::Hills), Art::Mountains());
    EXPECT_EQ(Art::TerrainDecor(battle::Terrain::Sand), Art::Dunes());
    EXPECT_EQ(Art::TerrainDecor(battle::Terrain::Grass), Art::Grassy());
    // A value outside the enum falls back to the grass picture.
    EXPECT_EQ(Art::TerrainDecor(static_cast<battle::Terrain>(17)), Art::Grassy());
}

}  // namespace
}  // namespace presentation
