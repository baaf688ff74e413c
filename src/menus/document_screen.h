#pragma once
#include <string>

#include "engine/ui/text.h"
#include "presentation/palette.h"
#include "presentation/screens/screen_framework.h"

namespace menus {

// A fixed rich-text document in a scrolling dialog with a close button: the How-to-play help (and, with
// the account screens, the privacy policy and the terms).
class DocumentScreen {
  public:
    DocumentScreen(presentation::ScreenFramework& screens, const std::string& name, const std::string& title,
                   presentation::Color accent, int textSize, const std::string& document);

    presentation::Screen GetScreen() const { return screen; }
    engine::ui::Text* Text() const { return text; }

  private:
    presentation::Screen screen = nullptr;
    engine::ui::Text* text = nullptr;
};

}  // namespace menus
