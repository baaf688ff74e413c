#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "records/trade_tax.h"

// The one tax the server charges and the game shows: half a percent, rounded up, at least 1.
TEST(TradeTax, IsAtLeastOneAndRoundsUp) {
    const std::pair<int, int> cases[] = {{0, 1},    {-50, 1},       {100, 1},       {200, 1},
                                         {201, 2},  {400, 2},       {401, 3},       {1000, 5},
                                         {1001, 6}, {199999, 1000}, {200000, 1000}, {200001, 1001}};
    for (auto [price, tax] : cases) EXPECT_EQ(records::TradeTax(price), tax) << price;
    EXPECT_EQ(records::TradeTax(10'000'000'000), 50'000'000) << "a quantity times a price passes 2^31";
}
