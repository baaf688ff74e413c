/*
 * Builds a dialog that shows one long text in a scrolling list. The constructor does all the work,
 * and afterwards the screen and its text are only handed out through the getters.
 */
#include "menus/document_screen.h"

#include "engine/ui/layout.h"
#include "presentation/ui_kit.h"

namespace menus {

using presentation::Palette;
using presentation::UIKit;

DocumentScreen::DocumentScreen(presentation::ScreenFramework& screens, const std::string& name,
                               const std::string& title, presentation::Color accent, int textSize,
                               const std::string& document) {
    screen = screens.MakeScreen(name, {0.2f, 0.45f, 0.65f, 0.55f});
    auto modal = screens.Modal(screen, title, accent, 1650, true);
    engine::ui::Node* list = presentation::ScreenFramework::ScrollList(modal.Panel, 40, 40, 40, 160);
    text = UIKit::Text("Text", list, document, textSize, Palette::Ink, engine::ui::TextAnchor::UpperLeft,
                       false, false);
    // Markup tags in the document are applied as styling instead of appearing as characters, so a
    // literal tag cannot simply be typed into it.
    text->SupportRichText = true;
    // As tall as the wrapped text, so the list scrolls over all of it.
    text->GetNode()->AddComponent<engine::ui::ContentSizeFitter>()->VerticalFit =
        engine::ui::ContentSizeFitter::FitMode::PreferredSize;
}

}  // namespace menus
