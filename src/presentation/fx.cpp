/*
 * Plays short animations on interface nodes: pops, floating texts, sparks, shockwaves and fades.
 * Each effect hands an Animate routine to Run, which starts it on the scheduler given to Init; the
 * routine calls the effect's step once per frame and its finish at the end. Effects hold a NodeRef
 * because a node may be destroyed while its routine waits. Pops and fades alter existing nodes on
 * real time; the others run on game time and remove the nodes they made.
 */
#include "presentation/fx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/random.h"
#include "presentation/art.h"
#include "presentation/ui_kit.h"

namespace presentation {
namespace {

using engine::TimeBase;
using engine::ui::NodeRef;

bool Alive(const NodeRef& node) {
    return node && !node->IsDestroyed();
}

double StepOf(TimeBase base) {
    const engine::FrameTime& time = engine::Scheduler::Current()->Time();
    return base == TimeBase::Game ? time.DeltaTime() : time.UnscaledDeltaTime();
}

// The loop every effect shares: while less than duration has passed on its clock and its node lives,
// once per frame (the first step in the frame it starts), advance the elapsed time and step(elapsed).
// Then finish(whether the node still lives).
engine::Routine Animate(NodeRef node, float duration, TimeBase base, std::function<void(float elapsed)> step,
                        std::function<void(bool alive)> finish) {
    float elapsed = 0;
    // Tested again after every wait, so step never touches a node destroyed meanwhile. A duration
    // of zero skips the loop, so the steps never divide by it.
    while (elapsed < duration && Alive(node)) {
        // Time is added before the step, so the last step can get more than the duration, such as
        // 0.31 of 0.3; hence the clamps in several steps.
        elapsed += static_cast<float>(StepOf(base));
        step(elapsed);
        co_await engine::NextFrame();
    }
    finish(Alive(node));
}

// The ending of the effects that made their own node.
std::function<void(bool)> DestroyAtEnd(NodeRef node) {
    return [node](bool alive) {
        if (alive) node->Destroy();
    };
}

}  // namespace

void FX::Init(engine::Scheduler& scheduler) {
    // The first scheduler stays; later calls change nothing.
    if (!runner) runner = &scheduler;
}

void FX::Run(engine::Routine routine) {
    // Before Init the routine is dropped unstarted. Effects that create nodes therefore test
    // runner themselves first.
    if (runner) runner->Start(std::move(routine), "fx");
}

float FX::EaseOutBack(float t) {
    // Gives 0 at t = 0 and 1 at t = 1, with a peak of about 1.1 near t = 0.58. A pop from 0.7 thus
    // swells to about 1.03 before settling.
    const float u = t - 1;
    return 1 + 2.70158f * u * u * u + 1.70158f * u * u;
}

void FX::Pop(Node* node, float from, float duration) {
    if (!node || node->IsDestroyed()) return;
    NodeRef ref = node->Ref();
    Run(Animate(
        ref, duration, TimeBase::Real,
        [ref, from, duration](float e) {
            const float s = from + (1 - from) * EaseOutBack(std::clamp(e / duration, 0.0f, 1.0f));
            ref->LocalScale = {s, s};
        },
        [ref](bool alive) {
            // The node ends at scale 1 whatever it had before, so a node that carries a scale of
            // its own would lose it.
            if (alive) ref->LocalScale = {1, 1};
        }));
}

void FX::FloatText(Node* parent, Vec2 pos, std::string text, Color color, int size) {
    if (!runner) return;  // nothing would ever remove the text
    auto* label = UIKit::Text("Float", parent, std::move(text), size, color,
                              engine::ui::TextAnchor::MiddleCenter, true, true);
    constexpr Vec2 box = {400, 80};
    UIKit::Place(label->GetNode(), {0.5f, 0.5f}, pos, box);
    // Shifted in from the screen's edges as far as its letters reach, also at the top of its rise and
    // at its largest; it keeps its size.
    constexpr float rise = 90, largest = 1.15f;
    // Text wider than the box counts as 400. A 120 wide label reserves 138 by 92 at its largest.
    const Vec2 letters = {std::min(box.x, label->PreferredWidth()), box.y};
    UIKit::KeepInsideSafeArea(label->GetNode(), letters * largest, {0, rise});
    // Read after KeepInsideSafeArea, which may have moved the label; the rise must start from the
    // corrected place.
    const Vec2 start = label->GetNode()->AnchoredPosition;
    NodeRef ref = label->GetNode()->Ref();
    constexpr float d = 1.1f;
    Run(Animate(
        ref, d, TimeBase::Game,
        [ref, label, start](float e) {
            const float b = e / d;
            // The square root makes the rise quick at first: 45 of 90 units after a quarter of the
            // time. The fade does the opposite, with alpha still 0.75 halfway.
            ref->AnchoredPosition = start + Vec2{0, rise * std::sqrt(b)};
            UIKit::SetAlpha(label, 1 - b * b);
            // A quick grow that overshoots to about 1.15, then snaps to full size.
            const float s = b < 0.15f ? 0.5f + 0.65f * std::clamp(b / 0.15f, 0.0f, 1.0f) : 1.0f;
            ref->LocalScale = {s, s};
        },
        DestroyAtEnd(ref)));
}

void FX::Burst(Node* parent, Vec2 pos, Color color, int count, float radius) {
    if (!runner) return;
    engine::SeededRandom& random = engine::GameRandom();
    const Color colors[] = {{1, 1, 1, 1}, color, Palette::Gold};
    for (int i = 0; i < count; ++i) {
        // Colours repeat in threes: white, the given colour, gold.
        auto* spark = UIKit::Image("Spark", parent, Art::Circle(), colors[i % 3], false);
        const float side = random.Range(12.0f, 24.0f);
        UIKit::Place(spark->GetNode(), {0.5f, 0.5f}, pos, {side, side});
        // Sparks are spaced evenly round the circle, then shifted by up to 0.2 radians: with 8
        // sparks, 45 degrees apart, give or take about 11.
        const float angle =
            2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count) +
            random.Range(-0.2f, 0.2f);
        const float f = random.Range(0.6f, 1.1f);
        const Vec2 offset = Vec2{std::cos(angle), std::sin(angle)} * (f * radius);
        NodeRef ref = spark->GetNode()->Ref();
        constexpr float d = 0.55f;
        Run(Animate(
            ref, d, TimeBase::Game,
            [ref, spark, pos, offset](float e) {
                // k falls from 1 to 0; halfway, the spark has covered 75% of its path at half
                // alpha.
                const float k = 1 - e / d;
                ref->AnchoredPosition = pos + offset * (1 - k * k);  // fast start, slowing down
                UIKit::SetAlpha(spark, k);
            },
            DestroyAtEnd(ref)));
    }
}

