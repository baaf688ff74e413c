// Reading a document that is one JSON string without the general parser: every answer must be the
// parser's own, the decoded text where it accepts and a refusal where it refuses.
#include <gtest/gtest.h>

#include "engine/json.h"

namespace {

std::optional<std::string> ParserRead(std::string_view text) {
    engine::Json doc = engine::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_string()) return std::nullopt;
    return doc.get<std::string>();
}

TEST(JsonStringTest, ReadsEveryDocumentAsTheParserDoes) {
    const std::string nul("\"a\0b\"", 5);
    const std::string nulAfter("\"a\" \0 x", 7);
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

TEST(JsonStringTest, AStringAtTheFrontLeavesWhatFollowsIt) {
    auto read = engine::ReadJsonStringAt(R"("a\"b" , "c"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, "a\"b");
    EXPECT_EQ(read->second, R"( , "c"})");
    EXPECT_FALSE(engine::ReadJsonStringAt(R"( "a")")) << "the text starts at the quote";
}

}  // namespace
