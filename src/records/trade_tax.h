#pragma once
// The Market's trade tax, which the server takes and the game shows before a trade: one rule, so the
// tax a player is shown is the tax the server charges.
#include <algorithm>
#include <cstdint>

namespace records {

// Taken from the buyer and again from the seller: 5 points in every thousand of the price.
inline constexpr std::int64_t TradeTaxPerThousand = 5;

// Points taken from each side of a trade at `price`: rounded up, at least 1. Whole numbers, since in
// floating point 200 × 0.005 lands a hair above 1; 64-bit, as a quantity times a price may be.
constexpr std::int64_t TradeTax(std::int64_t price) {
    return std::max<std::int64_t>(1, (price * TradeTaxPerThousand + 999) / 1000);
}

}  // namespace records
