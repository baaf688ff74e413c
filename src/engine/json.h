#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json_fwd.h"

namespace engine {

// A float as the double with the same shortest decimal text, so 12.3f is written "12.3".
double ShortFloat(float value);

// Writes JSON text; invalid UTF-8 in a string becomes U+FFFD instead of throwing, so no text that
// reached a record from outside can make saving fail.
std::string DumpJson(const Json& value, int indent = -1);

// Parses text that must hold one JSON object; nullopt for anything else (no exceptions).
std::optional<Json> ParseObject(std::string_view text);

// Reads `key` into `field` when present and of a fitting type; otherwise the field keeps its value.
// Records read from JSON start from their defaults, so absent keys keep them.
template <typename T>
void ReadField(const Json& object, const char* key, T& field) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    try {
        field = it->template get<T>();
    } catch (const nlohmann::json::exception&) {
        // A value of the wrong type counts as absent.
    }
}

}  // namespace engine
