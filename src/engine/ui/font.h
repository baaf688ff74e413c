#pragma once
#include <SDL_ttf.h>

#include <map>
#include <string_view>
#include <utility>

#include "engine/ui/text_layout.h"

namespace engine::ui {

// The four DejaVu Sans faces (from /usr/share/fonts/truetype/dejavu, or $BRAKMOOR_FONT_DIR), opened on
// first use at each pixel size and kept. A missing font file stops the game with one message that names
// the Debian package to install.
class Fonts {
  public:
    static Fonts& Instance();
    TTF_Font* Get(FontStyle style, int pixelSize);
    // Width and height in pixels of a UTF-8 text.
    std::pair<int, int> Measure(FontStyle style, int pixelSize, std::string_view text);
    int LineSkip(FontStyle style, int pixelSize);
    int Ascent(FontStyle style, int pixelSize);
    // Every character of a UTF-8 text has a glyph in the plain and the bold face (no empty boxes).
    bool CanShow(std::string_view text);

  private:
    // Fonts stay open until the process ends: closing them after SDL2_ttf shut down would crash.
    Fonts() = default;
    std::map<std::pair<int, int>, TTF_Font*> fonts_;
};

}  // namespace engine::ui
