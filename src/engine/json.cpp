#include "engine/json.h"

#include <charconv>
#include <cstdlib>

#include "engine/utf8.h"

namespace engine {

double ShortFloat(float value) {
    char buf[32];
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
            --depth;
        }
    }
    return true;
}

namespace {

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `at`, or -1.
long HexQuad(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return -1;
    long value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        int digit = HexDigit(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The length of the well-formed UTF-8 sequence at `at` (the ranges RFC 3629 allows, as the parser
// checks them), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    auto within = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
    unsigned lead = byte(at);
    if (within(lead, 0xC2, 0xDF)) return within(byte(at + 1), 0x80, 0xBF) ? 2 : 0;
    unsigned low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead == 0xE0) {
        low = 0xA0, length = 3;
    } else if (within(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF) {
        length = 3;
    } else if (lead == 0xED) {
        high = 0x9F, length = 3;
    } else if (lead == 0xF0) {
        low = 0x90, length = 4;
    } else if (within(lead, 0xF1, 0xF3)) {
        length = 4;
    } else if (lead == 0xF4) {
        high = 0x8F, length = 4;
    } else {
        return 0;
    }
    if (!within(byte(at + 1), low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!within(byte(at + i), 0x80, 0xBF)) return 0;
    return length;
}

}  // namespace

std::string_view SkipJsonSpace(std::string_view text) {
    while (!text.empty() && IsJsonSpace(text.front())) text.remove_prefix(1);
    return text;
}

std::optional<std::pair<std::string, std::string_view>> ReadJsonStringAt(std::string_view text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 1;
    for (;;) {
        // The plain run up to the next quote, escape, control or non-ASCII byte goes over at once.
        std::size_t run = i;
        while (run < text.size()) {
            auto c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i >= text.size()) return std::nullopt;
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') return std::make_pair(std::move(out), text.substr(i + 1));
        if (c < 0x20) return std::nullopt;
        if (c >= 0x80) {
            std::size_t length = Utf8Length(text, i);
            if (length == 0) return std::nullopt;
            out.append(text.data() + i, length);
            i += length;
            continue;
        }
        // An escape.
        if (i + 1 >= text.size()) return std::nullopt;
        char escaped = text[i + 1];
        i += 2;
        switch (escaped) {
            case '"': out += '"'; continue;
            case '\\': out += '\\'; continue;
            case '/': out += '/'; continue;
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            case 'n': out += '\n'; continue;
            case 'r': out += '\r'; continue;
            case 't': out += '\t'; continue;
            case 'u': break;
            default: return std::nullopt;
        }
        long unit = HexQuad(text, i);
        if (unit < 0) return std::nullopt;
        i += 4;
        char32_t code = static_cast<char32_t>(unit);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;  // a low surrogate alone
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must come with its low one.
            if (i + 2 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
            long second = HexQuad(text, i + 2);
            if (second < 0xDC00 || second > 0xDFFF) return std::nullopt;
            i += 6;
            code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(second) - 0xDC00);
        }
        AppendUtf8(out, code);
    }
}

namespace {

// Whether only whitespace is left: the parser ends the text at a NUL byte outside a string, as it would
// a C string's, and takes nothing after it into account.
bool AtEnd(std::string_view rest) {
    rest = SkipJsonSpace(rest);
    return rest.empty() || rest.front() == '\0';
}

}  // namespace

std::optional<std::string> ReadJsonString(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto read = ReadJsonStringAt(SkipJsonSpace(text));
    if (!read || !AtEnd(read->second)) return std::nullopt;
    return std::move(read->first);
}

std::optional<Json> ParseObject(std::string_view text) {
    if (!JsonDepthWithin(text)) return std::nullopt;
    Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

}  // namespace engine
