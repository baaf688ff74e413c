#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/noise.h"
#include "engine/random.h"

using namespace engine;

TEST(SeededRandom, GivesTheSameGoldenSequenceEverywhere) {
    // Golden values of PCG32 as seeded here; a change means every island changes.
    struct Case {
        std::uint64_t seed;
        std::uint32_t first[5];
    };
    const Case cases[] = {
        {42, {1898997482u, 1014631766u, 4096008554u, 633901381u, 1139273534u}},
        {0, {174444157u, 2543941438u, 3225358906u, 4049947941u, 2241886354u}},
        {12345, {2251339066u, 380381740u, 3135122815u, 3539316216u, 3092115165u}},
    };
    for (const Case& c : cases) {
        SeededRandom random(c.seed);
        for (std::uint32_t expected : c.first) EXPECT_EQ(random.NextUInt(), expected) << "seed " << c.seed;
    }
}

TEST(SeededRandom, DerivedDrawsAreGoldenToo) {
    SeededRandom random(42);
    EXPECT_FLOAT_EQ(random.Value(), 0.442144752f);  // 1898997482 / 2^32
    EXPECT_FLOAT_EQ(random.Range(2.0f, 5.0f), 2.7087121f);
    EXPECT_EQ(random.Range(0, 100), 95);
}

TEST(SeededRandom, RangesStayInsideTheirBoundsAndReachBothEnds) {
    SeededRandom random(7);
    bool sawMin = false, sawLast = false;
    for (int i = 0; i < 10000; ++i) {
        int v = random.Range(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);
        sawMin |= v == 3;
        sawLast |= v == 6;
        float f = random.Range(-2.5f, 4.0f);
        ASSERT_GE(f, -2.5f);
        ASSERT_LT(f, 4.0f);
        float u = random.Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    EXPECT_TRUE(sawMin);
    EXPECT_TRUE(sawLast);
    EXPECT_EQ(random.Range(5, 5), 5);  // an empty range gives its minimum
    EXPECT_EQ(random.Range(5, 2), 5);
    EXPECT_EQ(random.Range(-3, -2), -3);
}

TEST(SeededRandom, IntegerRangeIsRoughlyUniform) {
    SeededRandom random(99);
    int counts[10] = {};
    for (int i = 0; i < 100000; ++i) ++counts[random.Range(0, 10)];
    for (int c : counts) EXPECT_NEAR(c, 10000, 500);
}

TEST(GradientNoise, GivesGoldenValues) {
    EXPECT_NEAR(GradientNoise(0.5f, 0.5f), 0.25f, 1e-6);
    EXPECT_NEAR(GradientNoise(1.25f, 3.75f), 0.550042152f, 1e-6);
    EXPECT_NEAR(GradientNoise(10.1f, -7.3f), 0.323385179f, 1e-6);
    EXPECT_NEAR(GradientNoise(3.0f, 4.0f), 0.5f, 1e-6);  // zero at every lattice point, so 0.5
}

TEST(GradientNoise, StaysAboutZeroToOneAndUsesTheRange) {
    float low = 1, high = 0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j) {
            float v = GradientNoise(i * 0.137f - 20.0f, j * 0.173f - 20.0f);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            low = std::min(low, v);
            high = std::max(high, v);
            sum += v;
            ++n;
        }
    EXPECT_LT(low, 0.2f);
    EXPECT_GT(high, 0.8f);
    EXPECT_NEAR(sum / n, 0.5, 0.05);
}

TEST(GradientNoise, SmallStepsGiveSmallChanges) {
    const float step = 0.001f;
    for (int i = 0; i < 2000; ++i) {
        float x = i * 0.0523f - 30.0f, y = i * 0.0311f + 5.0f;
        float v = GradientNoise(x, y);
        // The gradient of 2D Perlin noise is bounded, so a step of 0.001 moves it well under 0.01.
        EXPECT_LT(std::fabs(GradientNoise(x + step, y) - v), 0.01f) << x << "," << y;
        EXPECT_LT(std::fabs(GradientNoise(x, y + step) - v), 0.01f) << x << "," << y;
    }
}

TEST(GradientNoise, IsReproducible) {
    // Exact values: the noise shapes every island, so a compiler, flag or processor that moved one
    // bit here would give players different islands for the same level.
    struct Case {
        int i;
        float value;
    } cases[] = {
        {1, 0.4898251f}, {7, 0.632513404f}, {23, 0.585206687f}, {64, 0.520451963f}, {99, 0.573180616f}};
    for (const Case& c : cases) {
        float x = c.i * 1.7f, y = c.i * -0.9f;
        EXPECT_EQ(GradientNoise(x, y), c.value) << x << "," << y;
    }
    // Lattice period 256: the permutation repeats, and the noise with it.
    EXPECT_NEAR(GradientNoise(1.3f, 2.7f), GradientNoise(1.3f + 256.0f, 2.7f), 1e-4);
}
