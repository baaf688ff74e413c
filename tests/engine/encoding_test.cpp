#include <gtest/gtest.h>

#include <string>

#include "engine/base64.h"
#include "engine/hmac.h"
#include "engine/text.h"
#include "engine/utf8.h"

using namespace engine;

// The socket checks relayed data with the decoder's own rules, so whatever it lets through decodes.
TEST(Base64, IsBase64AcceptsExactlyWhatDecodes) {
    for (const char* text : {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYmFy", "+/+/", "Zg=", "Zg", "Zm9v!",
                             "Z===", "=Zg=", "Zg==Zg==", "Zg=a", "Zm9v\n", " Zm9v", "Zm-_", "===="})
        EXPECT_EQ(IsBase64(text), Base64Decode(text).has_value()) << text;
}

// Long texts are checked many characters at a time: every byte value, at every place of a text long
// enough for that, is refused unless it belongs to the alphabet (or pads the end).
TEST(Base64, EveryByteAtEveryPlaceOfALongText) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string valid = alphabet.substr(0, 52);  // 52 characters: three blocks of 16 and a tail
    ASSERT_TRUE(IsBase64(valid));
    for (int byte = 0; byte < 256; ++byte) {
        bool inAlphabet = alphabet.find(static_cast<char>(byte)) != std::string::npos;
        for (size_t at = 0; at < valid.size(); ++at) {
            std::string text = valid;
            text[at] = static_cast<char>(byte);
            bool padding = byte == '=' && at == valid.size() - 1;
            ASSERT_EQ(IsBase64(text), inAlphabet || padding) << "byte " << byte << " at " << at;
        }
    }
}

// JSON Web Tokens: the URL-safe alphabet without padding, and nothing of the standard form.
TEST(Base64, UrlFormHasNoPaddingAndRefusesTheStandardAlphabet) {
    const std::pair<std::string, const char*> vectors[] = {
        {"", ""},        {"f", "Zg"},         {"fo", "Zm8"},
        {"foo", "Zm9v"}, {"\xFB\xFF", "-_8"}, {"\xFF\xFE\xFD\xFC", "__79_A"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64UrlEncode(plain), encoded);
        EXPECT_EQ(Base64UrlDecode(encoded).value_or("?"), plain) << encoded;
    }
    for (const char* bad : {"Zg==", "Zm8=", "+_8", "-/8", "Z", "Zm9vY", "Zm 9", "Zm9v."})
        EXPECT_FALSE(Base64UrlDecode(bad).has_value()) << bad;
}

// RFC 4231, test cases 1, 2 and 6 (a key longer than the block).
TEST(HmacSha256, MatchesTheRfcVectors) {
    const struct {
        std::string key, data;
        const char* digest;
    } vectors[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& v : vectors) EXPECT_EQ(Hex(HmacSha256(v.key, v.data)), v.digest) << v.data;
}

// Unicode's simple folding, one code point for one: the three alphabets keep the keys they always had,
// and every other script folds too.
TEST(Utf8, FoldCaseFoldsTheCapitalsOfEveryScript) {
    const std::pair<const char*, const char*> table[] = {
        {"Brakmoor 42", "brakmoor 42"},
        {"ÉMILE × ß İ", "émile × ß İ"},  // ß and dotted İ have no one-for-one folding
        {"ŁódŹ Ÿ", "łódź ÿ"},
        {"ΣΟΦΟς", "σοφοσ"},  // final sigma too
        {"ЁЖИК", "ёжик"},
        {"ԱՇՈՏ", "աշոտ"},             // Armenian
        {"ẠNH ḾINH", "ạnh ḿinh"},     // Vietnamese, in Latin Extended Additional
        {"ＢＲＡＫ", "ｂｒａｋ"},     // full-width forms
        {"\u212A\u00B5", "k\u03BC"},  // the Kelvin and micro signs
        {"東京 🏰", "東京 🏰"},
    };
    for (const auto& [name, key] : table) {
        EXPECT_EQ(FoldCase(name), key) << name;
        EXPECT_EQ(FoldCase(key), key) << "folding twice changes nothing: " << key;
    }
}

TEST(Utf8, CountsCodePointsAndWalksSequences) {
    EXPECT_EQ(CodePointCount(""), 0u);
    EXPECT_EQ(CodePointCount("caf\xC3\xA9 \xE2\x80\xA2 \xF0\x9F\x8F\xB0"), 8u);
    EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x80\xA2\xF0\x9F\x8F\xB0"),
              (std::u32string{U'a', 0xE9, 0x2022, 0x1F3F0}));
    EXPECT_EQ(EncodeUtf8(DecodeUtf8("a\xC3\xA9\xE2\x80\xA2\xF0\x9F\x8F\xB0")),
              "a\xC3\xA9\xE2\x80\xA2\xF0\x9F\x8F\xB0");
    EXPECT_EQ(DecodeUtf8("a\x80z"), (std::u32string{U'a', 0xFFFD, U'z'}));
    for (unsigned char lead : {0x41, 0xC3, 0xE2, 0xF0}) {
        const size_t length = Utf8SequenceLength(lead);
        EXPECT_EQ(length, lead < 0x80 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u);
    }
}
