#include "presentation/press_bounce.h"

#include <algorithm>
#include <cmath>

#include "presentation/sfx.h"

namespace presentation {
namespace {

// Below this the easing is invisible; snapping lets the scale end at exactly its target instead of
// creeping towards it in ever smaller float steps.
constexpr float kSnap = 0.001f;

float Approach(float value, float target, float k) {
    value += (target - value) * k;
    return std::abs(target - value) < kSnap ? target : value;
}

}  // namespace

void PressBounce::OnPointerDown(engine::ui::PointerEvent&) {
    target = {0.94f, 0.94f};
    Sfx::Play(Sfx::Kind::Tap, 0.5f);
}

void PressBounce::OnPointerUp(engine::ui::PointerEvent&) {
    target = {1, 1};
}

void PressBounce::Update(double, double realDt) {
    const float k = std::clamp(static_cast<float>(18 * realDt), 0.0f, 1.0f);
    engine::Vec2& scale = GetNode()->LocalScale;
    scale = {Approach(scale.x, target.x, k), Approach(scale.y, target.y, k)};
}

}  // namespace presentation
