// Included before every unit of the browser build: what emscripten 3.1.6's libc++ (13) lacks of the
// C++20 library the game uses, built from what it has. The desktop build never reads this.
#pragma once
#ifdef __cplusplus
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

namespace brakmoor_web {

// The shortest text that reads back as the same value, as to_chars gives it.
template <class T>
to_chars_result ShortestToChars(char* first, char* last, T value) {
    char text[64];
    int length = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        length = snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (static_cast<T>(strtod(text, nullptr)) == value) break;
    }
    if (length < 0 || length > last - first) return {last, errc::value_too_large};
    memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc()};
}

// from_chars's grammar: an optional minus, no white space, no plus, no hexadecimal prefix.
template <class T>
from_chars_result FloatFromChars(const char* first, const char* last, T& value) {
    const char* start = first + (first != last && *first == '-');
    const bool digit = start != last && (isdigit(static_cast<unsigned char>(*start)) || *start == '.' ||
                                         *start == 'i' || *start == 'I' || *start == 'n' || *start == 'N');
    const bool hex = last - start > 1 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X');
    if (!digit || hex) return {first, errc::invalid_argument};
    string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) return {stop, errc::result_out_of_range};
    value = static_cast<T>(parsed);
    return {stop, errc()};
}

}  // namespace brakmoor_web

inline to_chars_result to_chars(char* first, char* last, float value) {
    return brakmoor_web::ShortestToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return brakmoor_web::ShortestToChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return brakmoor_web::FloatFromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return brakmoor_web::FloatFromChars(first, last, value);
}

}  // namespace std
#endif
