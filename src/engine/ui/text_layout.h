#pragma once
#include <string>
#include <vector>

#include "engine/ui/geometry.h"
#include "engine/ui/rich_text.h"

namespace engine::ui {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// A run of glyphs ready to render: one font, one colour, on one line. Positions in reference units
// relative to the upper-left corner of the text's rectangle (x right, y DOWN to the run's top).
struct TextRun {
    std::string text;
    FontStyle style = FontStyle::Normal;
    int pixelSize = 0;   // font size in screen pixels
    float x = 0, y = 0;  // top-left in reference units
    float width = 0, height = 0;
    bool hasColor = false;
    Color color;
};

struct TextLayout {
    std::vector<TextRun> runs;
    int fontSize = 0;  // the size used (best fit)
    int lineCount = 0;
    float width = 0;   // widest line
    float height = 0;  // all lines (also those cut off)
    bool fits = true;
};

struct TextLayoutRequest {
    std::string text;
    int fontSize = 14;
    FontStyle style = FontStyle::Normal;
    bool richText = true;
    bool wrap = true;
    bool truncate = true;
    bool bestFit = false;
    int minSize = 10, maxSize = 40;
    float lineSpacing = 1;
    float width = 0, height = 0;  // the rectangle, reference units
    int alignX = 0, alignY = 0;   // 0 start (left / top), 1 centre, 2 end (right / bottom)
    float pixelsPerUnit = 1;      // the canvas scale factor
    friend bool operator==(const TextLayoutRequest&, const TextLayoutRequest&) = default;
};

// Lays text out with the real font metrics (SDL2_ttf; no renderer needed).
TextLayout LayOutText(const TextLayoutRequest& request);

}  // namespace engine::ui
