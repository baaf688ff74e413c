// Reading JSON without the general parser (a document that is one string, an object): every answer
// must be the parser's own, the decoded value where it accepts and a refusal where it refuses.
#include <gtest/gtest.h>

#include "engine/json.h"

namespace {

// The reference answer. With exceptions off, a failed parse gives a discarded value, which is not
// a string, so bad JSON and valid JSON of another type both end as nullopt.
std::optional<std::string> ParserRead(std::string_view text) {
    engine::Json doc = engine::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_string()) return std::nullopt;
    return doc.get<std::string>();
}

TEST(JsonStringTest, ReadsEveryDocumentAsTheParserDoes) {
    // The length is given because a constructor taking just the pointer would stop at the zero
    // byte.
    const std::string nul("\"a\0b\"", 5);
    const std::string nulAfter("\"a\" \0 x", 7);
    // The UTF-8 cases sit on the edges of what is legal: U+D7FF and U+E000 pass while the
    // surrogate U+D800 between them is refused, and U+10FFFF passes while the next value, F4 90 80
    // 80, does not. The group labels are for the reader; the parser decides what is expected.
    const std::vector<std::string> cases = {
        // accepted
        R"("")", R"("plain text")", "  \t\r\n\"spaced\" \n", "\xEF\xBB\xBF\"after a byte order mark\"",
        R"("\" \\ \/ \b \f \n \r \t")", R"("\u0041\u00e9\u20AC\uD83D\uDE00")", R"("\u0000")",
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xED\x9F\xBF \xEE\x80\x80 \xF4\x8F\xBF\xBF\"",
        "\"\x7F\"", nulAfter, R"("{\"data\":\"{\\\"level\\\":3}\"}")", "\"" + std::string(5000, 'x') + "\"",
        // refused
        "", " ", R"("unclosed)", R"("a" "b")", R"("a" x)", R"({"a":1})", "123", "\"\\x\"", "\"\\u12\"",
        "\"\\u12G4\"", R"("\uD800")", R"("\uDC00")", R"("\uD800\u0041")", R"("\uD800x")", "\"a\nb\"", nul,
        "\"\x80\"", "\"\xC1\xBF\"", "\"\xC3\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF0\x80\x80\x80\"",
        "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\xEF\xBB\"x\"", "\"\\",
        "\xEF\xBB\xBF \xEF\xBB\xBF\"twice\""};
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(engine::ReadJsonString(text), ParserRead(text));
    }
}

// The rest is returned untouched, including its leading space, and need not be valid JSON. Leading
// space before the string is refused here, though ReadJsonString accepts it.
TEST(JsonStringTest, AStringAtTheFrontLeavesWhatFollowsIt) {
    auto read = engine::ReadJsonStringAt(R"("a\"b" , "c"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, "a\"b");
    EXPECT_EQ(read->second, R"( , "c"})");
    EXPECT_FALSE(engine::ReadJsonStringAt(R"( "a")")) << "the text starts at the quote";
}

std::optional<std::string> ParserObject(std::string_view text) {
    engine::Json doc = engine::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    // Comparing dumps covers nested values and number kinds at once: 7 and 7.0 print differently.
    return doc.dump();
}

TEST(JsonObjectTest, ReadsEveryObjectAsTheParserDoes) {
    const std::string nulAfter("{\"a\":1} \0 x", 11);
    const std::string nulInside("{\"a\":\0}", 7);
    // The number rows straddle the integer limits: 2^64 - 1 and -2^63 still fit an integer, and
    // one step beyond either becomes a float. Too small a number, 1e-400, is accepted, but 1e400
    // overflows and is refused. A repeated key keeps its last value.
    const std::vector<std::string> cases = {
        // accepted
        "{}", " {\n\t\"a\" : [ 1 , -2 , 3.5e2 , true , false , null , \"s\\u00e9\" , { } , [ ] ] \r} ",
        "\xEF\xBB\xBF{}", nulAfter, R"({"b":1,"a":2,"b":{"c":3}})", R"({"n":[0,-0,0.0,-0.0,1E+2,1e-2,2E-2]})",
        R"({"n":[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]})",
        R"({"n":[1e-400,123456789012345678901234567890]})",
        // refused
        "", "[]", "\"s\"", "{", "}", R"({"a"})", R"({"a":})", R"({"a":1,})", R"({,})", R"({"a":1 "b":2})",
        R"({a:1})", R"({'a':1})", R"({"a":[1,]})", R"({"a":[1 2]})", R"({"a":01})", R"({"a":-})", R"({"a":1.})",
        R"({"a":.5})", R"({"a":+1})", R"({"a":1e})", R"({"a":1e+})", R"({"a":1e400})", R"({"a":-1e400})",
        R"({"a":tru})", R"({"a":truex})", R"({"a":nul})", R"({"a":NaN})", R"({"a":"\x"})", "{\"a\":\"\x80\"}",
        R"({} {})", R"({}x)", nulInside, "\xEF\xBB{}", " \xEF\xBB\xBF{}", R"({"a":1}/**/)"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        auto object = engine::ParseObject(text);
        EXPECT_EQ(object ? std::optional(object->dump()) : std::nullopt, ParserObject(text));
    }
}

TEST(JsonObjectTest, NumbersKeepTheParsersKinds) {
    auto object = engine::ParseObject(R"({"u":7,"i":-7,"z":-0,"f":7.0,"huge":18446744073709551616})");
    ASSERT_TRUE(object);
    EXPECT_TRUE((*object)["u"].is_number_unsigned());
    // is_number_integer is also true for unsigned values, so a signed number needs both checks.
    EXPECT_TRUE((*object)["i"].is_number_integer() && !(*object)["i"].is_number_unsigned());
    EXPECT_TRUE((*object)["z"].is_number_integer() && !(*object)["z"].is_number_unsigned());
    EXPECT_TRUE((*object)["f"].is_number_float());
    EXPECT_TRUE((*object)["huge"].is_number_float());
}

}  // namespace