void FX::Shockwave(Node* parent, Vec2 pos, Color color, float size) {
    if (!runner) return;
    auto* wave = UIKit::Image("Wave", parent, Art::HexRing(), color, false);
    UIKit::Place(wave->GetNode(), {0.5f, 0.5f}, pos, {0.866f * size, size});  // the hexagon's proportions
    NodeRef ref = wave->GetNode()->Ref();
    constexpr float d = 0.5f;
    Run(Animate(
        ref, d, TimeBase::Game,
        [ref, wave](float e) {
            const float t = e / d;
            // Grows from 0.6 to 1.25 times the given size while fading evenly.
            const float s = 0.6f + 0.65f * std::clamp(t, 0.0f, 1.0f);
            ref->LocalScale = {s, s};
            UIKit::SetAlpha(wave, 1 - t);
        },
        DestroyAtEnd(ref)));
}

void FX::FadeIn(engine::ui::CanvasGroup* group, float duration, std::function<void()> done) {
    // Starts from 0 whatever the group's present alpha; FadeOut likewise starts from 1.
    Fade(group, 0, 1, duration, std::move(done));
}

void FX::FadeOut(engine::ui::CanvasGroup* group, float duration, std::function<void()> done) {
    Fade(group, 1, 0, duration, std::move(done));
}

void FX::Fade(engine::ui::CanvasGroup* group, float from, float to, float duration,
              std::function<void()> done) {
    // A null group gives an empty reference: the loop is skipped and the raw group pointer is
    // never used, yet done still runs.
    NodeRef ref = group ? group->GetNode()->Ref() : NodeRef();
    Run(Animate(
        ref, duration, TimeBase::Real,
        [group, from, to, duration](float e) {
            group->Alpha = from + (to - from) * std::clamp(e / duration, 0.0f, 1.0f);
        },
        [group, to, done = std::move(done)](bool alive) {
            if (alive) group->Alpha = to;
            // Also runs when the node was destroyed midway, so done must not assume the group
            // still exists.
            if (done) done();
        }));
}

}  // namespace presentation
