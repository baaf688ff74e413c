#include "engine/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/utf8.h"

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

namespace {

// Decodes the string whose opening quote is at `text[at]` onto `out`: the position after its closing
// quote, or npos for invalid text.
std::size_t DecodeString(std::string_view text, std::size_t at, std::string& out) {
    constexpr std::size_t invalid = std::string_view::npos;
    std::size_t i = at + 1;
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
        if (i >= text.size()) return invalid;
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') return i + 1;
        if (c < 0x20) return invalid;
        if (c >= 0x80) {
            std::size_t length = Utf8Length(text, i);
            if (length == 0) return invalid;
            out.append(text.data() + i, length);
            i += length;
            continue;
        }
        // An escape.
        if (i + 1 >= text.size()) return invalid;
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
            default: return invalid;
        }
        long unit = HexQuad(text, i);
        if (unit < 0) return invalid;
        i += 4;
        char32_t code = static_cast<char32_t>(unit);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return invalid;  // a low surrogate alone
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must come with its low one.
            if (i + 2 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return invalid;
            long second = HexQuad(text, i + 2);
            if (second < 0xDC00 || second > 0xDFFF) return invalid;
            i += 6;
            code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(second) - 0xDC00);
        }
        AppendUtf8(out, code);
    }
}

}  // namespace

std::optional<std::pair<std::string, std::string_view>> ReadJsonStringAt(std::string_view text) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string out;
    out.reserve(text.size());
    std::size_t end = DecodeString(text, 0, out);
    if (end == std::string_view::npos) return std::nullopt;
    return std::make_pair(std::move(out), text.substr(end));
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

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a document exactly as nlohmann's parser does and builds the same value: the same grammar (a
// byte order mark allowed at the very front, a NUL byte outside a string ending the text), whole numbers
// as unsigned, then signed, then as a double, a double that overflows refused, and a repeated key keeping
// its first place and its last value. Its lexer copies every character into a token buffer, and was a
// quarter of a node's time on saves; this one scans the text in place. Its callers bound the nesting
// depth first, and it recurses once per level.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool Document(Json& out) {
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        if (!Value(out)) return false;
        Space();
        return Peek() == '\0';
    }

  private:
    // The byte at the reading position, and NUL at the end, where the parser stops alike.
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    void Space() {
        while (at_ < text_.size() && IsJsonSpace(text_[at_])) ++at_;
    }

    bool Value(Json& out) {
        Space();
        switch (Peek()) {
            case '{': return Object(out);
            case '[': return Array(out);
            case '"': {
                std::string text;
                if (!String(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't': return Literal("true", true, out);
            case 'f': return Literal("false", false, out);
            case 'n': return Literal("null", nullptr, out);
            default: return Number(out);
        }
    }

    bool Object(Json& out) {
        ++at_;
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        Space();
        if (Peek() == '}') return ++at_, true;
        for (;;) {
            Space();
            std::string key;
            if (Peek() != '"' || !String(key)) return false;
            Space();
            if (Peek() != ':') return false;
            ++at_;
            if (!Value(members[std::move(key)])) return false;
            Space();
            char c = Peek();
            ++at_;
            if (c == '}') return true;
            if (c != ',') return false;
        }
    }

    bool Array(Json& out) {
        ++at_;
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        Space();
        if (Peek() == ']') return ++at_, true;
        for (;;) {
            if (!Value(items.emplace_back())) return false;
            Space();
            char c = Peek();
            ++at_;
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    bool String(std::string& out) {
        at_ = DecodeString(text_, at_, out);
        return at_ != std::string_view::npos;
    }

    template <typename T>
    bool Literal(std::string_view word, T value, Json& out) {
        if (!text_.substr(at_).starts_with(word)) return false;
        at_ += word.size();
        out = value;
        return true;
    }

    void Digits() {
        while (IsDigit(Peek())) ++at_;
    }

    bool Number(Json& out) {
        std::size_t start = at_;
        bool negative = Peek() == '-';
        if (negative) ++at_;
        if (Peek() == '0')
            ++at_;
        else if (IsDigit(Peek()))
            Digits();
        else
            return false;
        bool whole = true;
        if (Peek() == '.') {
            ++at_;
            if (!IsDigit(Peek())) return false;
            Digits();
            whole = false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (!IsDigit(Peek())) return false;
            Digits();
            whole = false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        if (whole && negative) {
            std::int64_t number = 0;
            if (std::from_chars(first, last, number).ec == std::errc()) return out = number, true;
        } else if (whole) {
            std::uint64_t number = 0;
            if (std::from_chars(first, last, number).ec == std::errc()) return out = number, true;
        }
        // A fraction, an exponent or a whole number too large for 64 bits; strtod reads a C string.
        std::string token(first, last);
        double number = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(number)) return false;
        out = number;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<Json> ParseObject(std::string_view text) {
    if (!JsonDepthWithin(text)) return std::nullopt;
    Json doc;
    if (!Reader(text).Document(doc) || !doc.is_object()) return std::nullopt;
    return doc;
}

}  // namespace engine
