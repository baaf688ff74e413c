/*
 * Builds one list entry from a tinted background, an icon, two texts and a button, and hands the
 * button back to the caller.
 */
#include "menus/list_row.h"

#include "engine/ui/layout.h"
#include "presentation/art.h"

namespace menus {

using engine::ui::TextAnchor;
using presentation::Art;
using presentation::Palette;
using presentation::UIKit;

namespace {
constexpr float RowHeight = 170;
}

UIKit::ButtonRef ListRow(engine::ui::Node* list, const std::string& title, const std::string& desc,
                         presentation::Color accent, engine::ui::SpritePtr icon, const std::string& btnLabel,
                         presentation::Color btnColor, std::function<void()> onClick) {
    auto* row = UIKit::Image("Row", list, Art::Rounded(), Palette::Lighten(accent, 0.82f), false);
    engine::ui::Node* node = row->GetNode();
    node->SizeDelta = {0, RowHeight};
    // Tells the list's layout the same height as SizeDelta above.
    node->AddComponent<engine::ui::LayoutElement>()->PreferredHeight = RowHeight;

    auto* iconImage = UIKit::Image("Icon", node, std::move(icon), {1, 1, 1, 1}, false);
    iconImage->PreserveAspect = true;
    UIKit::Place(iconImage->GetNode(), {0, 0.5f}, {70, 0}, {90, 90});

    auto* titleText =
        UIKit::Text(ListRowTitle, node, title, 36, Palette::Ink, TextAnchor::UpperLeft, true, false);
    // A long title shrinks from 36 down to 24 and is then cut off, so it can't spill over the
    // description.
    titleText->ResizeTextForBestFit = true;
    titleText->ResizeTextMinSize = 24;
    titleText->ResizeTextMaxSize = 36;
    titleText->VerticalOverflow = engine::ui::VerticalWrapMode::Truncate;
    // Both texts start at 140, right of the icon, and end 280 before the right edge, which clears
    // the button: its centre is 140 in and half its width is 120, so it reaches 260.
    UIKit::Stretch(titleText->GetNode(), 140, 70, 280, 22);

    auto* descText = UIKit::Text(ListRowDescription, node, desc, 26, Palette::InkSoft, TextAnchor::UpperLeft,
                                 false, false);
    UIKit::Stretch(descText->GetNode(), 140, 10, 280, 92);

    UIKit::ButtonRef button = UIKit::Button(btnLabel, node, btnColor, std::move(onClick), 32);
    UIKit::Place(button.Background->GetNode(), {1, 0.5f}, {-140, 4}, {240, 110});
    return button;
}

}  // namespace menus
