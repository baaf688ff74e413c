#include "records/state_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/json.h"
#include "engine/utf8.h"

namespace records {
namespace {

// ---- writing ----

// Whole numbers as plain digits.
void AppendInt(std::string& out, int value) {
    char buf[16];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

// A float as the generic records write it: the double with the float's shortest text
// (engine::ShortFloat, done here with from_chars, which rounds as strtod does), printed by the JSON
// library's own number formatter, which is not always the shortest form; null for infinity or NaN.
void AppendFloat(std::string& out, float value) {
    char buf[64];
    auto shortEnd = std::to_chars(buf, buf + sizeof buf, value).ptr;
    double wide = value;
    std::from_chars(buf, shortEnd, wide);
    if (!std::isfinite(wide)) {
        out += "null";
        return;
    }
    out.append(buf, nlohmann::detail::to_chars(buf, buf + sizeof buf, wide));
}

void Append(std::string& out, int value) {
    AppendInt(out, value);
}

void Append(std::string& out, float value) {
    AppendFloat(out, value);
}

void Append(std::string& out, const MarchSnap& m) {
    out += "{\"id\":";
    AppendInt(out, m.id);
    out += ",\"o\":";
    AppendInt(out, m.owner);
    out += ",\"a\":";
    AppendInt(out, m.from);
    out += ",\"b\":";
    AppendInt(out, m.to);
    out += ",\"n\":";
    AppendFloat(out, m.troops);
    out += ",\"p\":";
    AppendFloat(out, m.travelled);
    out += ",\"d\":";
    AppendFloat(out, m.duration);
    out += '}';
}

template <typename T>
void AppendList(std::string& out, const std::vector<T>& values) {
    out += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        Append(out, values[i]);
    }
    out += ']';
}

// ---- reading ----

// A number as the JSON library keeps it: a whole number of 64 bits when it has neither point nor
// exponent and fits, otherwise a double.
struct Number {
    enum class Kind { Unsigned, Signed, Double } kind = Kind::Double;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;

    float AsFloat() const {
        switch (kind) {
            case Kind::Unsigned:
                return static_cast<float>(u);
            case Kind::Signed:
                return static_cast<float>(i);
            case Kind::Double:
                break;
        }
        return static_cast<float>(d);
    }

    // Only a whole number an int holds: 1.0 or 4294967297 is none.
    std::optional<int> AsInt() const {
        if (kind == Kind::Unsigned && std::in_range<int>(u)) return static_cast<int>(u);
        if (kind == Kind::Signed && std::in_range<int>(i)) return static_cast<int>(i);
        return std::nullopt;
    }
};

// One value as a field sees it; strings, null, arrays and objects are all "other".
struct Scalar {
    enum class Kind { Number, True, False, Other } kind = Kind::Other;
    Number number;

    // Numbers and, as the JSON library converts them, true and false.
    std::optional<float> AsFloat() const {
        if (kind == Kind::Number) return number.AsFloat();
        if (kind == Kind::True) return 1.0f;
        if (kind == Kind::False) return 0.0f;
        return std::nullopt;
    }

