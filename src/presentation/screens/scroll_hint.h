#pragma once
#include "engine/ui/graphic.h"
#include "engine/ui/node.h"
#include "engine/ui/scroll_rect.h"

namespace presentation {

// Tells that a scrolling list holds more than it shows: the list's lower edge fades out while rows lie
// below it, and a thin bar in a track beside the list shows how much of it is in view and where. Both
// are hidden while everything fits. Sits on the list's viewport; the fade draws over the rows.
class ScrollHint : public engine::ui::Behaviour {
  public:
    static constexpr float FadeHeight = 120;
    static constexpr float BarWidth = 10;
    static constexpr float MinBarHeight = 60;

    // Adds the fade to `scroll`'s viewport, in the colour of the panel beneath the list, and the bar to
    // `track` (a rectangle as high as the list, beside it).
    static ScrollHint* Attach(engine::ui::ScrollRect* scroll, engine::ui::Node* track, engine::Color panel);

    void Update(double gameDt, double realDt) override;

    engine::ui::Image* Fade() const { return fade; }
    engine::ui::Image* Bar() const { return bar; }

  private:
    engine::ui::ScrollRect* scroll = nullptr;
    engine::ui::Node* track = nullptr;
    engine::ui::Image* fade = nullptr;
    engine::ui::Image* bar = nullptr;
};

}  // namespace presentation
