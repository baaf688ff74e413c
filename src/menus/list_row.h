#pragma once
#include <functional>
#include <string>

#include "engine/ui/node.h"
#include "engine/ui/sprite.h"
#include "presentation/palette.h"
#include "presentation/ui_kit.h"

namespace menus {

// The names of a row's title and description texts, by which screens and scripts find them.
inline constexpr const char* ListRowTitle = "T";
inline constexpr const char* ListRowDescription = "D";

// One entry of a scrolling list, 170 high: icon, title, description and one button on the right.
// The Shop, the Market's take-back rows and the Friends list all use it. Without onClick the button
// never reacts to taps.
presentation::UIKit::ButtonRef ListRow(engine::ui::Node* list, const std::string& title,
                                       const std::string& desc, presentation::Color accent,
                                       engine::ui::SpritePtr icon, const std::string& btnLabel,
                                       presentation::Color btnColor, std::function<void()> onClick);

}  // namespace menus