    std::optional<int> AsInt() const {
        if (kind == Kind::Number) return number.AsInt();
        return std::nullopt;
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one JSON text front to back and holds it to the same grammar as the JSON library: strict
// numbers, valid UTF-8 and escapes in strings, nothing after the value, nesting bounded. Every
// function returns false once the text is malformed; the snapshot is refused then.
class Reader {
  public:
    explicit Reader(std::string_view text) : text(text) {}

    bool Read(StateMsg& st) {
        // The library lets a UTF-8 byte order mark open the text.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
        if (!Object([&](std::string_view key) { return StateField(key, st); })) return false;
        Peek();
        if (pos == text.size()) return true;
        // The library takes a NUL after the value for the end of the text; its depth check before
        // parsing still looked at what follows.
        return text[pos] == '\0' && engine::JsonDepthWithin(text.substr(pos));
    }

  private:
    std::string_view text;
    size_t pos = 0;
    int depth = 0;
    std::string key;

    char Peek() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
        return pos < text.size() ? text[pos] : '\0';
    }

    bool Take(char c) {
        if (Peek() != c) return false;
        ++pos;
        return true;
    }

    // An object, calling `member(key)` with the cursor on each member's value; a later duplicate
    // key wins, as in the library's tree. The key lives only until the value is read.
    template <typename Member>
    bool Object(Member&& member) {
        if (!Take('{') || ++depth > engine::MaxJsonDepth) return false;
        if (!Take('}')) {
            do {
                if (Peek() != '"' || !String(&key) || !Take(':') || !member(std::string_view(key)))
                    return false;
            } while (Take(','));
            if (!Take('}')) return false;
        }
        --depth;
        return true;
    }

    template <typename Element>
    bool Array(Element&& element) {
        if (!Take('[') || ++depth > engine::MaxJsonDepth) return false;
        if (!Take(']')) {
            do {
                if (!element()) return false;
            } while (Take(','));
            if (!Take(']')) return false;
        }
        --depth;
        return true;
    }

    bool Skip() {
        switch (Peek()) {
            case '{':
                return Object([&](std::string_view) { return Skip(); });
            case '[':
                return Array([&] { return Skip(); });
            case '"':
                return String(nullptr);
            case 't':
                return Literal("true");
            case 'f':
                return Literal("false");
            case 'n':
                return Literal("null");
            default:
                Number ignored;
                return ParseNumber(ignored);
        }
    }

    bool ScalarValue(Scalar& s) {
        switch (Peek()) {
            case 't':
                s.kind = Scalar::Kind::True;
                return Literal("true");
            case 'f':
                s.kind = Scalar::Kind::False;
                return Literal("false");
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                s.kind = Scalar::Kind::Number;
                return ParseNumber(s.number);
            default:
                s.kind = Scalar::Kind::Other;
                return Skip();
        }
    }

    bool Literal(std::string_view word) {
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? as the library reads it.
    bool ParseNumber(Number& number) {
        const size_t start = pos;
        auto digits = [&] {
            const size_t first = pos;
            while (pos < text.size() && IsDigit(text[pos])) ++pos;
            return pos > first;
        };
        if (pos < text.size() && text[pos] == '-') ++pos;
        if (pos < text.size() && text[pos] == '0')
            ++pos;
        else if (!digits())
            return false;
        bool whole = true;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (!digits()) return false;
            whole = false;
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
            if (!digits()) return false;
            whole = false;
        }
        const char* first = text.data() + start;
        const char* last = text.data() + pos;
        if (whole) {
            // A whole number too large for 64 bits becomes a double, as in the library.
            if (*first == '-') {
                if (std::from_chars(first, last, number.i).ec == std::errc()) {
                    number.kind = Number::Kind::Signed;
                    return true;
                }
            } else if (std::from_chars(first, last, number.u).ec == std::errc()) {
                number.kind = Number::Kind::Unsigned;
                return true;
            }
        }
        number.kind = Number::Kind::Double;
        if (std::from_chars(first, last, number.d).ec == std::errc()) return true;
        // Out of the double's range: the library refuses a number too large, and reads one too small
        // as zero.
        if (!BelowOne(std::string_view(first, static_cast<size_t>(last - first)))) return false;
        number.d = *first == '-' ? -0.0 : 0.0;
        return true;
    }

    // Whether a well-formed number's magnitude is below one: the power of ten of its first non-zero
    // digit, with the exponent applied, is negative.
    static bool BelowOne(std::string_view number) {
        if (number[0] == '-') number.remove_prefix(1);
        const size_t e = std::min(number.find_first_of("eE"), number.size());
        const std::string_view mantissa = number.substr(0, e);
        const size_t point = std::min(mantissa.find('.'), mantissa.size());
        const size_t lead = mantissa.find_first_of("123456789");
        if (lead == std::string_view::npos) return true;
        const auto power =
            lead < point ? static_cast<long long>(point - lead - 1) : -static_cast<long long>(lead - point);
        long long exponent = 0;
        if (e < number.size()) {
            size_t i = e + 1;
            const bool negative = number[i] == '-';
            if (number[i] == '+' || number[i] == '-') ++i;
            // Far beyond any double's range already; more digits change nothing.
            for (; i < number.size() && exponent < 1'000'000; ++i)
                exponent = 10 * exponent + (number[i] - '0');
            if (negative) exponent = -exponent;
        }
        return power + exponent < 0;
    }

    // A string with its escapes decoded into `out` (unless null); control characters, bad escapes,
    // lone surrogates and invalid UTF-8 are malformed.
    bool String(std::string* out) {
        if (out) out->clear();
        ++pos;  // the opening quote
        while (pos < text.size()) {
            const auto c = static_cast<unsigned char>(text[pos]);
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!Escape(out)) return false;
            } else if (c < 0x80) {
                if (out) *out += static_cast<char>(c);
                ++pos;
            } else if (!Utf8(out)) {
                return false;
            }
        }
        return false;
    }

