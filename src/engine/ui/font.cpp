/*
 * Turns a style and pixel size into an open SDL2_ttf font and answers size, line and glyph
 * questions from it. The queries go through Get, which looks in the map first and only on a miss
 * starts SDL2_ttf, builds the path and opens the file. A failure there ends the process, so
 * callers need no null check. The map has no lock, so calls from several threads must not overlap.
 */
#include "engine/ui/font.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/log.h"
#include "engine/utf8.h"

namespace engine::ui {

namespace {

struct Face {
    const char* file;
    const char* package;
};

// Where Debian puts the DejaVu fonts; $BRAKMOOR_FONT_DIR points elsewhere (other systems, tests).
std::string FontFolder() {
    const char* custom = std::getenv("BRAKMOOR_FONT_DIR");
    // A variable that is set but empty counts as unset.
    return custom && *custom ? std::string(custom) + "/" : "/usr/share/fonts/truetype/dejavu/";
}

Face FaceOf(FontStyle style) {
    switch (style) {
        case FontStyle::Bold:
            return {"DejaVuSansCondensed-Bold.ttf", "fonts-dejavu-extra"};
        case FontStyle::Italic:
            return {"DejaVuSansCondensed-Oblique.ttf", "fonts-dejavu-extra"};
        case FontStyle::BoldAndItalic:
            return {"DejaVuSansCondensed-BoldOblique.ttf", "fonts-dejavu-extra"};
        case FontStyle::Normal:
            break;
    }
    return {"DejaVuSansCondensed.ttf", "fonts-dejavu-extra"};
}

// The game cannot show a single word without its font: stop with the one line that fixes it.
[[noreturn]] void MissingFont(const std::string& path, const char* package, const char* reason) {
    Log::Warn("The font file " + path + " cannot be opened (" + reason + "). Install the Debian package " +
              package + ": sudo apt-get install " + package);
    std::exit(EXIT_FAILURE);
}

}  // namespace

Fonts& Fonts::Instance() {
    // Never destroyed: the fonts stay open (and reachable) until the process ends.
    static Fonts* fonts = new Fonts();
    return *fonts;
}

TTF_Font* Fonts::Get(FontStyle style, int pixelSize) {
    // Clamped before the key is built, so sizes 0 and -5 share the entry for 1.
    pixelSize = std::max(1, pixelSize);
    const auto key = std::make_pair(static_cast<int>(style), pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) MissingFont("(SDL2_ttf)", "libsdl2-ttf-2.0-0", TTF_GetError());
    const Face face = FaceOf(style);
    const std::string path = FontFolder() + face.file;
    if (!std::filesystem::exists(path)) MissingFont(path, face.package, "no such file");
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) MissingFont(path, face.package, TTF_GetError());
    // Stored only after a successful open, so a cached entry is never null.
    fonts_[key] = font;
    return font;
}

std::pair<int, int> Fonts::Measure(FontStyle style, int pixelSize, std::string_view text) {
    int w = 0, h = 0;
    // A string_view need not end in a zero byte, which TTF_SizeUTF8 relies on.
    const std::string copy(text);
    TTF_SizeUTF8(Get(style, pixelSize), copy.c_str(), &w, &h);
    return {w, h};
}

bool Fonts::CanShow(std::string_view text) {
    // Glyph coverage does not depend on size, so one fixed size serves; these two fonts stay in
    // the map too.
    for (char32_t c : DecodeUtf8(text))
        for (FontStyle style : {FontStyle::Normal, FontStyle::Bold})
            if (!TTF_GlyphIsProvided32(Get(style, 32), c)) return false;
    return true;
}

int Fonts::LineSkip(FontStyle style, int pixelSize) {
    return TTF_FontLineSkip(Get(style, pixelSize));
}

int Fonts::Ascent(FontStyle style, int pixelSize) {
    return TTF_FontAscent(Get(style, pixelSize));
}

}  // namespace engine::ui
