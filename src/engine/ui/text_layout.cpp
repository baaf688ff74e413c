/*
 * Turns a text request into positioned runs. The text is repaired and parsed into styled spans; a
 * Layouter then cuts the spans into measured pieces in its constructor, gathers them into lines
 * and places the lines in the box. Each Layouter serves one font size and one Run, so best fit
 * builds a new one for every size it tries and steers by the resulting fits flag. Measuring and
 * wrapping work in screen pixels, and Place converts to reference units as it writes the result.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/text.h"
#include "engine/ui/font.h"
#include "engine/utf8.h"

namespace engine::ui {

namespace {

// Tags can add bold or italic to the base style but cannot take it away: an italic base with a
// bold span gives BoldAndItalic.
FontStyle Combine(FontStyle base, bool bold, bool italic) {
    bold = bold || base == FontStyle::Bold || base == FontStyle::BoldAndItalic;
    italic = italic || base == FontStyle::Italic || base == FontStyle::BoldAndItalic;
    if (bold && italic) return FontStyle::BoldAndItalic;
    if (bold) return FontStyle::Bold;
    return italic ? FontStyle::Italic : FontStyle::Normal;
}

// A piece of one span without line breaks: a word, a stretch of spaces, or a forced break.
struct Piece {
    std::string text;
    int span = 0;
    bool space = false;
    bool newline = false;
    int width = 0;  // pixels
};

// The resolved look of one span; styles_ holds one per span, at the same index as Piece::span.
struct Styled {
    FontStyle style;
    int pixelSize;
    bool hasColor;
    Color color;
};

struct LineBuilder {
    std::vector<Piece> pieces;
    int width = 0;
};

class Layouter {
  public:
    Layouter(const TextLayoutRequest& request, const std::vector<TextSpan>& spans, int fontSize)
        : request_(request), fonts_(Fonts::Instance()), fontSize_(fontSize) {
        const float ppu = request.pixelsPerUnit;
        // A span with its own size ignores fontSize, so best fit does not scale it. Sizes round to
        // whole pixels, at least 1: size 14 at scale 1.5 becomes 21.
        for (const TextSpan& span : spans)
            styles_.push_back(
                {Combine(request.style, span.bold, span.italic),
                 std::max(1, static_cast<int>(std::lround((span.size ? span.size : fontSize) * ppu))),
                 span.hasColor, span.color});
        baseStyle_ = {request.style, std::max(1, static_cast<int>(std::lround(fontSize * ppu))), false, {}};
        // Splitting measures each piece through styles_, so the styles must all be in place first.
        for (size_t i = 0; i < spans.size(); ++i) Split(spans[i].text, static_cast<int>(i));
    }

    TextLayout Run() {
        BreakLines();
        return Place();
    }

  private:
    int Measure(int span, std::string_view text) {
        const Styled& s = styles_[static_cast<size_t>(span)];
        return fonts_.Measure(s.style, s.pixelSize, text).first;
    }

    // Cuts a span into alternating words and stretches of spaces: "a  b" gives "a", two spaces and
    // "b". Only the plain space separates words; a tab counts as part of one.
    void Split(const std::string& text, int span) {
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '\n') {
                pieces_.push_back({"", span, false, true});
                ++i;
                continue;
            }
            const bool space = text[i] == ' ';
            size_t j = i;
            while (j < text.size() && text[j] != '\n' && (text[j] == ' ') == space) ++j;
            Piece piece{text.substr(i, j - i), span, space};
            piece.width = Measure(span, piece.text);
            pieces_.push_back(std::move(piece));
            i = j;
        }
    }

    void NewLine() {
        lines_.push_back(std::move(current_));
        // The move leaves the old width behind, so the line must be reset explicitly.
        current_ = {};
    }

    // A word wider than the whole line is cut between characters.
    void AppendLongWord(const Piece& word, int limit) {
        size_t start = 0;
        while (start < word.text.size()) {
            size_t end = start, best = start;
            while (end < word.text.size()) {
                end += Utf8SequenceLength(static_cast<unsigned char>(word.text[end]));
                // The piece grows by whole characters until the next one would pass the limit.
                // Requiring best > start takes at least one character even if it is too wide, so
                // the loop always advances.
                if (current_.width +
                            Measure(word.span, std::string_view(word.text).substr(start, end - start)) >
                        limit &&
                    best > start)
                    break;
                best = std::min(end, word.text.size());
            }
            Piece part{word.text.substr(start, best - start), word.span};
            part.width = Measure(word.span, part.text);
            current_.width += part.width;
            current_.pieces.push_back(std::move(part));
            start = best;
            // The last part stays on the open line, so following text can continue after it.
            if (start < word.text.size()) NewLine();
        }
    }

    void BreakLines() {
        const bool wrap = request_.wrap;
        // The box width is rounded to the nearest pixel: 101 units at scale 1.5 are 151.5, so the
        // limit is 152.
        const int limit = static_cast<int>(std::floor(request_.width * request_.pixelsPerUnit + 0.5f));
        for (size_t i = 0; i < pieces_.size(); ++i) {
            const Piece& piece = pieces_[i];
            if (piece.newline) {
                NewLine();
                continue;
            }
            if (!wrap) {
                current_.width += piece.width;
                current_.pieces.push_back(piece);
                continue;
            }
            // Spaces wait until the next word is known to stay on this line; if wrapping moves
            // that word down, they are dropped.
            if (piece.space) {
                pendingSpace_.push_back(piece);
                continue;
            }
            // A word runs on through the following non-space pieces (a word in two styles).
            int wordWidth = piece.width;
            for (size_t k = i + 1; k < pieces_.size() && !pieces_[k].space && !pieces_[k].newline; ++k)
                wordWidth += pieces_[k].width;
            int spaceWidth = 0;
            for (const Piece& s : pendingSpace_) spaceWidth += s.width;
            // A break is allowed only where a word begins, so a word whose second half is bold is
            // not parted at the style change. Its full width was summed above for this test.
            const bool startsWord = i == 0 || pieces_[i - 1].space || pieces_[i - 1].newline;
            if (startsWord && !current_.pieces.empty() && current_.width + spaceWidth + wordWidth > limit) {
                NewLine();
                spaceWidth = 0;
                pendingSpace_.clear();
            }
            for (Piece& s : pendingSpace_) {
                current_.width += s.width;
                current_.pieces.push_back(std::move(s));
            }
            pendingSpace_.clear();
            // With a limit of zero or less, words are kept whole instead of being cut into single
            // characters.
            if (current_.width + piece.width > limit && limit > 0) {
                AppendLongWord(piece, limit);
            } else {
                current_.width += piece.width;
                current_.pieces.push_back(piece);
            }
        }
        // The open line is closed even when it is empty, so empty text still has one line and
        // "a\n" has two.
        NewLine();
    }

    TextLayout Place() {
        const float ppu = request_.pixelsPerUnit;
        TextLayout layout;
        layout.fontSize = fontSize_;
        layout.lineCount = static_cast<int>(lines_.size());
        struct LineRuns {
            std::vector<TextRun> runs;
            int width = 0, height = 0, ascent = 0;
        };
        std::vector<LineRuns> placed;
        for (LineBuilder& line : lines_) {
            LineRuns out;
            // Trailing spaces do not count for alignment.
            while (!line.pieces.empty() && line.pieces.back().space) line.pieces.pop_back();
            for (const Piece& piece : line.pieces) {
                const Styled& s = styles_[static_cast<size_t>(piece.span)];
                // Neighbouring pieces that look the same join into one run, which is then measured
                // as a whole. Colours are compared only where one is set.
                if (!out.runs.empty() && out.runs.back().style == s.style &&
                    out.runs.back().pixelSize == s.pixelSize && out.runs.back().hasColor == s.hasColor &&
                    (!s.hasColor || out.runs.back().color == s.color)) {
                    out.runs.back().text += piece.text;
                    continue;
                }
                TextRun run;
                run.text = piece.text;
                run.style = s.style;
                run.pixelSize = s.pixelSize;
                run.hasColor = s.hasColor;
                run.color = s.color;
                out.runs.push_back(std::move(run));
            }
            // A line without runs, such as a blank line, takes its height from the base style.
            // Other lines start from their first run and grow to the tallest.
            const Styled lineStyle =
                out.runs.empty() ? baseStyle_ : Styled{out.runs[0].style, out.runs[0].pixelSize, false, {}};
            out.height = fonts_.LineSkip(lineStyle.style, lineStyle.pixelSize);
            out.ascent = fonts_.Ascent(lineStyle.style, lineStyle.pixelSize);
            for (TextRun& run : out.runs) {
                const auto [w, h] = fonts_.Measure(run.style, run.pixelSize, run.text);
                run.width = static_cast<float>(w);
                run.height = static_cast<float>(h);
                out.width += w;
                out.height = std::max(out.height, fonts_.LineSkip(run.style, run.pixelSize));
                out.ascent = std::max(out.ascent, fonts_.Ascent(run.style, run.pixelSize));
            }
            placed.push_back(std::move(out));
        }
        const float spacing = request_.lineSpacing;
        // Spacing stretches every line but the last: two 20-pixel lines at spacing 1.5 total 30 +
        // 20 = 50.
        float total = 0;
        for (size_t i = 0; i < placed.size(); ++i)
            total += placed[i].height * (i + 1 < placed.size() ? spacing : 1);
        const float boxHeight = request_.height * ppu;
        const float boxWidth = request_.width * ppu;
        // Lines that do not fit in a truncating box are dropped whole.
        size_t shown = placed.size();
        float shownHeight = total;
        if (request_.truncate) {
            float y = 0;
            shown = 0;
            for (; shown < placed.size(); ++shown) {
                if (y + placed[shown].height > boxHeight + 0.5f) break;
                y += placed[shown].height * spacing;
            }
            // The loop added spacing after the last shown line too, so it is taken off again.
            // Three 20-pixel lines at spacing 1.5 in a 55-pixel box show two: y reaches 60, and 60
            // - 20 * 0.5 = 50.
            shownHeight = shown ? y - placed[shown - 1].height * (spacing - 1) : 0;
        }
        float widest = 0;
        for (const LineRuns& line : placed) widest = std::max(widest, static_cast<float>(line.width));
        // The factor is 0, a half or 1 of the free space. When the text is taller than the box
        // this is negative: 50 pixels centred in 40 start at -5.
        const float top = (boxHeight - shownHeight) * 0.5f * static_cast<float>(request_.alignY);
        float y = top;
        for (size_t i = 0; i < shown; ++i) {
            LineRuns& line = placed[i];
            float x =
                (boxWidth - static_cast<float>(line.width)) * 0.5f * static_cast<float>(request_.alignX);
            for (TextRun& run : line.runs) {
                const int ascent = fonts_.Ascent(run.style, run.pixelSize);
                TextRun out = run;
                out.x = x / ppu;
                // Runs of different sizes share a baseline: in a line with ascent 30, a run with
                // ascent 18 starts 12 pixels lower.
                out.y = (y + static_cast<float>(line.ascent - ascent)) / ppu;
                out.width = run.width / ppu;
                out.height = run.height / ppu;
                x += run.width;
                if (!out.text.empty()) layout.runs.push_back(std::move(out));
            }
            y += static_cast<float>(line.height) * spacing;
        }
        layout.width = widest / ppu;
        layout.height = total / ppu;
        // The test uses all lines, including those truncation dropped, so best fit rejects a size
        // that would lose text. The half pixel absorbs rounding, as in the wrap limit.
        layout.fits = total <= boxHeight + 0.5f && widest <= boxWidth + 0.5f;
        return layout;
    }

    const TextLayoutRequest& request_;
    Fonts& fonts_;
    int fontSize_;
    std::vector<Styled> styles_;
    Styled baseStyle_{};
    std::vector<Piece> pieces_;
    std::vector<Piece> pendingSpace_;
    std::vector<LineBuilder> lines_;
    LineBuilder current_;
};

}  // namespace

TextLayout LayOutText(const TextLayoutRequest& request) {
    const std::string clean = SanitizeUtf8(request.text);
    std::vector<TextSpan> spans;
    if (request.richText)
        spans = ParseRichText(clean);
    else if (!clean.empty()) {
        TextSpan plain;
        plain.text = clean;
        spans.push_back(std::move(plain));
    }
    if (!request.bestFit) return Layouter(request, spans, request.fontSize).Run();
    // The largest size that fits; the smallest when none does.
    int low = std::max(1, request.minSize), high = std::max(low, request.maxSize);
    TextLayout best = Layouter(request, spans, low).Run();
    while (low < high) {
        // Halves the range, taking it that sizes below a fitting one fit too. Rounding up is
        // needed to finish: for 10 and 11 it tries 11, whereas rounding down would try 10 again
        // and again.
        const int mid = (low + high + 1) / 2;
        TextLayout attempt = Layouter(request, spans, mid).Run();
        if (attempt.fits) {
            best = std::move(attempt);
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return best;
}

}  // namespace engine::ui
