#include <gtest/gtest.h>

#include "engine/text.h"

using namespace engine;

TEST(Base64, EncodesTheStandardVectors) {
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
}
