#pragma once
#include "engine/ui/node.h"

namespace presentation {

// Keeps its rectangle (the one that holds every screen) inside the screen's safe area, re-anchoring on
// the frame after the safe area changes (a rotation, a notch).
class SafeArea : public engine::ui::Behaviour {
  public:
    void Update(double gameDt, double realDt) override;

  private:
    engine::ui::Rect applied;
};

}  // namespace presentation
