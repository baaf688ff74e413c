/*
 * Tests how command-line arguments become variables and exit statuses. ParseInto declares one
 * option of each kind, bound to a Parsed, and passes on the result of Parse: no value means the
 * program may go on, 2 means the input was refused, and 0 means help was shown. Messages are
 * checked by capturing stderr or stdout around the call. ParseSize, which backs --size, is also
 * tested by itself.
 */
#include <gtest/gtest.h>

#include "engine/command_line.h"

using namespace engine;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {
// The initial values are the defaults an absent option leaves in place.
struct Parsed {
    bool headless = false;
    long long frames = 60;
    std::string path;
    int width = 540, height = 960;
};

std::optional<int> ParseInto(Parsed& p, const std::vector<std::string>& args) {
    CommandLine cl("prog", "A test program.");
    cl.Flag("--headless", "no window", p.headless);
    cl.Integer("--frames", "N", "frames", p.frames, 1, 1000);
    cl.Text("--screenshot", "PATH", "png", p.path);
    // The handler returns its complaint, or no text to accept the value: "big" gives "bad size
    // 'big'".
    cl.Option("--size", "WxH", "size", [&p](const std::string& v) {
        return ParseSize(v, p.width, p.height) ? std::string() : "bad size '" + v + "'";
    });
    return cl.Parse(args);
}
}  // namespace

TEST(CommandLine, AcceptsEveryFormOfGoodInput) {
    Parsed p;
    // Covers both ways to give a value, as the next argument and after an equals sign.
    EXPECT_EQ(ParseInto(p, {"--headless", "--frames", "3", "--screenshot=out.png", "--size", "320x480"}),
              std::nullopt);
    EXPECT_TRUE(p.headless);
    EXPECT_EQ(p.frames, 3);
    EXPECT_EQ(p.path, "out.png");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 480);
    Parsed none;
    EXPECT_EQ(ParseInto(none, {}), std::nullopt);
    EXPECT_EQ(none.frames, 60);
}

TEST(CommandLine, RefusesBadInputWithOneLineAndStatusTwo) {
    // Among these are a missing value, trailing characters, numbers just outside 1 to 1000, a
    // value given to a flag, and a stray word.
    const std::vector<std::vector<std::string>> refusals = {
        {"--bogus"},        {"--frames", "abc"}, {"--frames", "0"}, {"--frames", "1001"}, {"--frames", "3x"},
        {"--frames"},       {"--headless=yes"},  {"stray"},         {"--size", "big"},    {"-x"},
        {"--frames", "-5"},
    };
    for (const auto& args : refusals) {
        Parsed p;
        CaptureStderr();
        EXPECT_EQ(ParseInto(p, args), 2) << args[0];
        std::string err = GetCapturedStderr();
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // exactly one line
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(err.rfind("prog: ", 0), 0u) << err;
    }
}

TEST(CommandLine, HelpPrintsEveryOptionAndStopsWithZero) {
    Parsed p;
    CaptureStdout();
    // The unknown option after --help isn't refused: help ends the parsing with status 0 before it
    // counts.
    EXPECT_EQ(ParseInto(p, {"--frames", "5", "--help", "--bogus"}), 0);
    std::string out = GetCapturedStdout();
    for (const char* text :
         {"Usage: prog", "--headless", "--frames N", "--screenshot PATH", "--size WxH", "--help"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

TEST(CommandLine, ParseSizeTakesOnlyWidthByHeight) {
    int w = 0, h = 0;
    EXPECT_TRUE(ParseSize("540x960", w, h));
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    EXPECT_TRUE(ParseSize("1080X1920", w, h));
    // "10x10" and "99999x100" are well formed but refused for their size, and a trailing space is
    // refused too.
    for (const char* bad :
         {"", "540", "540x", "x960", "540x960x2", "540*960", "10x10", "99999x100", "540x960 "})
        EXPECT_FALSE(ParseSize(bad, w, h)) << bad;
}
