/*
 * Builds the screens as layers under overlays and switches them on and off. MakeScreen returns the
 * layer's CanvasGroup, which the show and hide methods take as their handle. Modal puts a panel on
 * such a layer and ScrollList a scrolling column in a panel; both report heights to the layer's
 * ScreenFit, so Modal has to come before ScrollList if the panel is to shrink. BlocksRaycasts
 * doubles as the record of whether a screen is shown.
 */
#include "presentation/screens/screen_framework.h"

#include "presentation/art.h"
#include "presentation/fx.h"
#include "presentation/screens/screen_fit.h"
#include "presentation/screens/scroll_hint.h"
#include "presentation/ui_kit.h"

namespace presentation {

using engine::ui::CanvasGroup;
using engine::ui::Node;

ScreenFramework::ScreenFramework(Node* overlays) : overlays(overlays) {}

// The layer is left active, so a screen that should start out hidden needs HideInstant.
Screen ScreenFramework::MakeScreen(const std::string& name, Color dim) const {
    // A plain rectangle that is a pointer target, so nothing behind the screen can be touched.
    auto* backdrop = UIKit::Image(name, overlays, nullptr, dim, true);
    UIKit::Stretch(backdrop->GetNode(), 0, 0, 0, 0);
    // ScreenFit takes this node's parent, overlays, as the page and the parent of that as the
    // window.
    backdrop->GetNode()->AddComponent<ScreenFit>();
    return backdrop->GetNode()->AddComponent<CanvasGroup>();
}

ScreenFramework::ModalParts ScreenFramework::Modal(Screen screen, const std::string& title, Color accent,
                                                   float height, bool closable) {
    auto* panel = UIKit::Panel("Panel", screen->GetNode(), Palette::Panel);
    UIKit::Place(panel->GetNode(), {0.5f, 0.5f}, {0, 0}, {960, height});
    // The smallest height stays 0 until ScrollList sets it, so a panel without a list keeps its
    // height.
    FitPanel(screen, panel->GetNode(), height);
    auto* header = UIKit::Image("Header", panel->GetNode(), Art::Rounded(), accent, false);
    UIKit::TopStrip(header->GetNode(), HeaderHeight, 0);
    auto* text = UIKit::Text("Title", header->GetNode(), title, 58, {1, 1, 1, 1},
                             engine::ui::TextAnchor::MiddleCenter, true, true);
    UIKit::Stretch(text->GetNode(), 0, 6, 0, 0);
    if (closable) {
        // The click handler holds this, so the framework must outlive the button.
        UIKit::ButtonRef close = UIKit::Button(
            "X", header->GetNode(), Palette::Coral, [this, screen] { Hide(screen); }, 40);
        UIKit::Place(close.Background->GetNode(), {1, 0.5f}, {-70, 4}, {96, 92});
    }
    return {panel->GetNode(), text};
}

Node* ScreenFramework::ScrollList(Node* panel, float l, float b, float r, float t) {
    // A fully transparent image, so that drags anywhere in the list scroll it.
    auto* scroll = UIKit::Image("Scroll", panel, nullptr, {1, 1, 1, 0}, true);
    Node* view = UIKit::Stretch(scroll->GetNode(), l, b, r, t);
    view->AddComponent<engine::ui::RectMask2D>();

    Node* content = UIKit::Rect("Content", view);
    // Pinned to the top edge at full width with the pivot on top, so the column grows downwards as
    // rows are added.
    content->AnchorMin = {0, 1};
    content->AnchorMax = {1, 1};
    content->Pivot = {0.5f, 1};
    content->AnchoredPosition = {0, 0};
    content->SizeDelta = {0, 0};
    auto* fitter = content->AddComponent<engine::ui::ContentSizeFitter>();
    fitter->VerticalFit = engine::ui::ContentSizeFitter::FitMode::PreferredSize;
    auto* rows = content->AddComponent<engine::ui::VerticalLayoutGroup>();
    rows->Spacing = ListSpacing;
    rows->ChildControlWidth = true;
    rows->ChildForceExpandWidth = true;
    // Rows keep their own height, so each must bring one; only their width is set here.
    rows->ChildControlHeight = false;
    rows->ChildForceExpandHeight = false;

    auto* scrolling = view->AddComponent<engine::ui::ScrollRect>();
    scrolling->Content = content;
    scrolling->Viewport = view;
    scrolling->Horizontal = false;
    scrolling->Vertical = true;
    // The scroll bar runs down the middle of the right-hand margin, beside the rows.
    Node* track = UIKit::Rect("ScrollTrack", panel);
    // A child of panel, not of view, so the mask does not cut it and it does not scroll. With r =
    // 60 the bar is centred 30 in from the panel's right edge.
    track->AnchorMin = {1, 0};
    track->AnchorMax = {1, 1};
    track->SetOffsetMin({-r / 2 - ScrollHint::BarWidth / 2, b});
    track->SetOffsetMax({-r / 2 + ScrollHint::BarWidth / 2, -t});
    ScrollHint::Attach(scrolling, track, Palette::Panel);
    AllowShorter(panel, t + b);
    return content;
}

void ScreenFramework::Show(Screen screen) {
    Node* node = screen->GetNode();
    node->SetActive(true);
    // The screen shown last lies on top of the others.
    node->SetAsLastSibling();
    screen->BlocksRaycasts = true;
    screen->Interactable = true;
    FX::FadeIn(screen, ShowFade);
    // Only the last child pops, which is the panel on a screen made by Modal. ScreenFit scales the
    // layer itself, so the two scales do not overwrite each other.
    if (node->ChildCount() > 0) FX::Pop(node->Child(node->ChildCount() - 1), PanelPopFrom, PanelPopTime);
}

void ScreenFramework::Hide(Screen screen) {
    screen->BlocksRaycasts = false;
    screen->Interactable = false;
    // The flags are cleared first, so IsShown is already false inside OnHide.
    if (OnHide) OnHide(screen);
    // The fade ends later, when the screen may be gone; the reference is tested before use.
    engine::ui::ComponentRef<CanvasGroup> group(screen);
    FX::FadeOut(screen, HideFade, [group] {
        // A screen shown again during the fade blocks rays again and stays on.
        if (group && !group->BlocksRaycasts) group->GetNode()->SetActive(false);
    });
}

// Unlike Show, this leaves the order of the layers as it is.
void ScreenFramework::ShowInstant(Screen screen) {
    screen->GetNode()->SetActive(true);
    screen->Alpha = 1;
    screen->BlocksRaycasts = true;
    screen->Interactable = true;
}

// Unlike Hide, this does not call OnHide.
void ScreenFramework::HideInstant(Screen screen) {
    screen->Alpha = 0;
    screen->BlocksRaycasts = false;
    screen->Interactable = false;
    screen->GetNode()->SetActive(false);
}

void ScreenFramework::FitPanel(Screen screen, Node* panel, float height) {
    // Not checked for null: screen must come from MakeScreen, which adds the ScreenFit.
    auto* fit = screen->GetNode()->GetComponent<ScreenFit>();
    fit->Panel = panel;
    fit->PanelHeight = height;
}

void ScreenFramework::AllowShorter(Node* panel, float fixed) {
    auto* fit = panel->Parent() ? panel->Parent()->GetComponent<ScreenFit>() : nullptr;
    // Applies only to the panel that FitPanel registered. List margins of 130 above and 30 below
    // give a smallest height of 160 + MinListHeight.
    if (fit && fit->Panel == panel) fit->MinPanelHeight = fixed + MinListHeight;
}

bool ScreenFramework::IsShown(const CanvasGroup* screen) {
    // A screen that is fading out counts as hidden although its node is still active; so does
    // null.
    return screen && screen->BlocksRaycasts;
}

}  // namespace presentation
