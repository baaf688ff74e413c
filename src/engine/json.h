#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/json_fwd.h"

namespace engine {

// A float as the double with the same shortest decimal text, so 12.3f is written "12.3".
double ShortFloat(float value);

// Writes JSON text; invalid UTF-8 in a string becomes U+FFFD instead of throwing, so no text that
// reached a record from outside can make saving fail.
std::string DumpJson(const Json& value, int indent = -1);

// The deepest nesting of arrays and objects any text from outside may have. Every record the game
// sends stays far below it, and writing or comparing a document recurses once per level, so deeper
// text is refused before it is parsed.
constexpr int MaxJsonDepth = 64;

// Whether the arrays and objects of a JSON text nest at most `limit` deep; a cheap scan that builds
// nothing, for text that is parsed afterwards.
bool JsonDepthWithin(std::string_view text, int limit = MaxJsonDepth);

// Parses text that must hold one JSON object nested at most MaxJsonDepth deep; nullopt for anything
// else (no exceptions).
std::optional<Json> ParseObject(std::string_view text);

// The text of a JSON document that is one string (whitespace around it, and a byte order mark before
// it, allowed), decoded exactly as the parser would decode it (escapes, surrogate pairs, UTF-8 checked);
// nullopt for any other document or invalid text, where the parser fails too. Strings inside strings
// (a function's payload inside a request body) are read this way at memory speed instead of a
// character at a time.
std::optional<std::string> ReadJsonString(std::string_view text);
// The same for the string at the front of `text`, which starts at its opening quote: its text and
// what follows the closing quote, or nullopt.
std::optional<std::pair<std::string, std::string_view>> ReadJsonStringAt(std::string_view text);
// `text` after the JSON whitespace at its front.
std::string_view SkipJsonSpace(std::string_view text);

// Reads `key` into `field` when present and of a fitting type; otherwise the field keeps its value.
// Records read from JSON start from their defaults, so absent keys keep them. A whole-number field
// takes only a whole number it can hold: 1.9 or 4294967297 in an int counts as absent, not as 1.
template <typename T>
constexpr bool IsWholeNumber = std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <typename T>
struct IsWholeNumberList : std::false_type {};
template <typename U>
struct IsWholeNumberList<std::vector<U>> : std::bool_constant<IsWholeNumber<U>> {};

// A whole number `value` holds exactly and `T` can hold; nullopt for anything else.
template <typename T>
std::optional<T> WholeNumber(const Json& value) {
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (std::in_range<T>(number)) return static_cast<T>(number);
    } else if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (std::in_range<T>(number)) return static_cast<T>(number);
    }
    return std::nullopt;
}

template <typename T>
void ReadField(const Json& object, const char* key, T& field) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if constexpr (IsWholeNumber<T>) {
        if (auto number = WholeNumber<T>(*it)) field = *number;
    } else if constexpr (IsWholeNumberList<T>::value) {
        // A list with one element that is no fitting whole number counts as absent as a whole.
        if (!it->is_array()) return;
        T list;
        for (const Json& element : *it) {
            auto number = WholeNumber<typename T::value_type>(element);
            if (!number) return;
            list.push_back(*number);
        }
        field = std::move(list);
    } else {
        try {
            field = it->template get<T>();
        } catch (const nlohmann::json::exception&) {
            // A value of the wrong type counts as absent.
        }
    }
}

}  // namespace engine
