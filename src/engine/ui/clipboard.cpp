/*
 * Copies text through SDL as a C string, so it ends at the first zero byte; sharing only copies
 * too.
 */
#include "engine/ui/clipboard.h"

#include <SDL.h>

#include "engine/log.h"

namespace engine::ui {

void CopyText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0)
        engine::Log::Warn(std::string("copy failed: ") + SDL_GetError());
}

bool ShareText(const std::string& text, const std::string&) {
    CopyText(text);
    return false;
}

}  // namespace engine::ui
