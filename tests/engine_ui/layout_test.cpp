/*
 * Builds small node trees on the UiTest stage, runs stage.Layout() and compares the resulting
 * rectangles with sizes worked out by hand. Components are configured before the layout pass
 * because sizes are read back from the nodes after it; only the LayoutUtility test asks for a size
 * without a pass. Coordinates start at the lower-left corner with y upwards, so a list that runs
 * top down counts downwards from its top edge. Tests that loop over a table destroy their node and
 * call DestroyPending between cases, so each case starts without the previous one's nodes.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// Compares in screen space, after scaling and parent offsets, with a tolerance of a hundredth of a
// unit. The checks are EXPECTs, so one wrong edge still lets the other three report, each with the
// node's name.
void ExpectRect(const Node* node, Rect expected) {
    const Rect r = node->ScreenBounds();
    EXPECT_NEAR(r.x, expected.x, 1e-2) << node->Name;
    EXPECT_NEAR(r.y, expected.y, 1e-2) << node->Name;
    EXPECT_NEAR(r.width, expected.width, 1e-2) << node->Name;
    EXPECT_NEAR(r.height, expected.height, 1e-2) << node->Name;
}

// Sets the width values only. Heights stay at the element's defaults, and a negative value counts
// as not set, which LayoutElementOutranksTheGraphicsOwnSize relies on.
LayoutElement* Sizes(Node* node, float min, float preferred, float flexible) {
    auto* element = node->AddComponent<LayoutElement>();
    element->MinWidth = min;
    element->PreferredWidth = preferred;
    element->FlexibleWidth = flexible;
    return element;
}

// A list's content: rows stacked top down with padding and spacing, widths stretched, heights kept,
// and the content's height fitted to them.
TEST_F(UiTest, VerticalListStacksRowsAndFitsItsHeight) {
    Node* content = Box(root, "Content", 100, 1000, 400, 0);
    // With the pivot at the top left, the fitter's new height grows downwards from y = 1000, and
    // the expected positions below are measured from that edge.
    content->Pivot = {0, 1};
    auto* group = content->AddComponent<VerticalLayoutGroup>();
    group->Padding = {10, 10, 10, 10};
    group->Spacing = 5;
    // With height control off, the group takes the heights 100 and 50 from SizeDelta. Widths are
    // still controlled, so a SizeDelta.x of 0 ends up as 400 - 10 - 10 = 380.
    group->ChildControlHeight = false;
    group->ChildForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    Node* first = content->AddChild("First");
    first->SizeDelta = {0, 100};
    // An inactive child sits between the two visible ones to show that it takes neither height nor
    // a gap: the expected total of 175 holds a single spacing of 5.
    Node* hidden = content->AddChild("Hidden");
    hidden->SetActive(false);
    Node* second = content->AddChild("Second");
    second->SizeDelta = {0, 50};
    stage.Layout();
    EXPECT_NEAR(content->GetRect().height, 10 + 100 + 5 + 50 + 10, 1e-3);
    ExpectRect(first, {110, 1000 - 10 - 100, 380, 100});
    ExpectRect(second, {110, 1000 - 115 - 50, 380, 50});
}

// The faction pills: equal shares of the row's width, the row's full height.
TEST_F(UiTest, HorizontalRowGivesEqualShares) {
    Node* row = Box(root, "Row", 0, 0, 1000, 50);
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->Spacing = 8;
    group->ChildAlignment = static_cast<int>(TextAnchor::MiddleCenter);
    Node* pills[3];
    for (Node*& pill : pills) {
        pill = row->AddChild("Pill");
        pill->AddComponent<Image>();
        // The preferred width of 1 is next to nothing, so the equal flexible weights decide the
        // shares.
        Sizes(pill, 0, 1, 1);
    }
    // An ignored child gets no share and no gap, and its SizeDelta is left at the 100 x 100 it was
    // created with.
    Node* ignored = row->AddChild("Ignored");
    ignored->AddComponent<LayoutElement>()->IgnoreLayout = true;
    stage.Layout();
    // Three pills have two gaps: (1000 - 16) / 3 = 328, so they start at 0, 336 and 672, and the
    // last one ends exactly at 1000.
    const float share = (1000 - 16) / 3.0f;
    for (int i = 0; i < 3; ++i) ExpectRect(pills[i], {i * (share + 8), 0, share, 50});
    EXPECT_EQ(ignored->SizeDelta, (Vec2{100, 100}));
}

// Widths go from minimum to preferred in step, then flexible children take what is left. At 200
// the row is halfway between the minimum total of 100 and the preferred total of 300, so each
// child gets half of its own range: 50 + 25 = 75 and 50 + 75 = 125. At 600 the preferred sizes
// leave 300 over, all of it for B, the only child with a flexible weight.
TEST_F(UiTest, HorizontalLayoutSharesRoomByMinPreferredAndFlexible) {
    struct Case {
        float width;
        float expected[2];
    } cases[] = {
        {600, {100, 500}},  // preferred met; the surplus goes to the flexible child
        {200, {75, 125}},   // between the minimums (100) and the preferred sizes (300)
        {50, {50, 50}},     // below the minimums: children keep them and overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Node* row = Box(root, "Row", 0, 0, c.width, 40);
        auto* group = row->AddComponent<HorizontalLayoutGroup>();
        // Forced expansion would give A a part of the surplus too, and the 600 case expects A to
        // stop at its preferred 100.
        group->ChildForceExpandWidth = false;
        Node* a = row->AddChild("A");
        Sizes(a, 50, 100, 0);
        Node* b = row->AddChild("B");
        Sizes(b, 50, 200, 1);
        stage.Layout();
        EXPECT_NEAR(a->GetRect().width, c.expected[0], 1e-3);
        EXPECT_NEAR(b->GetRect().width, c.expected[1], 1e-3);
        // Each case builds its own row, so the old one is removed before the next pass.
        row->Destroy();
        stage.DestroyPending();
    }
}

TEST_F(UiTest, UncontrolledChildrenKeepTheirSizeAndFollowAlignment) {
    Node* row = Box(root, "Row", 0, 0, 300, 100);
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->ChildControlWidth = group->ChildControlHeight = false;
    group->ChildForceExpandWidth = group->ChildForceExpandHeight = false;
    group->ChildAlignment = static_cast<int>(TextAnchor::LowerRight);
    Node* a = row->AddChild("A");
    a->SizeDelta = {40, 20};
    Node* b = row->AddChild("B");
    b->SizeDelta = {60, 30};
    stage.Layout();
    // The children need 40 + 60 = 100 of the 300 units, so right alignment starts the block at x =
    // 200 and B follows at 240. Lower alignment puts both at y = 0 although their heights differ.
    ExpectRect(a, {200, 0, 40, 20});
    ExpectRect(b, {240, 0, 60, 30});
}

TEST_F(UiTest, LayoutElementOutranksTheGraphicsOwnSize) {
    Node* node = root->AddChild("Icon");
    node->AddComponent<Image>()->Sprite = MakeSprite(64, 32, [](int, int) { return Color{}; });
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(node, Axis::Horizontal), 64);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(node, Axis::Vertical), 32);
    // Only the preferred width is overridden. The -1 values fall through to other sources, as does
    // the height that Sizes never touches, so the image's 32 must survive.
    Sizes(node, -1, 10, -1);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(node, Axis::Horizontal), 10);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(node, Axis::Vertical), 32);  // not set: the image's
}

TEST_F(UiTest, ContentSizeFitterTakesATextsPreferredSize) {
    Node* node = Box(root, "Label", 0, 0, 10, 10);
    auto* text = node->AddComponent<Text>();
    text->Value = "Some words";
    text->FontSize = 40;
    // Without overflow, the text could be wrapped to the box's initial width of 10, and the height
    // check below expects a single line.
    text->HorizontalOverflow = HorizontalWrapMode::Overflow;
    auto* fitter = node->AddComponent<ContentSizeFitter>();
    fitter->HorizontalFit = fitter->VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    stage.Layout();
    EXPECT_NEAR(node->GetRect().width, text->PreferredWidth(), 1e-3);
    EXPECT_GT(node->GetRect().width, 150);
    // One line at font size 40 must be taller than the font size but well short of two lines.
    EXPECT_GT(node->GetRect().height, 40);
    EXPECT_LT(node->GetRect().height, 60);
}

TEST_F(UiTest, AspectRatioFitterFitsEnvelopesAndFollows) {
    struct Case {
        AspectRatioFitter::AspectMode mode;
        float ratio;
        Vec2 expected;
    } cases[] = {
        {AspectRatioFitter::AspectMode::FitInParent, 2, {1000, 500}},
        {AspectRatioFitter::AspectMode::EnvelopeParent, 2, {1600, 800}},
        {AspectRatioFitter::AspectMode::FitInParent, 1, {800, 800}},
        {AspectRatioFitter::AspectMode::EnvelopeParent, 1, {1000, 1000}},
        {AspectRatioFitter::AspectMode::WidthControlsHeight, 4, {100, 25}},
        {AspectRatioFitter::AspectMode::HeightControlsWidth, 0.5f, {20, 40}},
    };
    Node* parent = Box(root, "Parent", 0, 0, 1000, 800);
    for (const Case& c : cases) {
        Node* node = parent->AddChild("Fitted");
        node->SizeDelta = {100, 40};
        auto* fitter = node->AddComponent<AspectRatioFitter>();
        fitter->Mode = c.mode;
        fitter->AspectRatio = c.ratio;
        stage.Layout();
        EXPECT_NEAR(node->GetRect().width, c.expected.x, 1e-3) << static_cast<int>(c.mode) << " " << c.ratio;
        EXPECT_NEAR(node->GetRect().height, c.expected.y, 1e-3) << static_cast<int>(c.mode) << " " << c.ratio;
        if (c.mode == AspectRatioFitter::AspectMode::EnvelopeParent) {  // centred over the parent
            EXPECT_NEAR(node->ScreenCenter().x, 500, 1e-3);
        }
        node->Destroy();
        stage.DestroyPending();
    }
}

TEST_F(UiTest, NestedGroupsMeasureInnerGroupsFirst) {
    Node* column = Box(root, "Column", 0, 0, 500, 0);
    column->AddComponent<VerticalLayoutGroup>()->ChildForceExpandHeight = false;
    column->AddComponent<ContentSizeFitter>()->VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 2; ++i) {
        Node* row = column->AddChild("Row");
        row->AddComponent<HorizontalLayoutGroup>();
        for (int k = 0; k < 2; ++k) {
            auto* element = row->AddChild("Cell")->AddComponent<LayoutElement>();
            // The rows prefer 30 and 40. The column can only reach 70 if each row has measured its
            // cells before the column measures the rows.
            element->PreferredHeight = 30.0f + 10 * i;
        }
    }
    stage.Layout();
    EXPECT_NEAR(column->GetRect().height, 30 + 40, 1e-3);
    EXPECT_NEAR(column->Child(1)->GetRect().height, 40, 1e-3);
    // The cells set no width of their own, so the row's default expansion splits its 500 units
    // into two halves.
    EXPECT_NEAR(column->Child(1)->Child(1)->GetRect().width, 250, 1e-3);
}

}  // namespace
}  // namespace engine::ui::testing
