/*
 * Turns numbers into HUD text through small stack buffers: snprintf for a chosen precision,
 * to_chars for the shortest exact form.
 */
#include "presentation/battle/hud_numbers.h"

#include <charconv>
#include <cstdio>

namespace presentation {

std::string FixedDecimals(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string ShortestDecimal(float value) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // to_chars writes no terminating zero, so the string is built from the range up to `end`.
    return {text, end};
}

}  // namespace presentation
