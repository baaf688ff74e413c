#include "presentation/battle/screen_fit.h"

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
        if (scale != 1) Restore();
        return;
    }
    const Vec2 room = window->GetRect().Size() * (1 / k);  // the window in page units
    const float free = room.y - 2 * Margin;
    // A screen laid out over the whole page (the title) keeps the page's size; a dialog grows back.
    const float g = Panel ? std::min(1 / k, free / (MinPanelHeight > 0 ? MinPanelHeight : PanelHeight)) : 1;
    if (Panel && MinPanelHeight > 0) Panel->SizeDelta.y = std::clamp(free / g, MinPanelHeight, PanelHeight);
    UIKit::Place(root, {0.5f, 0.5f}, {0, 0}, room * (1 / g));
    root->LocalScale = {g, g};
    scale = g;
}

void ScreenFit::Restore() {
    Node* root = GetNode();
    UIKit::Stretch(root, 0, 0, 0, 0);
    root->LocalScale = {1, 1};
    if (Panel) Panel->SizeDelta.y = PanelHeight;
    scale = 1;
}

}  // namespace presentation