    bool Escape(std::string* out) {
        if (++pos >= text.size()) return false;
        const char c = text[pos++];
        char plain = 0;
        switch (c) {
            case '"':
            case '\\':
            case '/':
                plain = c;
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                if (!Hex4(code)) return false;
                if (code >= 0xDC00 && code <= 0xDFFF) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (text.substr(pos, 2) != "\\u") return false;
                    pos += 2;
                    if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out) engine::AppendUtf8(*out, code);
                return true;
            }
            default:
                return false;
        }
        if (out) *out += plain;
        return true;
    }

    bool Hex4(std::uint32_t& code) {
        if (pos + 4 > text.size()) return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(text[pos++]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // One multi-byte UTF-8 character, held to the ranges of RFC 3629 (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    bool Utf8(std::string* out) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (pos + static_cast<size_t>(more) >= text.size()) return false;
        for (int i = 1; i <= more; ++i) {
            const auto c = static_cast<unsigned char>(text[pos + static_cast<size_t>(i)]);
            if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
        }
        if (out) out->append(text.data() + pos, static_cast<size_t>(more) + 1);
        pos += static_cast<size_t>(more) + 1;
        return true;
    }

    // ---- the snapshot's fields: a value of the wrong type leaves the field at its default ----

    bool FloatField(float& field) {
        Scalar s;
        if (!ScalarValue(s)) return false;
        field = s.AsFloat().value_or(0.0f);
        return true;
    }

    bool IntField(int& field) {
        Scalar s;
        if (!ScalarValue(s)) return false;
        field = s.AsInt().value_or(0);
        return true;
    }

    // A list with one element of the wrong type counts as absent as a whole.
    template <typename T>
    bool ListField(std::vector<T>& field) {
        field.clear();
        if (Peek() != '[') return Skip();
        bool fits = true;
        const bool sound = Array([&] {
            Scalar s;
            if (!ScalarValue(s)) return false;
            std::optional<T> value;
            if constexpr (std::is_same_v<T, float>)
                value = s.AsFloat();
            else
                value = s.AsInt();
            if (value && fits)
                field.push_back(*value);
            else
                fits = false;
            return true;
        });
        if (!fits) field.clear();
        return sound;
    }

    // A march that is no object is a march of defaults, as the library's tree reads it.
    bool MarchesField(std::vector<MarchSnap>& field) {
        field.clear();
        if (Peek() != '[') return Skip();
        return Array([&] {
            MarchSnap& m = field.emplace_back();
            if (Peek() != '{') return Skip();
            return Object([&](std::string_view key) { return MarchField(key, m); });
        });
    }

    bool MarchField(std::string_view key, MarchSnap& m) {
        if (key == "id") return IntField(m.id);
        if (key == "o") return IntField(m.owner);
        if (key == "a") return IntField(m.from);
        if (key == "b") return IntField(m.to);
        if (key == "n") return FloatField(m.troops);
        if (key == "p") return FloatField(m.travelled);
        if (key == "d") return FloatField(m.duration);
        return Skip();
    }

    bool StateField(std::string_view key, StateMsg& st) {
        if (key == "el") return FloatField(st.elapsed);
        if (key == "hm") return IntField(st.human_mask);
        if (key == "tr") return ListField(st.troops);
        if (key == "bt") return ListField(st.build_timer);
        if (key == "bto") return ListField(st.build_total);
        if (key == "gold") return ListField(st.gold);
        if (key == "ow") return ListField(st.owner);
        if (key == "fo") return ListField(st.fort_level);
        if (key == "kd") return ListField(st.kind);
        if (key == "te") return ListField(st.terrain);
        if (key == "ms") return MarchesField(st.marches);
        return Skip();
    }
};

}  // namespace

std::string StateText(const StateMsg& st) {
    std::string out;
    out.reserve(128 + 48 * st.troops.size() + 72 * st.marches.size());
    out += "{\"el\":";
    AppendFloat(out, st.elapsed);
    out += ",\"hm\":";
    AppendInt(out, st.human_mask);
    const std::pair<const char*, const std::vector<float>*> floatLists[] = {{",\"tr\":", &st.troops},
                                                                            {",\"bt\":", &st.build_timer},
                                                                            {",\"bto\":", &st.build_total},
                                                                            {",\"gold\":", &st.gold}};
    for (const auto& [key, list] : floatLists) {
        out += key;
        AppendList(out, *list);
    }
    const std::pair<const char*, const std::vector<int>*> intLists[] = {{",\"ow\":", &st.owner},
                                                                        {",\"fo\":", &st.fort_level},
                                                                        {",\"kd\":", &st.kind},
                                                                        {",\"te\":", &st.terrain}};
    for (const auto& [key, list] : intLists) {
        out += key;
        AppendList(out, *list);
    }
    out += ",\"ms\":";
    AppendList(out, st.marches);
    out += '}';
    return out;
}

std::optional<StateMsg> ReadStateText(std::string_view text) {
    StateMsg st;
    if (!Reader(text).Read(st)) return std::nullopt;
    return st;
}

}  // namespace records
