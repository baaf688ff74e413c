/*
 * Checks the rich text parser and the text layout built on it. Parser tests compare whole span
 * lists in the short notation of Describe. Layout tests start from Request, change single fields
 * and examine the runs that LayOutText returns. They mostly check relations, such as lines staying
 * within the width or one size more no longer fitting, so they need no exact glyph widths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/font.h"
#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// Each span as its text followed by its styles: "bold:b", "both:bi", "big:s26", "red:c".
std::vector<std::string> Describe(const std::vector<TextSpan>& spans) {
    std::vector<std::string> out;
    for (const TextSpan& span : spans) {
        std::string flags;
        if (span.bold) flags += "b";
        if (span.italic) flags += "i";
        // Size 0 means that the span sets no size of its own. The flags are added in a fixed
        // order, b, i, s, c, which the expected strings must follow.
        if (span.size) flags += "s" + std::to_string(span.size);
        if (span.hasColor) flags += "c";
        out.push_back(flags.empty() ? span.text : span.text + ":" + flags);
    }
    return out;
}

// A tag takes effect only when it is known, has a valid value and is closed in the right order;
// otherwise it stays in the text. In "<b>a<i>b</b>c</i>" the i pair holds, while both b tags
// remain as characters: "<b>a" plain, then "b</b>c" in italics. An empty pair gives no span at
// all.
TEST(RichText, TagsNestAndEverythingElseShowsAsTyped) {
    const struct Case {
        const char* text;
        std::vector<std::string> spans;
    } cases[] = {
        {"plain", {"plain"}},
        {"a <b>bold</b> c", {"a ", "bold:b", " c"}},
        {"<i>x</i>", {"x:i"}},
        {"Rally Call\n<size=22>no more today</size>", {"Rally Call\n", "no more today:s22"}},
        {"<color=#D8432F>red</color>", {"red:c"}},
        {"<b>a<i>b</i></b>", {"a:b", "b:bi"}},
        {"<b><size=30><color=#112233>x</color></size></b>y", {"x:bs30c", "y"}},
        {"<b>open", {"<b>open"}},
        {"close</b>", {"close</b>"}},
        {"<u>x</u>", {"<u>x</u>"}},
        {"<size=abc>x</size>", {"<size=abc>x</size>"}},
        {"<size=-3>x</size>", {"<size=-3>x</size>"}},
        {"<color=#12>x</color>", {"<color=#12>x</color>"}},
        {"<b>a<i>b</b>c</i>", {"<b>a", "b</b>c:i"}},
        {"a < b > c", {"a < b > c"}},
        {"1 <<b>2</b>", {"1 <", "2:b"}},
        {"<b></b>", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(ParseRichText(c.text)), c.spans) << c.text;
}

TEST(RichText, ColourTagsCarryTheirColour) {
    const auto spans = ParseRichText("<color=#D8432F>x</color><color=#00FF0080>y</color>");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].color, Color::Hex("#D8432F"));
    // The last two of eight digits are the alpha: 0x80 is 128 of 255.
    EXPECT_NEAR(spans[1].color.a, 128 / 255.0f, 1e-6);
}

// Fields not set here keep their defaults, so a test that wants no wrapping, truncation or rich
// text, or wants best fit, must set that itself.
TextLayoutRequest Request(std::string text, float width, float height, int size = 30) {
    TextLayoutRequest request;
    request.text = std::move(text);
    request.fontSize = size;
    request.width = width;
    request.height = height;
    return request;
}

// Line tops, and the width of each line.
std::map<float, float> LineWidths(const TextLayout& layout) {
    std::map<float, float> lines;
    for (const TextRun& run : layout.runs) lines[run.y] += run.width;
    return lines;
}

TEST(TextLayout, WrapsAtSpacesWithinTheWidth) {
    const std::string text = "one two three four five six seven eight";
    const TextLayout wide = LayOutText(Request(text, 5000, 500));
    EXPECT_EQ(wide.lineCount, 1);
    for (float width : {400.0f, 200.0f, 120.0f}) {
        // The height of 5000 leaves room for every line, so truncation cannot lower the count.
        const TextLayout wrapped = LayOutText(Request(text, width, 5000));
        EXPECT_GT(wrapped.lineCount, 1) << width;
        for (const auto& [top, lineWidth] : LineWidths(wrapped)) EXPECT_LE(lineWidth, width + 0.5f) << width;
        EXPECT_GT(wrapped.height, wide.height);
    }
    std::string joined;
    for (const TextRun& run : LayOutText(Request(text, 200, 5000)).runs) joined += run.text + "|";
    EXPECT_EQ(joined.find("  "), std::string::npos);  // no line starts or ends with the breaking space
}

TEST(TextLayout, AWordLongerThanTheLineIsCut) {
    const TextLayout layout = LayOutText(Request("Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 100, 5000));
    EXPECT_GT(layout.lineCount, 3);
    std::string all;
    for (const auto& [top, width] : LineWidths(layout)) EXPECT_LE(width, 100.5f);
    for (const TextRun& run : layout.runs) all += run.text;
    // The pieces joined must give the word back: the cut neither loses a letter nor adds a hyphen.
    EXPECT_EQ(all, "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
}

TEST(TextLayout, OverflowKeepsOneLineAndNewlinesStillBreak) {
    TextLayoutRequest request = Request("a long line that would wrap\nsecond", 50, 5000);
    // Without wrapping the width of 50 no longer limits a line, so the newline is the only break
    // left.
    request.wrap = false;
    const TextLayout layout = LayOutText(request);
    EXPECT_EQ(layout.lineCount, 2);
    EXPECT_GT(layout.width, 50);
}

TEST(TextLayout, TruncationDropsLinesThatDoNotFit) {
    TextLayoutRequest request = Request("1\n2\n3\n4\n5", 200, 80);
    const TextLayout cut = LayOutText(request);
    // Stops here on an empty layout, because front() below needs at least one run.
    ASSERT_FALSE(cut.runs.empty());
    EXPECT_LT(cut.runs.size(), 5u);
    EXPECT_EQ(cut.runs.front().text, "1");
    // A line that does not fit goes as a whole: the bottom of each run kept lies within the height
    // of 80, give or take rounding.
    for (const TextRun& run : cut.runs) EXPECT_LE(run.y + run.height, 80.5f);
    request.truncate = false;
    EXPECT_EQ(LayOutText(request).runs.size(), 5u);
}

TEST(TextLayout, BestFitPicksTheLargestSizeThatFits) {
    const std::string text = "Tap one of your sectors to command it.";
    TextLayoutRequest request = Request(text, 300, 80);
    request.bestFit = true;
    request.minSize = 14;
    request.maxSize = 60;
    const TextLayout fitted = LayOutText(request);
    // Strictly between the limits, so the box and not minSize or maxSize decided the size. That
    // one size more does not fit then proves it is the largest.
    ASSERT_GT(fitted.fontSize, 14);
    ASSERT_LT(fitted.fontSize, 60);
    EXPECT_TRUE(fitted.fits);
    TextLayoutRequest fixed = Request(text, 300, 80, fitted.fontSize + 1);
    EXPECT_FALSE(LayOutText(fixed).fits);

    request.width = request.height = 5000;
    EXPECT_EQ(LayOutText(request).fontSize, 60);
    request.width = request.height = 5;
    EXPECT_EQ(LayOutText(request).fontSize, 14);  // nothing fits: the minimum
}

TEST(TextLayout, AlignmentPlacesTheBlock) {
    TextLayoutRequest request = Request("Hi", 400, 200);
    // 1 centres the block and 2 puts it against the far edge. Run y is measured from the top, so
    // in a box 200 high bottom-aligned text has a large y.
    request.alignX = 1;
    request.alignY = 1;
    TextRun run = LayOutText(request).runs.at(0);
    EXPECT_NEAR(run.x + run.width / 2, 200, 1);
    EXPECT_NEAR(run.y + run.height / 2, 100, 4);
    request.alignX = request.alignY = 2;
    run = LayOutText(request).runs.at(0);
    EXPECT_NEAR(run.x + run.width, 400, 1);
    EXPECT_GT(run.y, 150);
}

TEST(TextLayout, ScaledCanvasesRenderAtThePhysicalSize) {
    TextLayoutRequest request = Request("Crisp", 1000, 200, 40);
    // Glyphs are drawn at font size times scale, 40 * 0.5 = 20 pixels, while widths stay in canvas
    // units.
    request.pixelsPerUnit = 0.5f;
    const TextLayout half = LayOutText(request);
    EXPECT_EQ(half.runs.at(0).pixelSize, 20);
    request.pixelsPerUnit = 1;
    const TextLayout full = LayOutText(request);
    EXPECT_EQ(full.runs.at(0).pixelSize, 40);
    // In reference units the text is about as wide at either scale.
    EXPECT_NEAR(half.width, full.width, full.width * 0.08f);
}

TEST(TextLayout, RichTextOffShowsTagsAndBadUtf8IsReplaced) {
    TextLayoutRequest request = Request("<b>x</b>", 1000, 100);
    request.richText = false;
    EXPECT_EQ(LayOutText(request).runs.at(0).text, "<b>x</b>");
    // The literal is split because b is a hex digit: written together, "\xFFb" would be read as
    // one escape. The expected bytes EF BF BD are U+FFFD, the replacement character, in UTF-8.
    request.text =
        "a\xFF"
        "b";
    EXPECT_EQ(LayOutText(request).runs.at(0).text,
              "a\xEF\xBF\xBD"
              "b");
}

TEST(TextLayout, RichRunsTakeTheirStyles) {
    const TextLayout layout = LayOutText(Request("n <b>b</b> <i>i</i> <size=60>s</size>", 2000, 200));
    std::map<std::string, TextRun> runs;
    // Keyed by text, so runs with equal text, such as spaces between the tags, overwrite each
    // other. Only b, i and s are looked up, and each occurs once.
    for (const TextRun& run : layout.runs) runs[run.text] = run;
    EXPECT_EQ(runs.at("b").style, FontStyle::Bold);
    EXPECT_EQ(runs.at("i").style, FontStyle::Italic);
    EXPECT_EQ(runs.at("s").pixelSize, 60);
    // Runs of one line share a baseline: the big one starts higher.
    EXPECT_LT(runs.at("s").y, runs.at("b").y);
}

TEST(FontsDeathTest, AMissingFontStopsTheGameNamingThePackage) {
    // The threadsafe style runs the test binary anew for the child. The block below runs in that
    // child only, so the changed font folder does not reach the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("BRAKMOOR_FONT_DIR", "/nonexistent", 1);
            Fonts::Instance().Get(FontStyle::Italic, 977);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "DejaVuSansCondensed-Oblique.ttf.*fonts-dejavu-extra");
}

}  // namespace
}  // namespace engine::ui::testing
