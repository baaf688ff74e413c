/*
 * Pins down the exact results of the engine's text and clock helpers: Base64, URI escaping,
 * trimming, case mapping, GUIDs, UTF-8 repair, and dates in local time and UTC. Most tests run a
 * table of inputs and expected outputs through one function and print the input on a mismatch, so
 * a new case is one more row. The clock tests build a FixedClock from Unix seconds and an offset
 * in minutes, then move the time or the offset and read the date again. They share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "engine/base64.h"
#include "engine/clock.h"
#include "engine/text.h"
#include "engine/utf8.h"

using namespace engine;

namespace {
// 8-4-4-4-12 lowercase hex digits, version 4, RFC 4122 variant.
bool IsGuidV4(const std::string& g) {
    // The length is settled first because the loop and the last line index fixed positions, up to
    // g[35].
    if (g.size() != 36) return false;
    for (size_t i = 0; i < g.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // One comparison catches both errors: a dash missing at 8, 13, 18 or 23, and a dash
        // anywhere else.
        if (dash != (g[i] == '-')) return false;
        if (!dash && std::string_view("0123456789abcdef").find(g[i]) == std::string_view::npos) return false;
    }
    // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version. Index 19 opens the
    // fourth, where the variant's two top bits, 10, leave 8, 9, a or b.
    return g[14] == '4' && std::string_view("89ab").find(g[19]) != std::string_view::npos;
}
TimePoint Unix(std::int64_t seconds) {
    return TimePoint(std::chrono::seconds(seconds));
}
constexpr std::int64_t k2026_03_05_1000 = 1772704800;  // 2026-03-05T10:00:00Z
}  // namespace

// RFC 4648, section 10.
TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    // Lengths 0 to 6 go through each padding case twice or more: none, "==" and "=".
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        auto decoded = Base64Decode(encoded);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, plain);
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string bytes;
    // Counting up from 0 is enough to produce both special characters. Byte 249 starts a group of
    // three (249 = 3 * 83) and its top six bits are 62, '+'; byte 252 starts the next and gives
    // 63, '/'.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    std::string encoded = Base64Encode(bytes);
    EXPECT_NE(encoded.find('+'), std::string::npos);  // the standard alphabet, not the URL one
    EXPECT_NE(encoded.find('/'), std::string::npos);
    // A refused decode becomes an empty string here, which differs from the 256 bytes and fails
    // the test.
    EXPECT_EQ(Base64Decode(encoded).value_or(""), bytes);
}

TEST(Base64, RefusesTextThatIsNotBase64) {
    // Padding must be complete and at the very end, so "Zg" and "Zg==Zg==" are both refused. A
    // trailing newline is not skipped, and '-' and '_' belong to the URL alphabet.
    for (const char* bad : {"Zg=", "Zg", "Zm9v!", "Z===", "=Zg=", "Zg==Zg==", "Zg=a", "Zm9v\n", "Zm-_"})
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
}

TEST(UriEscape, EscapesEverythingButUnreservedCharacters) {
    // A space becomes "%20" and not '+', and a literal '+' becomes "%2B", so the two stay
    // distinct. The percent sign is escaped too: "100%" gives "100%25".
    const std::pair<const char*, const char*> table[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {" ", "%20"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"100%", "100%25"},
        {"\xC3\xA9", "%C3%A9"},  // é, byte by byte in upper-case hex
        {"\xE2\x80\xA2", "%E2%80%A2"},
        {"\"{}\"", "%22%7B%7D%22"},
    };
    for (auto [text, escaped] : table) EXPECT_EQ(UriEscape(text), escaped) << text;
}

TEST(Text, TrimsWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    // Vertical tab and form feed count as white space as well.
    EXPECT_EQ(Trim("\v\fx\f"), "x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("no-space"), "no-space");
}

TEST(Text, CaseMappingIsInvariantAndAsciiOnly) {
    // The ß stays as it is, where full Unicode mapping would turn it into "SS" and change the
    // length.
    EXPECT_EQ(ToUpperInvariant("istanbul Straße"), "ISTANBUL STRAßE");
    EXPECT_EQ(ToLowerInvariant("ISTANBUL ÀB"), "istanbul Àb");
    EXPECT_EQ(ToLowerInvariant("I"), "i");  // never the Turkish dotless i
    EXPECT_EQ(ToUpperInvariant("abc-123"), "ABC-123");
}

TEST(Text, NewGuidIsVersionFourInLowerCase) {
    // A set drops repeats, so a size of 100 at the end means that no two GUIDs were equal.
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string guid = NewGuid();
        EXPECT_EQ(guid.size(), 36u);
        EXPECT_TRUE(IsGuidV4(guid)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Text, SanitizeUtf8ReplacesEveryInvalidByte) {
    // U+FFFD, the replacement character, in UTF-8.
    const std::string R = "\xEF\xBF\xBD";
    // Each bad byte gets its own replacement, not each bad sequence: the three bytes ED A0 80 give
    // three. The last row passes a length of 3 because a plain literal would end at its NUL, and
    // it shows that a NUL is kept.
    const std::pair<std::string, std::string> table[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x80\xA2 \xF0\x9F\x8F\xB0", "caf\xC3\xA9 \xE2\x80\xA2 \xF0\x9F\x8F\xB0"},
        {"a\x80z", "a" + R + "z"},            // a lone continuation byte
        {"\xFF", R},                          // never a lead byte
        {"\xC0\xAF", R + R},                  // overlong "/"
        {"\xED\xA0\x80", R + R + R},          // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(SanitizeUtf8(in), out);
}

TEST(Text, SanitizeUtf8OfACutSequenceIsValid) {
    // E2 announces three bytes and only two are there. The check covers just the start of the
    // result, so one replacement or two would both pass.
    std::string out = SanitizeUtf8("ok\xE2\x82");
    EXPECT_EQ(out.rfind("ok\xEF\xBF\xBD", 0), 0u);
    // Text that is already valid passes through unchanged, so a second pass that alters nothing
    // shows the first left valid UTF-8.
    EXPECT_EQ(SanitizeUtf8(out), out);
}

TEST(Clock, LocalDateFollowsTheOffset) {
    FixedClock clock(Unix(k2026_03_05_1000), 0);
    EXPECT_EQ(LocalDate(clock), "2026-03-05");
    EXPECT_EQ(UtcDate(clock.Now()), "2026-03-05");
    clock.SetOffsetMinutes(14 * 60);  // 00:00 the next day in Kiribati
    EXPECT_EQ(LocalDate(clock), "2026-03-06");
    clock.SetOffsetMinutes(-11 * 60);  // 23:00 the day before
    EXPECT_EQ(LocalDate(clock), "2026-03-04");
    // The offset changes how the time is read, not the time itself: Now() still gives the same
    // instant.
    EXPECT_EQ(UtcDate(clock.Now()), "2026-03-05");
}

TEST(Clock, LocalDateCrossesMidnightAtTheLocalMidnight) {
    FixedClock clock(Unix(k2026_03_05_1000 + 13 * 3600 + 59 * 60), 60);  // 23:59 UTC, 00:59 local
    EXPECT_EQ(LocalDate(clock), "2026-03-06");
    clock.SetOffsetMinutes(-90);  // 22:29 local
    EXPECT_EQ(LocalDate(clock), "2026-03-05");
    // 22:29:00 plus 5459 seconds (1:30:59) is one second short of local midnight. In UTC it is
    // already 01:29:59 on the 6th.
    clock.Advance(std::chrono::seconds(91 * 60 - 1));  // 23:59:59 local
    EXPECT_EQ(LocalDate(clock), "2026-03-05");
    clock.Advance(std::chrono::seconds(1));  // 00:00:00 local
    EXPECT_EQ(LocalDate(clock), "2026-03-06");
    // One second before 1970 belongs to the previous day. A division that rounds toward zero would
    // put it on 1970-01-01.
    clock.SetUnix(-1);  // before the epoch
    clock.SetOffsetMinutes(0);
    EXPECT_EQ(LocalDate(clock), "1969-12-31");
}

TEST(Clock, DayAndShortMonthHasNoLeadingZero) {
    FixedClock clock(Unix(k2026_03_05_1000), 0);
    EXPECT_EQ(DayAndShortMonth(clock, clock.Now()), "5 Mar");
    // The date comes from the second argument; the clock supplies the offset.
    EXPECT_EQ(DayAndShortMonth(clock, Unix(1767139200)), "31 Dec");  // 2025-12-31
    clock.SetOffsetMinutes(-600);
    EXPECT_EQ(DayAndShortMonth(clock, Unix(1767225600)),
              "31 Dec");  // 2026-01-01 00:00 UTC, still 2025 locally
}

TEST(Clock, FormatsAndParsesIsoUtc) {
    EXPECT_EQ(FormatIsoUtc(Unix(k2026_03_05_1000)), "2026-03-05T10:00:00Z");
    EXPECT_EQ(FormatIsoUtc(Unix(0)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FormatIsoUtc(Unix(951782400)), "2000-02-29T00:00:00Z");  // a leap day
    TimePoint parsed;
    ASSERT_TRUE(ParseIsoUtc("2026-03-05T10:00:00Z", parsed));
    EXPECT_EQ(UnixSeconds(parsed), k2026_03_05_1000);
    ASSERT_TRUE(ParseIsoUtc("2026-03-05", parsed));
    // A date without a time is read as midnight UTC, ten hours before the constant.
    EXPECT_EQ(UnixSeconds(parsed), k2026_03_05_1000 - 10 * 3600);
    // The last value is 2099-12-31T23:59:59Z, beyond what a signed 32-bit count of seconds can
    // hold.
    for (std::int64_t t : {std::int64_t{0}, k2026_03_05_1000, std::int64_t{4102444799}}) {
        ASSERT_TRUE(ParseIsoUtc(FormatIsoUtc(Unix(t)), parsed));
        EXPECT_EQ(UnixSeconds(parsed), t);
    }
    // Days are checked against their own month and year: 2100 is no leap year, since a century
    // needs to be divisible by 400.
    for (const char* bad : {"", "yesterday", "2026-13-01", "2026-00-10", "2026-03-32", "2026-03-05T25:00:00Z",
                            "2026-03", "2026-02-31", "2026-02-29", "2100-02-29T00:00:00Z", "2026-04-31"})
        EXPECT_FALSE(ParseIsoUtc(bad, parsed)) << bad;
}

TEST(Clock, ParseIsoUtcSaysWhyADateIsRefused) {
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    };
    // The accepted years match a signed 64-bit count of nanoseconds, which reaches about 292 years
    // either side of 1970: 1678 and 2261 are the first and last whole years inside it.
    for (const Case& c : {
             Case{"2024-02-29", ""},
             Case{"2000-02-29T23:59:59Z", ""},
             Case{"2026-02-31", "\"2026-02-31\" names a day that does not exist: February 2026 has 28 days"},
             Case{"2100-02-29", "\"2100-02-29\" names a day that does not exist: February 2100 has 28 days"},
             Case{"2026-06-31T08:00:00Z",
                  "\"2026-06-31T08:00:00Z\" names a day that does not exist: June 2026 has 30 days"},
             Case{"2026-1x", "\"2026-1x\" is not a date like 2026-01-01 or a time like 2026-01-01T10:00:00Z"},
             Case{"1678-01-01", ""},
             Case{"2261-12-31T23:59:59Z", ""},
             // Outside what a TimePoint holds: read, they would overflow into another date.
             Case{"7880-01-01", "\"7880-01-01\" is outside the years this clock can count (1678 to 2261)"},
             Case{"1500-06-01", "\"1500-06-01\" is outside the years this clock can count (1678 to 2261)"},
         }) {
        TimePoint parsed{};
        // Fresh for each case, so an accepted date is compared with "" and not with the message of
        // the case before.
        std::string error;
        // The expected result follows from the message: an empty one starts with the terminating
        // zero, which makes the comparison true.
        EXPECT_EQ(ParseIsoUtc(c.text, parsed, error), *c.error == 0) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    TimePoint leapDay;
    ASSERT_TRUE(ParseIsoUtc("2024-02-29", leapDay));
    EXPECT_EQ(UtcDate(leapDay), "2024-02-29");
}

TEST(Clock, UnixSecondsAndMillisecondsFloorTowardThePast) {
    TimePoint t = Unix(10) + std::chrono::milliseconds(1500);
    EXPECT_EQ(UnixSeconds(t), 11);
    EXPECT_EQ(UnixMilliseconds(t), 11500);
    // A millisecond before the epoch is second -1; cutting off the fraction would give 0.
    EXPECT_EQ(UnixSeconds(Unix(0) - std::chrono::milliseconds(1)), -1);
}

TEST(Clock, TimeZoneIdIsNeverEmpty) {
    // The value depends on the machine, so no particular zone can be expected.
    EXPECT_FALSE(TimeZoneId().empty());
}
