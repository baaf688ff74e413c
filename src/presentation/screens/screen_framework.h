#pragma once
#include <functional>
#include <string>

#include "engine/ui/effects.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"
#include "presentation/palette.h"

namespace presentation {

// A screen is its fade group: the group on the screen's root node. It counts as shown exactly while
// the group blocks pointer rays (not by its alpha, which lags behind during fades).
using Screen = engine::ui::CanvasGroup*;

// The operations every full-screen page uses: a dimmed, touch-blocking layer over the battle, the
// standard dialog panel, a scrolling list, and showing and hiding with short fades on real time (so
// screens animate while a battle is paused).
class ScreenFramework {
  public:
    static constexpr float ShowFade = 0.2f;
    static constexpr float HideFade = 0.15f;
    static constexpr float PanelPopFrom = 0.85f;
    static constexpr float PanelPopTime = 0.3f;
    static constexpr float HeaderHeight = 130;
    static constexpr float ListSpacing = 14;

    // Screens are made in `overlays` (UiRoot::BuildOverlays).
    explicit ScreenFramework(engine::ui::Node* overlays);

    // Called at the start of every Hide with the screen being hidden (the menus refresh the title
    // when the Shop, Settings, Ranks or Market screen closes, and leave a lobby room).
    std::function<void(Screen)> OnHide;

    // A plain rectangle in the dim colour over the whole safe area, catching every touch, with a fade group
    // (and a ScreenFit, for landscape windows).
    Screen MakeScreen(const std::string& name, Color dim) const;

    struct ModalParts {
        engine::ui::Node* Panel = nullptr;
        engine::ui::Text* Title = nullptr;
    };
    // The standard dialog: a panel `height` high with a coloured header and title, and an "X" that hides
    // the screen when closable. Content goes inside the panel, below the header.
    ModalParts Modal(Screen screen, const std::string& title, Color accent, float height, bool closable);

    // A vertically scrolling list inside `panel` with insets l, b, r, t; rows go into the returned content
    // (top to bottom, spacing 14, full width, their own heights) and are destroyed to clear it. A fade at
    // its lower edge and a scroll bar show when it holds more than fits.
    static engine::ui::Node* ScrollList(engine::ui::Node* panel, float l, float b, float r, float t);

    // Active, in front of its siblings, blocking rays; fades in and pops its last child.
    void Show(Screen screen);
    // Stops blocking rays at once, fades out, then deactivates unless shown again meanwhile.
    void Hide(Screen screen);
    static void ShowInstant(Screen screen);
    static void HideInstant(Screen screen);
    static bool IsShown(const engine::ui::CanvasGroup* screen);

    engine::ui::Node* Overlays() const { return overlays; }

    // Names the screen's panel, `height` high, which a landscape window draws larger (ScreenFit). Modal
    // does it for its dialogs.
    static void FitPanel(Screen screen, engine::ui::Node* panel, float height);
    // A named panel whose list scrolls may get shorter in a landscape window instead of staying small,
    // down to `fixed` (what is above and below the list) plus MinListHeight. ScrollList does it.
    static void AllowShorter(engine::ui::Node* panel, float fixed);
    static constexpr float MinListHeight = 400;

  private:
    engine::ui::Node* overlays;
};

}  // namespace presentation
