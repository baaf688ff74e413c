#pragma once
#include "engine/ui/node.h"
#include "engine/ui/pointer_events.h"

namespace presentation {

// The squash-and-tick of every button: squashes to 94 % while pressed and eases back when released,
// on real time so buttons keep bouncing while the battle is paused. It does not look at whether the
// button accepts clicks: a disabled button bounces and ticks too.
class PressBounce : public engine::ui::Behaviour,
                    public engine::ui::PointerDownHandler,
                    public engine::ui::PointerUpHandler {
  public:
    void OnPointerDown(engine::ui::PointerEvent& e) override;
    void OnPointerUp(engine::ui::PointerEvent& e) override;
    void Update(double gameDt, double realDt) override;

  private:
    engine::Vec2 target{1, 1};
};

}  // namespace presentation
