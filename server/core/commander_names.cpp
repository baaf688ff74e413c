#include "server/core/commander_names.h"

#include <unicode/uchar.h>
#include <unicode/uspoof.h>

#include <vector>

#include "engine/text.h"
#include "engine/utf8.h"

namespace server {
namespace {

constexpr std::size_t kMaxCharacters = 20;

bool Hidden(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_UNASSIGNED:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
            return true;
        default:
            return false;
    }
}

bool Space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool Letter(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) && !Hidden(c);
}

std::u32string TrimSpace(std::u32string points) {
    std::size_t start = 0, end = points.size();
    while (start < end && Space(points[start])) ++start;
    while (end > start && Space(points[end - 1])) --end;
    return points.substr(start, end - start);
}

// One checker for the process: ICU's checks on a checker that is no longer changed may run on any
// thread at once.
const USpoofChecker* Checker() {
    static const USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return checker;
}

std::string Skeleton(const std::string& text) {
    const USpoofChecker* checker = Checker();
    if (!checker) return text;
    std::vector<char> out(text.size() * 4 + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length) + 1);
        status = U_ZERO_ERROR;
        length = uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                        static_cast<int32_t>(out.size()), &status);
    }
    return U_SUCCESS(status) ? std::string(out.data(), static_cast<std::size_t>(length)) : text;
}

}  // namespace

std::string CleanName(const std::string& name) {
    std::u32string points = TrimSpace(engine::DecodeUtf8(engine::SanitizeUtf8(name)));
    if (points.empty() || points.size() > kMaxCharacters) return "";
    bool letter = false;
    for (char32_t c : points) {
        if (Hidden(c)) return "";
        letter = letter || Letter(c);
    }
    return letter ? engine::EncodeUtf8(points) : "";
}

std::string NameKey(const std::string& name) {
    std::u32string spaced;
    for (char32_t c : engine::DecodeUtf8(name)) {
        if (!Space(c)) {
            spaced += static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
        } else if (spaced.empty() || spaced.back() != U' ') {
            spaced += U' ';
        }
    }
    // Capitals first, as small letters have fewer look-alikes (Cyrillic capital EM is Latin M, its
    // small letter is no m); what the skeleton maps to may be a small letter with look-alikes of its
    // own (the digit one to l, then m to r and n), so it is folded and mapped again.
    return Skeleton(engine::FoldCase(Skeleton(engine::EncodeUtf8(spaced))));
}

}  // namespace server
