/*
 * Converts between JSON values and text, bounding the nesting of incoming text with a flat scan
 * before it is parsed.
 */
#include "engine/json.h"

#include <charconv>
#include <cstdlib>

namespace engine {

double ShortFloat(float value) {
    char buf[32];
    // One byte is held back because to_chars writes no terminator and strtod needs one.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, value);
    if (ec != std::errc()) return value;
    *end = '\0';
    return std::strtod(buf, nullptr);
}

std::string DumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

bool JsonDepthWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            // Brackets are counted without matching their kinds; malformed text is left for the
            // parser to refuse.
            --depth;
        }
    }
    return true;
}

std::optional<Json> ParseObject(std::string_view text) {
    if (!JsonDepthWithin(text)) return std::nullopt;
    Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    // Text that fails to parse yields a discarded value, which is not an object either, so one
    // test covers both cases.
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

}  // namespace engine
