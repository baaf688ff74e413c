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
constexpr engine::Vec2 IconCentre{70, 0};
constexpr float DiscSize = 120, IconSize = 84;
// Dark enough under the pale pictures (the sword's blade, a white flag), light enough under the gold ones.
constexpr float DiscShade = 0.8f;
}  // namespace

UIKit::ButtonRef ListRow(engine::ui::Node* list, const std::string& title, const std::string& desc,
                         presentation::Color accent, engine::ui::SpritePtr icon, const std::string& btnLabel,
                         presentation::Color btnColor, std::function<void()> onClick) {
    auto* row = UIKit::Image("Row", list, Art::Rounded(), Palette::Lighten(accent, 0.82f), false);
    engine::ui::Node* node = row->GetNode();
    node->SizeDelta = {0, RowHeight};
    node->AddComponent<engine::ui::LayoutElement>()->PreferredHeight = RowHeight;

    // Every picture sits on the same disc in the row's colour, so icons of any shape and brightness read
    // as one size in one place.
    auto* disc = UIKit::Image("IconDisc", node, Art::Circle(), Palette::Darken(accent, DiscShade), false);
    UIKit::Place(disc->GetNode(), {0, 0.5f}, IconCentre, {DiscSize, DiscSize});
    auto* iconImage = UIKit::Image("Icon", node, std::move(icon), {1, 1, 1, 1}, false);
    iconImage->PreserveAspect = true;
    UIKit::Place(iconImage->GetNode(), {0, 0.5f}, IconCentre, {IconSize, IconSize});

    auto* titleText =
        UIKit::Text(ListRowTitle, node, title, 36, Palette::Ink, TextAnchor::UpperLeft, true, false);
    titleText->ResizeTextForBestFit = true;
    titleText->ResizeTextMinSize = 24;
    titleText->ResizeTextMaxSize = 36;
    titleText->VerticalOverflow = engine::ui::VerticalWrapMode::Truncate;
    UIKit::Stretch(titleText->GetNode(), 140, 70, 280, 22);

    auto* descText = UIKit::Text(ListRowDescription, node, desc, 26, Palette::InkSoft, TextAnchor::UpperLeft,
                                 false, false);
    UIKit::Stretch(descText->GetNode(), 140, 10, 280, 92);

    UIKit::ButtonRef button = UIKit::Button(btnLabel, node, btnColor, std::move(onClick), 32);
    UIKit::Place(button.Background->GetNode(), {1, 0.5f}, {-140, 4}, {240, 110});
    return button;
}

}  // namespace menus
