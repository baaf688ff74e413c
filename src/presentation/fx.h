#pragma once
#include <functional>
#include <string>

#include "engine/routine.h"
#include "engine/ui/ui.h"
#include "presentation/palette.h"

namespace presentation {

// Fire-and-forget effects, each a per-frame routine that cleans up after itself. Battle effects
// (floating texts, sparks, shock waves) run on game time and freeze while the battle is paused;
// pops and fades run on real time. Positions are anchored positions from the centre of parent.
class FX {
  public:
    using Node = engine::ui::Node;
    using Vec2 = engine::Vec2;

    // Runs every effect on runner from now on, unless a runner was set before.
    static void Init(engine::Scheduler& runner = engine::Routines());
    // Starts a routine on the runner; without a runner nothing runs, and the effects that make their own
    // node make none (it would stay on screen for good).
    static void Run(engine::Routine routine);

    // Scales node from `from` up to 1 with a slight overshoot.
    static void Pop(Node* node, float from, float duration);
    // A bold outlined text that rises and fades over 1.1 s.
    static void FloatText(Node* parent, Vec2 pos, std::string text, Color color, int size);
    // count sparks flying outwards about radius: white, the colour and gold in turn.
    static void Burst(Node* parent, Vec2 pos, Color color, int count, float radius);
    // A hexagonal ring that grows from 0.6 to 1.25 of size while it fades.
    static void Shockwave(Node* parent, Vec2 pos, Color color, float size);
    static void FadeIn(engine::ui::CanvasGroup* group, float duration, std::function<void()> done = {});
    static void FadeOut(engine::ui::CanvasGroup* group, float duration, std::function<void()> done = {});

    // 0 at t = 0, 1 at t = 1, slightly above 1 in between.
    static float EaseOutBack(float t);

  private:
    static void Fade(engine::ui::CanvasGroup* group, float from, float to, float duration,
                     std::function<void()> done);
    static inline engine::Scheduler* runner = nullptr;
};

}  // namespace presentation
