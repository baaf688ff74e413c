#pragma once
#include <string>

namespace presentation {

// How the HUD writes its figures.

// With exactly `decimals` decimals: 1.5 with 2 is "1.50".
std::string FixedDecimals(double value, int decimals);
// The shortest decimal text that reads back as the same float: 80 is "80", 1.2f is "1.2".
std::string ShortestDecimal(float value);

}  // namespace presentation
