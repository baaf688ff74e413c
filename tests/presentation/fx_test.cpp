/*
 * Plays the visual effects frame by frame on a hand-driven clock and checks the nodes they create,
 * move and remove. Starting an effect hands a routine to the scheduler given to FX, and each
 * simulated frame advances the clock, ticks that scheduler and finishes the stage's frame. The
 * clock and scheduler are shared by the process while each test has its own stage, so leftover
 * routines must be stopped after every test. The last test drives motion components through the
 * stage's update instead and does not need FX.
 */
#include <gtest/gtest.h>

#include "engine/frame_time.h"
#include "engine/routine.h"
#include "presentation/ambient_motion.h"
#include "presentation/art.h"
#include "presentation/fx.h"
#include "presentation/ui_kit.h"

namespace presentation {
namespace {

using engine::Vec2;
using engine::ui::Node;

// Runs before any test below gives FX its runner (and alone under ctest, one process per test).
TEST(FxWithoutRunner, EffectsMakeNoNodes) {
    engine::ui::Stage stage;
    Node* root = stage.AddCanvas("Test")->Root();
    FX::FloatText(root, {0, 0}, "+1", Palette::Gold, 30);
    FX::Burst(root, {0, 0}, Palette::Coral, 5, 50);
    FX::Shockwave(root, {0, 0}, Palette::Gold, 100);
    EXPECT_EQ(root->ChildCount(), 0);
    Node* popped = UIKit::Rect("Popped", root);
    // Without a runner nothing could bring the node back to full size, so Pop must not apply its
    // starting scale of 0.5.
    FX::Pop(popped, 0.5f, 0.3f);
    EXPECT_EQ(popped->LocalScale, (Vec2{1, 1}));
}

// FX keeps one runner for the whole process, so every test shares this clock and scheduler.
engine::FrameTime& Clock() {
    static engine::FrameTime time;
    return time;
}
engine::Scheduler& Runner() {
    // Calling Clock() here finishes building the clock before the scheduler, so at exit the
    // scheduler is destroyed first and never outlives the clock it was built on.
    static engine::Scheduler scheduler(Clock());
    return scheduler;
}

class FxTest : public ::testing::Test {
  protected:
    engine::ui::Stage stage;
    Node* root = stage.AddCanvas("Test")->Root();

