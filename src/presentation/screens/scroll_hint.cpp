/*
 * Attach builds a gradient image over the list's viewport and a bar inside the track, and Update
 * then shows, fades, sizes and moves both from the heights of the last layout. Attach sets the
 * pointers before its own first call of Update, which reads them without checks.
 */
#include "presentation/screens/scroll_hint.h"

#include <algorithm>

#include "presentation/art.h"
#include "presentation/ui_kit.h"

namespace presentation {

using engine::ui::Node;

namespace {
constexpr Color BarColor{0.24f, 0.23f, 0.21f, 0.35f};
}

ScrollHint* ScrollHint::Attach(engine::ui::ScrollRect* scroll, Node* track, engine::Color panel) {
    // A scroll with no Viewport carries the hint on its own node.
    Node* view = scroll->Viewport ? scroll->Viewport : scroll->GetNode();
    auto* hint = view->AddComponent<ScrollHint>();
    hint->scroll = scroll;
    hint->track = track;
    hint->fade =
        UIKit::Image("MoreBelow", view, Art::Gradient(panel.WithAlpha(0), panel.WithAlpha(1), "listfade"),
                     {1, 1, 1, 1}, false);
    UIKit::BottomStrip(hint->fade->GetNode(), FadeHeight, 0);
    hint->bar = UIKit::Image("ScrollBar", track, Art::Rounded(), BarColor, false);
    Node* bar = hint->bar->GetNode();
    bar->AnchorMin = {0.5f, 1};
    bar->AnchorMax = {0.5f, 1};
    bar->Pivot = {0.5f, 1};
    hint->Update(0, 0);
    return hint;
}

void ScrollHint::Update(double, double) {
    // As of the last layout; a list that has never been laid out shows no hint yet.
    const float shown = scroll->GetNode()->GetRect().height;
    const float whole = scroll->Content ? scroll->Content->GetRect().height : 0;
    // Content up to one unit taller than the view still counts as fitting.
    const bool more = shown > 0 && whole > shown + 1;
    fade->GetNode()->SetActive(more);
    bar->GetNode()->SetActive(more);
    if (!more) return;
    const float top = scroll->VerticalNormalizedPosition();  // 1 at the top, 0 at the bottom
    // With 600 of 1000 in view and top at 0.25, 100 units lie below and the fade's alpha is 100 /
    // 120, about 0.83.
    const float hiddenBelow = (whole - shown) * std::clamp(top, 0.0f, 1.0f);
    fade->Color.a = std::clamp(hiddenBelow / FadeHeight, 0.0f, 1.0f);
    const float barHeight = std::max(MinBarHeight, shown * shown / whole);
    Node* node = bar->GetNode();
    node->SizeDelta = {BarWidth, barHeight};
    // The bar hangs from its top edge, so down is negative; the same list gives a bar 360 high,
    // moved to -180.
    node->AnchoredPosition = {0, -(1 - std::clamp(top, 0.0f, 1.0f)) * (shown - barHeight)};
}

}  // namespace presentation
