/*
 * Moves decorative nodes a little on each Update, by writing their position or scale. Bob and
 * Breathe compute from the shared real-time clock, while Drift adds up real frame time.
 */
#include "presentation/ambient_motion.h"

#include <cmath>

#include "engine/frame_time.h"
#include "engine/random.h"

namespace presentation {
namespace {

// Unscaled seconds since start-up: every breathing and bobbing thing keeps time with the others.
float Now() {
    return static_cast<float>(engine::Time().RealTime());
}

}  // namespace

void Bob::Update(double, double) {
    engine::ui::Node* node = GetNode();
    if (!started) {
        started = true;
        // The first Update takes the resting place, so the node must be positioned before then.
        // The random phase keeps neighbouring images out of step.
        base = node->AnchoredPosition;
        phase = engine::GameRandom().Value() * 6.28f;
    }
    const float t = Now();
    node->AnchoredPosition = {base.x + Amplitude * std::sin(phase + 0.6f * Speed * t),
                              base.y + 0.5f * Amplitude * std::sin(Speed * t + phase)};
}

void Breathe::Update(double, double) {
    // The scale runs between 0.965 and 1.035, about once every 2.1 seconds.
    const float s = 1 + 0.035f * std::sin(3 * Now());
    GetNode()->LocalScale = {s, s};
}

void Drift::Update(double, double realDt) {
    engine::ui::Node* node = GetNode();
    node->AnchoredPosition.x += Speed * static_cast<float>(realDt);
    const engine::ui::Node* parent = node->Parent();
    if (parent && node->AnchoredPosition.x > parent->GetRect().width + 300) node->AnchoredPosition.x = -300;
}

}  // namespace presentation