    void SetUp() override {
        FX::Init(Runner());
        Clock().SetTimeScale(1);
        Clock().Advance(1.0 / 60);  // effects started now take their first step with this frame
    }
    void TearDown() override {
        // Runs before the fixture's stage is destroyed. A routine left in the shared scheduler
        // would otherwise carry nodes of a dead stage into the next test.
        Runner().StopAll();
        Clock().SetTimeScale(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves first so that the tick sees this frame's time.
            Clock().Advance(1.0 / 60);
            Runner().Tick();
            stage.FinishFrame();
        }
    }
    // Looks at direct children of the root only. The pointers are good only until their effects
    // remove the nodes, so collect them again after running frames that may end an effect.
    std::vector<Node*> ChildrenNamed(const std::string& name) const {
        std::vector<Node*> found;
        for (int i = 0; i < root->ChildCount(); ++i)
            if (root->Child(i)->Name == name) found.push_back(root->Child(i));
        return found;
    }
};

TEST_F(FxTest, EaseOutBackOvershootsAndSettles) {
    EXPECT_NEAR(FX::EaseOutBack(0), 0, 1e-5f);
    EXPECT_FLOAT_EQ(FX::EaseOutBack(1), 1);
    EXPECT_GT(FX::EaseOutBack(0.8f), 1);
}

TEST_F(FxTest, APausedGameFreezesBattleEffectsButNotPopsAndFades) {
    Node* popped = UIKit::Rect("Popped", root);
    auto* group = UIKit::Rect("Screen", root)->AddComponent<engine::ui::CanvasGroup>();
    bool faded = false;
    Clock().SetTimeScale(0);
    // Effects take a step as they start, using the current frame. Without this paused frame they
    // would use the running one from SetUp and already have moved.
    Clock().Advance(1.0 / 60);  // the first paused frame
    FX::FloatText(root, {10, 20}, "+5", Palette::Gold, 40);
    FX::Burst(root, {10, 20}, Palette::Coral, 6, 100);
    FX::Shockwave(root, {10, 20}, Palette::Player, 200);
    FX::Pop(popped, 0.5f, 0.3f);
    FX::FadeOut(group, 0.3f, [&] { faded = true; });

    // Two seconds of real time, well past the 0.3 second pop and fade, yet no game time passes.
    Frames(120);
    ASSERT_EQ(ChildrenNamed("Float").size(), 1u);
    EXPECT_EQ(ChildrenNamed("Float")[0]->AnchoredPosition, (Vec2{10, 20})) << "frozen in place";
    EXPECT_EQ(ChildrenNamed("Float")[0]->GetGraphic()->Color.a, 1);
    EXPECT_EQ(ChildrenNamed("Spark").size(), 6u);
    for (Node* spark : ChildrenNamed("Spark")) EXPECT_EQ(spark->AnchoredPosition, (Vec2{10, 20}));
    ASSERT_EQ(ChildrenNamed("Wave").size(), 1u);
    // 0.6 is the wave's starting scale, so it has made no progress.
    EXPECT_FLOAT_EQ(ChildrenNamed("Wave")[0]->LocalScale.x, 0.6f);
    EXPECT_EQ(popped->LocalScale, (Vec2{1, 1})) << "pops run on real time";
    EXPECT_EQ(group->Alpha, 0) << "fades run on real time";
    EXPECT_TRUE(faded);

    Clock().SetTimeScale(1);
    Frames(10);
    EXPECT_GT(ChildrenNamed("Float")[0]->AnchoredPosition.y, 20) << "continues on resume";
    // With the 10 frames before, 80 frames or about 1.33 seconds of game time have run, longer
    // than the text's life of 1.1 seconds.
    Frames(70);
    EXPECT_TRUE(ChildrenNamed("Float").empty());
    EXPECT_TRUE(ChildrenNamed("Spark").empty());
    EXPECT_TRUE(ChildrenNamed("Wave").empty());
    // Routines must end along with their nodes, or the scheduler would fill up with finished
    // effects.
    EXPECT_EQ(Runner().Count(), 0u);
}

TEST_F(FxTest, BurstColoursAndCount) {
    FX::Burst(root, {0, 0}, Palette::Coral, 0, 100);
    EXPECT_TRUE(ChildrenNamed("Spark").empty());
    EXPECT_EQ(Runner().Count(), 0u);

    FX::Burst(root, {0, 0}, Palette::Coral, 3, 100);
    const auto sparks = ChildrenNamed("Spark");
    ASSERT_EQ(sparks.size(), 3u);
    // The first three sparks are white, the given colour and gold, in the order they were created.
    // Alpha is left out of the comparison.
    const Color expected[] = {{1, 1, 1, 1}, Palette::Coral, Palette::Gold};
    for (int i = 0; i < 3; ++i) {
        auto* image = static_cast<engine::ui::Image*>(sparks[static_cast<size_t>(i)]->GetGraphic());
        EXPECT_EQ(image->Sprite, Art::Circle());
        EXPECT_FALSE(image->RaycastTarget);
        EXPECT_EQ(image->Color.r, expected[i].r);
        EXPECT_EQ(image->Color.g, expected[i].g);
        EXPECT_EQ(image->Color.b, expected[i].b);
        const float side = sparks[static_cast<size_t>(i)]->SizeDelta.x;
        EXPECT_GE(side, 12);
        EXPECT_LT(side, 24);
    }
    // The sparks must still be alive after these frames, because the pointers collected above are
    // read again. Many more frames would let the burst end and leave them dangling.
    Frames(20);
    for (Node* spark : sparks) {
        const Vec2 p = spark->AnchoredPosition;
        const float distance = p.Length();
        EXPECT_GT(distance, 40) << "sparks fly outwards";
        EXPECT_LT(distance, 110);
    }
}

TEST_F(FxTest, FloatingTextOvershootsThenSnapsToFullSize) {
    FX::FloatText(root, {0, 0}, "Captured!", Palette::Leaf, 40);
    Node* text = ChildrenNamed("Float").at(0);
    EXPECT_EQ(text->SizeDelta, (Vec2{400, 80}));
    float largest = 0;
    int frame = 1;  // the first step came with the start
    // The exact comparison with 1 works because the scale is set to full size at the end of the
    // overshoot rather than approaching it. The limit of 30 frames ends the loop if that never
    // happens.
    while (text->LocalScale.x != 1.0f && frame < 30) {
        largest = std::max(largest, text->LocalScale.x);
        Frames(1), ++frame;
    }
    EXPECT_GT(largest, 1.05f);
    EXPECT_LT(largest, 1.15f);
    // The text lives 1.1 seconds, and 15 % of that is 0.165 seconds, or about 10 frames. The
    // tolerance of 0.02 allows a little over one frame either way.
    EXPECT_NEAR(frame / 60.0 / 1.1, 0.15, 0.02) << "full size at 15 % of its life";
}

TEST_F(FxTest, FadesEndAndCallBack) {
    auto* group = UIKit::Rect("Screen", root)->AddComponent<engine::ui::CanvasGroup>();
    group->Alpha = 0.3f;
    int done = 0;
    FX::FadeIn(group, 0, [&] { ++done; });
    EXPECT_EQ(group->Alpha, 1) << "a zero-length fade ends in its first step";
    // The callback has already run inside FadeIn, before any frame is ticked, so callers must be
    // ready for it at once.
    EXPECT_EQ(done, 1);

    FX::FadeOut(group, 0.5f, [&] { ++done; });
    // Counting the step at the start, 11 frames are about 0.18 of 0.5 seconds, so an even fade
    // from 1 would be near 0.63, between the two limits.
    Frames(10);
    EXPECT_GT(group->Alpha, 0.3f);
    EXPECT_LT(group->Alpha, 0.8f);
    // Destroying the node in mid-fade must still lead to the callback, so code waiting for the
    // fade to end is not left hanging.
    group->GetNode()->Destroy();
    Frames(2);
    EXPECT_EQ(done, 2) << "done is called when the group is gone too";
    EXPECT_EQ(Runner().Count(), 0u);
}

TEST_F(FxTest, APopWhoseNodeIsDestroyedEndsQuietly) {
    Node* node = UIKit::Rect("Popped", root);
    FX::Pop(node, 0.75f, 0.4f);
    Frames(3);
    EXPECT_LT(node->LocalScale.x, 1);
    node->Destroy();
    Frames(2);
    EXPECT_EQ(Runner().Count(), 0u);
    // A null node is accepted and starts no routine.
    FX::Pop(nullptr, 0.5f, 0.3f);
    EXPECT_EQ(Runner().Count(), 0u);
}

TEST(AmbientMotion, BobBreatheAndDrift) {
    engine::ui::Stage stage;
    Node* root = stage.AddCanvas("Test")->Root();
    // Laid out first so the root has its size, since the cloud wraps at a distance measured from
    // its parent's width.
    stage.Layout();
    Node* sparkle = UIKit::Place(UIKit::Rect("Sparkle", root), {0.5f, 0.5f}, {100, 50}, {10, 10});
    sparkle->AddComponent<Bob>()->Amplitude = 10;
    Node* star = UIKit::Rect("Star", root);
    star->AddComponent<Breathe>();
    // The cloud starts 10 units short of the wrap point at 1380 and moves 20 a second, so it wraps
    // after 0.5 seconds. The other 3.5 of the 4 seconds carry it from -300 to about -230.
    Node* cloud = UIKit::Place(UIKit::Rect("Cloud", root), {0, 0}, {1370, 0}, {10, 10});
    cloud->AddComponent<Drift>();

    // Both start outside the range the star can reach, so the first frame replaces them.
    float smallest = 2, largest = 0;
    for (int i = 0; i < 240; ++i) {
        engine::Time().Advance(1.0 / 60);
        // Zero game time with a full real step: a component that used game time would stay still
        // and fail the checks below.
        stage.Update(0, 1.0 / 60);  // paused game: real time only
        const Vec2 p = sparkle->AnchoredPosition;
        EXPECT_LE(std::abs(p.x - 100), 10.001f);
        EXPECT_LE(std::abs(p.y - 50), 5.001f) << "half as high as wide";
        smallest = std::min(smallest, star->LocalScale.x);
        largest = std::max(largest, star->LocalScale.x);
    }
    EXPECT_NEAR(smallest, 0.965f, 0.002f);
    EXPECT_NEAR(largest, 1.035f, 0.002f);
    // The cloud passed the parent's width + 300 (1380) and wrapped to the left, off-screen.
    EXPECT_NEAR(cloud->AnchoredPosition.x, -300 + 20 * (4 - 0.5), 2);
}

}  // namespace
}  // namespace presentation
