#pragma once
#include "engine/ui/node.h"

namespace presentation {

// The small motions of decorative images, all on real time so they go on while a battle is paused.

// A slow ellipse about the starting position, twice as wide as high (sea sparkles, waves).
class Bob : public engine::ui::Behaviour {
  public:
    float Amplitude = 8;
    float Speed = 1.4f;
    void Update(double gameDt, double realDt) override;

  private:
    bool started = false;
    float phase = 0;
    engine::Vec2 base;
};

// A gentle pulse of the scale (the result star, the main play button).
class Breathe : public engine::ui::Behaviour {
  public:
    void Update(double gameDt, double realDt) override;
};

// Moves rightwards at Speed units per second and wraps from beyond the parent's right edge to off-screen
// left (clouds anchored at their parent's left edge).
class Drift : public engine::ui::Behaviour {
  public:
    float Speed = 20;
    void Update(double gameDt, double realDt) override;
};

}  // namespace presentation
