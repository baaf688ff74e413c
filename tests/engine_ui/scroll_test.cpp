/*
 * Checks how a vertical ScrollRect moves its content under drags, wheel notches, passing frames
 * and direct positioning. The fixture's constructor builds the view and its content under the root
 * that UiTest made. The tests then send canvas-space input through the stage's event system and
 * read the outcome back through Y(). Motion after a release needs Frames(), since the stage
 * updates carry it on.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// A 400-unit high viewport at y 100..500 over content 1000 high, anchored to the top: the content's
// y position runs from 0 (top shown) to 600 (bottom shown).
class ScrollTest : public UiTest {
  protected:
    ScrollTest() {
        Node* view = Box(root, "Scroll", 100, 100, 500, 400);
        view->AddComponent<Image>()->Color = {1, 1, 1, 0};
        view->AddComponent<RectMask2D>();
        content = view->AddChild("Content");
        // The anchors span the view's top edge, so SizeDelta is 0 in x for the view's own width
        // and the whole height in y. With the pivot on top as well, AnchoredPosition.y is the
        // distance scrolled.
        content->AnchorMin = {0, 1};
        content->AnchorMax = {1, 1};
        content->Pivot = {0.5f, 1};
        content->SizeDelta = {0, 1000};
        scroll = view->AddComponent<ScrollRect>();
        scroll->Content = content;
        scroll->Viewport = view;
        scroll->Horizontal = false;
    }
    float Y() const { return content->AnchoredPosition.y; }
    ScrollRect* scroll = nullptr;
    Node* content = nullptr;
};

TEST_F(ScrollTest, ClampedDragsStopAtBothEnds) {
    scroll->MovementType = MovementType::Clamped;
    stage.Events().DragAlong({{300, 150}, {300, 170}, {300, 2000}});
    EXPECT_NEAR(Y(), 600, 1e-3);
    stage.Events().DragAlong({{300, 450}, {300, 430}, {300, -2000}});
    EXPECT_NEAR(Y(), 0, 1e-3);
    // The first 20 units only start the drag: the content follows from 170 to 270, which gives
    // 100.
    stage.Events().DragAlong({{300, 150}, {320, 170}, {340, 270}});
    EXPECT_NEAR(Y(), 100, 1e-3);
    EXPECT_NEAR(content->AnchoredPosition.x, 0, 1e-6);  // vertical only
}

TEST_F(ScrollTest, ElasticOverscrollSpringsBack) {
    scroll->MovementType = MovementType::Elastic;
    stage.Events().PointerDown(0, stage.Events().CanvasToScreen({300, 150}));
    stage.Events().PointerMove(0, stage.Events().CanvasToScreen({300, 170}));
    // The pointer goes 1000 units from 170, so content without resistance would stand at 1000, 400
    // past its end.
    stage.Events().PointerMove(0, stage.Events().CanvasToScreen({300, 1170}));
    const float stretched = Y();
    EXPECT_GT(stretched, 600);
    EXPECT_LT(stretched, 600 + 400);  // the rubber band gives less than the pointer moved
    stage.Events().PointerUp(0, stage.Events().CanvasToScreen({300, 1170}));
    Frames(120);
    EXPECT_NEAR(Y(), 600, 0.5);
    EXPECT_EQ(scroll->Velocity, (Vec2{}));
}

TEST_F(ScrollTest, ReleasedContentGlidesAndStops) {
    scroll->MovementType = MovementType::Clamped;
    stage.Events().PointerDown(0, stage.Events().CanvasToScreen({300, 150}));
    // A frame after each move lets time pass during the drag, so the release has a speed to carry
    // on.
    for (int i = 1; i <= 5; ++i) {
        stage.Events().PointerMove(0, stage.Events().CanvasToScreen({300, 150.0f + 20 * i}));
        Frames(1);
    }
    stage.Events().PointerUp(0, stage.Events().CanvasToScreen({300, 250}));
    const float released = Y();
    Frames(1);
    EXPECT_GT(Y(), released);
    Frames(600);
    const float settled = Y();
    Frames(10);
    // Compared exactly: the glide must come to rest, not creep on by ever smaller steps.
    EXPECT_EQ(Y(), settled);
    EXPECT_LE(settled, 600);
}

TEST_F(ScrollTest, WheelScrollsByNotchesWithinTheBounds) {
    scroll->MovementType = MovementType::Clamped;
    stage.Events().ScrollAt({300, 300}, -1);
    EXPECT_NEAR(Y(), stage.Events().WheelStep, 1e-3);
    stage.Events().ScrollAt({300, 300}, 5);
    EXPECT_NEAR(Y(), 0, 1e-3);
    stage.Events().ScrollAt({300, 300}, -100);
    EXPECT_NEAR(Y(), 600, 1e-3);
    stage.Events().ScrollAt({800, 300}, 3);  // outside the view: nothing
    EXPECT_NEAR(Y(), 600, 1e-3);
}

TEST_F(ScrollTest, NormalizedPositionRunsFromTopToBottom) {
    stage.Layout();
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1, 1e-4);
    // Position 1 is the top and 0 the bottom, so y is (1 - position) * 600.
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(Y(), 600, 1e-3);
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(Y(), 300, 1e-3);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.5f, 1e-4);
}

TEST_F(ScrollTest, ContentShorterThanTheViewStaysAtTheTop) {
    scroll->MovementType = MovementType::Clamped;
    content->SizeDelta = {0, 100};
    stage.Events().DragAlong({{300, 150}, {300, 170}, {300, 400}});
    EXPECT_NEAR(Y(), 0, 1e-3);
}

}  // namespace
}  // namespace engine::ui::testing
