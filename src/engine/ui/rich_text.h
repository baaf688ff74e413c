#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/geometry.h"

namespace engine::ui {

// One stretch of rich text with one style.
struct TextSpan {
    std::string text;
    bool bold = false;
    bool italic = false;
    int size = 0;  // 0: the text's own size
    bool hasColor = false;
    Color color;
};

// Splits rich text into spans. Tags must nest properly; a tag that is unknown, malformed or never
// closed (or closed without being opened) stays in the text as typed.
std::vector<TextSpan> ParseRichText(std::string_view text);

}  // namespace engine::ui
