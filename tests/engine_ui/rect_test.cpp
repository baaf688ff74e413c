/*
 * Checks how anchors, pivot, position and size become a rectangle on screen, and how the canvas
 * scale, the safe area and the order of siblings behave. Node values are set first and
 * stage.Layout() is run before rectangles are read. RectTest makes the screen and the reference
 * resolution equal, so one unit is one pixel there and expected values can be read straight off
 * the parent's 1000 x 800. The remaining tests use the plain UiTest canvas or call the scale
 * function directly.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// The anchors are fractions of the parent, and sizeDelta is added to the distance between them.
// For "top strip" the width is 1000 + 0 and the height 0 + 180. Its pivot is on the top edge at
// 800 - 14 = 786, so the lower edge is at 606. For "horizontal stretch, shrunk" the anchors are
// 500 apart, less 100 makes 400, centred on x = 500.
struct RectCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    Rect expected;  // in the parent's space, from its lower-left corner
};

// The parent is 1000 x 800.
const RectCase kRectCases[] = {
    {"centred point", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}, {460, 395, 100, 50}},
    {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {100, 50}, {20, 720, 100, 50}},
    {"pivot at lower right", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {40, 60}, {955, 5, 40, 60}},
    {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -14}, {0, 180}, {0, 606, 1000, 180}},
    {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 16}, {0, 380}, {0, 16, 1000, 380}},
    {"horizontal stretch, shrunk",
     {0.25f, 0.5f},
     {0.75f, 0.5f},
     {0.5f, 0.5f},
     {0, 0},
     {-100, 30},
     {300, 385, 400, 30}},
    {"full stretch moved", {0, 0}, {1, 1}, {0.5f, 0.5f}, {10, -10}, {0, 0}, {10, -10, 1000, 800}},
};

class RectTest : public UiTest {
  protected:
    // Both sizes must change together: with a different reference resolution the canvas would
    // scale, and ScreenBounds would no longer match the table.
    RectTest() {
        stage.SetScreenSize(1000, 800);
        canvas->ReferenceResolution = {1000, 800};
    }
};

TEST_F(RectTest, AnchorsPivotsAndOffsetsPlaceTheRectangle) {
    for (const RectCase& c : kRectCases) {
        SCOPED_TRACE(c.name);
        Node* node = root->AddChild(c.name);
        node->AnchorMin = c.anchorMin;
        node->AnchorMax = c.anchorMax;
        node->Pivot = c.pivot;
        node->AnchoredPosition = c.position;
        node->SizeDelta = c.sizeDelta;
        stage.Layout();
        const Rect r = node->ScreenBounds();
        EXPECT_NEAR(r.x, c.expected.x, 1e-3);
        EXPECT_NEAR(r.y, c.expected.y, 1e-3);
        EXPECT_NEAR(r.width, c.expected.width, 1e-3);
        EXPECT_NEAR(r.height, c.expected.height, 1e-3);
    }
}

TEST_F(RectTest, CornerOffsetsInsetAStretchedRectangle) {
    Node* node = root->AddChild("Inset");
    node->AnchorMin = {0, 0};
    node->AnchorMax = {1, 1};
    // An off-centre pivot shows that the offsets describe the edges alone. Setting the upper
    // offset must not disturb the lower one set before it, so both are read back.
    node->Pivot = {0.3f, 0.8f};
    node->SetOffsetMin({10, 20});
    node->SetOffsetMax({-30, -40});
    stage.Layout();
    EXPECT_NEAR(node->OffsetMin().x, 10, 1e-4);
    EXPECT_NEAR(node->OffsetMin().y, 20, 1e-4);
    EXPECT_NEAR(node->OffsetMax().x, -30, 1e-4);
    EXPECT_NEAR(node->OffsetMax().y, -40, 1e-4);
    const Rect r = node->ScreenBounds();
    EXPECT_NEAR(r.x, 10, 1e-3);
    EXPECT_NEAR(r.y, 20, 1e-3);
    // The insets come off both sides: 1000 - 10 - 30 = 960 and 800 - 20 - 40 = 740.
    EXPECT_NEAR(r.width, 960, 1e-3);
    EXPECT_NEAR(r.height, 740, 1e-3);
}

TEST_F(RectTest, ChildrenFollowTheirParentsScaleAndRotation) {
    Node* parent = root->AddChild("Parent");
    parent->SizeDelta = {200, 100};
    parent->LocalScale = {2, 2};
    Node* child = parent->AddChild("Child");
    child->AnchorMin = child->AnchorMax = {1, 1};
    child->SizeDelta = {10, 10};
    stage.Layout();
    // The parent's upper-right corner, (100, 50) from its centre, doubled.
    EXPECT_NEAR(child->ScreenCenter().x, 500 + 200, 1e-3);
    EXPECT_NEAR(child->ScreenCenter().y, 400 + 100, 1e-3);
    parent->LocalScale = {1, 1};
    parent->Rotation = 90;
    stage.Layout();
    // A positive rotation turns counter-clockwise with y upwards, so the corner at (100, 50) from
    // the centre moves to (-50, 100).
    EXPECT_NEAR(child->ScreenCenter().x, 500 - 50, 1e-3);
    EXPECT_NEAR(child->ScreenCenter().y, 400 + 100, 1e-3);
}

TEST(CanvasScale, MatchBlendsWidthAndHeightFits) {
    struct Case {
        Vec2 screen;
        float match, expected;
    } cases[] = {
        {{540, 960}, 0, 0.5f},
        {{1080, 1920}, 1, 1},
        {{1536, 2048}, 1, 2048.0f / 1920},
        {{1536, 2048}, 0, 1536.0f / 1080},
        {{1080, 2160}, 0.5f, 1.0606602f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Canvas::ScaleFactorFor(c.screen, {1080, 1920}, c.match), c.expected, 1e-4)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST_F(UiTest, CanvasRootCoversTheScreenInReferenceUnits) {
    stage.SetScreenSize(540, 960);
    stage.Layout();
    EXPECT_NEAR(root->GetRect().width, 1080, 1e-3);
    EXPECT_NEAR(root->GetRect().height, 1920, 1e-3);
    // The scale is 1600 / 1920 = 0.8333, so a width of 1200 pixels becomes 1440 units.
    stage.SetScreenSize(1200, 1600);  // a wide screen fitted by height keeps 1920 units high
    canvas->MatchWidthOrHeight = 1;
    stage.Layout();
    EXPECT_NEAR(root->GetRect().height, 1920, 1e-3);
    EXPECT_NEAR(root->GetRect().width, 1440, 1e-3);
}

TEST_F(UiTest, SafeAreaIsTheWholeScreenUntilSet) {
    EXPECT_EQ(stage.SafeArea(), (Rect{0, 0, 1080, 1920}));
    stage.SetScreenSize(540, 960);
    // The area is in screen pixels, not reference units, and follows the screen size for as long
    // as nobody has set it.
    EXPECT_EQ(stage.SafeArea(), (Rect{0, 0, 540, 960}));
    stage.SetSafeArea({0, 40, 540, 880});
    stage.SetScreenSize(600, 1000);
    // Once set, the area stays as given, even when the screen size changes afterwards.
    EXPECT_EQ(stage.SafeArea(), (Rect{0, 40, 540, 880}));
}

TEST_F(UiTest, SiblingOrderChanges) {
    Node* a = root->AddChild("A");
    Node* b = root->AddChild("B");
    Node* c = root->AddChild("C");
    // The order goes from A B C to B C A, back to A B C, then to C A B.
    a->SetAsLastSibling();
    EXPECT_EQ(root->Child(0), b);
    EXPECT_EQ(root->Child(2), a);
    a->SetSiblingIndex(0);
    EXPECT_EQ(root->Child(0), a);
    c->SetAsFirstSibling();
    EXPECT_EQ(c->SiblingIndex(), 0);
    EXPECT_EQ(a->SiblingIndex(), 1);
    // An index past the end is clamped to the last place instead of failing.
    b->SetSiblingIndex(99);
    EXPECT_EQ(b->SiblingIndex(), 2);
}

TEST_F(UiTest, ReparentingKeepsRectangleValuesAndRefusesCycles) {
    Node* a = root->AddChild("A");
    Node* b = a->AddChild("B");
    b->AnchoredPosition = {5, 6};
    Node* other = root->AddChild("Other");
    b->SetParent(other);
    EXPECT_EQ(b->Parent(), other);
    EXPECT_EQ(a->ChildCount(), 0);
    // The anchored values are kept as they are, so the node may end up elsewhere on screen under
    // its new parent.
    EXPECT_EQ(b->AnchoredPosition, (Vec2{5, 6}));
    other->SetParent(b);  // under its own child: refused
    EXPECT_EQ(other->Parent(), root);
}

}  // namespace
}  // namespace engine::ui::testing
