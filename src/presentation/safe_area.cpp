/*
 * Converts the stage's safe area from screen units into anchor fractions on each update, and
 * rewrites the node only when that area differs from the one last applied.
 */
#include "presentation/safe_area.h"

#include "engine/ui/stage.h"

namespace presentation {

void SafeArea::Update(double, double) {
    engine::ui::Node* node = GetNode();
    const engine::ui::Stage* stage = node->GetStage();
    if (!stage) return;
    const engine::ui::Rect area = stage->SafeArea();
    if (area == applied) return;
    const float width = static_cast<float>(stage->ScreenWidth()),
                height = static_cast<float>(stage->ScreenHeight());
    // Tested before the area is recorded, so a screen without a size is tried again on the next
    // update.
    if (width == 0 || height == 0) return;
    applied = area;
    node->AnchorMin = {area.x / width, area.y / height};
    node->AnchorMax = {(area.x + area.width) / width, (area.y + area.height) / height};
    node->SetOffsetMin({0, 0});
    node->SetOffsetMax({0, 0});
}

}  // namespace presentation
