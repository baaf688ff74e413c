#include "presentation/screens/screen_fit.h"

#include <algorithm>

#include "presentation/ui_kit.h"

namespace presentation {

using engine::Vec2;
using engine::ui::Node;

void ScreenFit::Update(double, double) {
    Node* root = GetNode();
    const Node* page = root->Parent();
    const Node* window = page ? page->Parent() : nullptr;
    const float k = page ? page->LocalScale.y : 1;
    if (!window || k <= 0 || k >= 1) {
        if (scale != 1 || wide) Restore();
        return;
    }
    const Vec2 room = window->GetRect().Size() * (1 / k);  // the window in page units
    const float free = room.y - 2 * Margin;
    // A screen laid out over the whole page keeps the page's size; a dialog grows back, and so does a
    // screen whose parts stand side by side.
    const float needed = NeededHeight();
    const float g = needed > 0 ? std::min(1 / k, free / needed) : 1;
    if (Arrange && WideHeight > 0 && !wide) Arrange(wide = true);
    if (Panel && MinPanelHeight > 0) Panel->SizeDelta.y = std::clamp(free / g, MinPanelHeight, PanelHeight);
    UIKit::Place(root, {0.5f, 0.5f}, {0, 0}, room * (1 / g));
    root->LocalScale = {g, g};
    scale = g;
}

float ScreenFit::NeededHeight() const {
    if (Panel) return MinPanelHeight > 0 ? MinPanelHeight : PanelHeight;
    return Arrange ? WideHeight : 0;
}

void ScreenFit::Restore() {
    Node* root = GetNode();
    UIKit::Stretch(root, 0, 0, 0, 0);
    root->LocalScale = {1, 1};
    if (Panel) Panel->SizeDelta.y = PanelHeight;
    if (wide) Arrange(wide = false);
    scale = 1;
}

}  // namespace presentation
