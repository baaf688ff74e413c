/*
 * Checks the helpers that build the interface's nodes: placement, images, texts, buttons and input
 * boxes, plus the components for press feedback and safe areas. Each test builds nodes under the
 * root of a fresh canvas and reads their properties back. Properties set at creation can be
 * checked at once, but screen positions need a layout pass first, and the animated or
 * screen-dependent components need whole frames. Taps and presses go through the stage's event
 * system, so they also prove which node receives the pointer.
 */
#include <gtest/gtest.h>

#include "presentation/art.h"
#include "presentation/press_bounce.h"
#include "presentation/safe_area.h"
#include "presentation/ui_kit.h"

namespace presentation {
namespace {

using engine::Vec2;
using engine::ui::Node;
using engine::ui::Rect;

class UIKitTest : public ::testing::Test {
  protected:
    engine::ui::Stage stage;
    // Initialised from the stage above it, so the two members must stay in this order.
    Node* root = stage.AddCanvas("Test")->Root();

    // Passes one step as both the scaled and the real time, so nothing here depends on the
    // process's clock.
    void Frame(double dt = 1.0 / 60) {
        stage.Update(dt, dt);
        stage.FinishFrame();
    }
};

TEST_F(UIKitTest, PlacementOperations) {
    Node* parent = UIKit::Place(UIKit::Rect("Parent", root), {0.5f, 0.5f}, {0, 0}, {400, 300});
    struct Case {
        const char* name;
        Node* node;
        Rect expected;  // in the parent's space: its centre at the origin
    };
    // The parent spans -200 to 200 across and -150 to 150 up. Case A anchors at its top left
    // (-200, 150) and moves by (30, -20), which puts the centre at (-170, 130) and the lower left
    // corner at (-190, 125). The stretch insets run left, bottom, right, top: 400 - 10 - 30 = 360
    // wide and 300 - 20 - 40 = 240 high. The strips take a height, then a gap from their edge.
    const Case cases[] = {
        {"place with the default pivot",
         UIKit::Place(UIKit::Rect("A", parent), {0, 1}, {30, -20}, {40, 10}),
         {-200 + 30 - 20, 150 - 20 - 5, 40, 10}},
        {"place with a pivot",
         UIKit::Place(UIKit::Rect("B", parent), {1, 0}, {0, 0}, {50, 60}, {1, 0}),
         {200 - 50, -150, 50, 60}},
        {"stretch with insets",
         UIKit::Stretch(UIKit::Rect("C", parent), 10, 20, 30, 40),
         {-190, -130, 360, 240}},
        {"top strip", UIKit::TopStrip(UIKit::Rect("D", parent), 50, 8), {-200, 150 - 8 - 50, 400, 50}},
        {"bottom strip", UIKit::BottomStrip(UIKit::Rect("E", parent), 50, 8), {-200, -150 + 8, 400, 50}},
    };
    // Rectangles and screen positions are only up to date after a layout pass.
    stage.Layout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->Parent(), parent);
        const Rect r = c.node->GetRect();
        const Vec2 min = c.node->LocalToScreen(r.Min()), max = c.node->LocalToScreen(r.Max());
        const Vec2 origin = parent->LocalToScreen({0, 0});
        // Dividing by the canvas scale turns screen distances back into canvas units, so the
        // expected values hold at any screen size.
        const float scale = stage.Canvases()[0]->ScaleFactor();
        EXPECT_NEAR((min.x - origin.x) / scale, c.expected.x, 1e-3f);
        EXPECT_NEAR((min.y - origin.y) / scale, c.expected.y, 1e-3f);
        EXPECT_NEAR((max.x - min.x) / scale, c.expected.width, 1e-3f);
        EXPECT_NEAR((max.y - min.y) / scale, c.expected.height, 1e-3f);
    }
}

TEST_F(UIKitTest, ImagesAreSlicedOnlyWithABorder) {
    // No sprite at all must also count as not sliced. Of the two sprites below, the rounded one
    // has a border and the circle has none.
    auto* plain = UIKit::Image("Plain", root, nullptr, Palette::Coral, true);
    auto* round = UIKit::Image("Round", root, Art::Rounded(), Palette::Leaf, false);
    auto* disc = UIKit::Image("Disc", root, Art::Circle(), Palette::Leaf, false);
    EXPECT_FALSE(plain->DrawsSliced());
    EXPECT_EQ(plain->Color, Palette::Coral);
    EXPECT_TRUE(plain->RaycastTarget);
    EXPECT_TRUE(round->DrawsSliced());
    EXPECT_FALSE(round->RaycastTarget);
    EXPECT_FALSE(disc->DrawsSliced());
}

TEST_F(UIKitTest, TextsAndEffects) {
    // With both flags on, the text is bold and outlined; the plain text further down has both off
    // and gets neither.
    auto* text =
        UIKit::Text("T", root, "Hello", 30, Palette::Ink, engine::ui::TextAnchor::MiddleLeft, true, true);
    EXPECT_EQ(text->Value, "Hello");
    EXPECT_EQ(text->FontSize, 30);
    EXPECT_EQ(text->Style, engine::ui::FontStyle::Bold);
    // Texts let the pointer through, so a label never takes the tap meant for the button beneath
    // it.
    EXPECT_FALSE(text->RaycastTarget);
    EXPECT_EQ(text->HorizontalOverflow, engine::ui::HorizontalWrapMode::Wrap);
    EXPECT_EQ(text->VerticalOverflow, engine::ui::VerticalWrapMode::Overflow);
    auto* outline = text->GetNode()->GetComponent<engine::ui::Outline>();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->EffectColor, (Color{0.15f, 0.1f, 0.3f, 0.55f}));
    EXPECT_EQ(outline->EffectDistance, (Vec2{2.5f, -2.5f}));

    auto* plain =
        UIKit::Text("P", root, "x", 20, Palette::Ink, engine::ui::TextAnchor::UpperLeft, false, false);
    EXPECT_EQ(plain->Style, engine::ui::FontStyle::Normal);
    EXPECT_FALSE(plain->GetNode()->GetComponent<engine::ui::Shadow>());

    // The depth of 6 becomes a downward offset, hence the minus, and the strength becomes the
    // alpha of a fixed bluish colour.
    auto* shadow = UIKit::SoftShadow(plain, 6, 0.3f);
    EXPECT_EQ(shadow->EffectColor, (Color{0.1f, 0.15f, 0.35f, 0.3f}));
    EXPECT_EQ(shadow->EffectDistance, (Vec2{0, -6}));
    // Only the alpha may change; the comparison with Ink shows that red, green and blue are kept.
    UIKit::SetAlpha(plain, 0.25f);
    EXPECT_EQ(plain->Color, Palette::Ink.WithAlpha(0.25f));

    auto* panel = UIKit::Panel("Panel", root, Palette::Panel);
    EXPECT_TRUE(panel->DrawsSliced());
    EXPECT_TRUE(panel->RaycastTarget);
    EXPECT_EQ(panel->GetNode()->GetComponent<engine::ui::Shadow>()->EffectDistance, (Vec2{0, -10}));
}

TEST_F(UIKitTest, ButtonsWithAndWithoutIconAndTextColour) {
    int clicks = 0;
    // Without a text colour the label falls back to white with an outline. The second button
    // passes an icon and a colour, and null in place of a click handler.
    const auto plain = UIKit::Button(
        "Play", root, Palette::Leaf, [&] { ++clicks; }, 40);
    const auto iconic = UIKit::Button("Shop", root, Palette::Gold, nullptr, 40, Art::Coin(), Palette::Ink);

    EXPECT_EQ(plain.Background->GetNode()->Name, "Btn_Play");
    EXPECT_EQ(plain.Background->Sprite, Art::Button());
    EXPECT_TRUE(plain.Background->DrawsSliced());
    EXPECT_EQ(plain.Background->Color, Palette::Leaf);
    EXPECT_EQ(plain.Button->TargetGraphic, plain.Background);
    EXPECT_EQ(plain.Button->Colors.HighlightedColor, (Color{1.04f, 1.04f, 1.04f, 1}));
    EXPECT_EQ(plain.Button->Colors.PressedColor, (Color{0.88f, 0.88f, 0.88f, 1}));
    EXPECT_EQ(plain.Button->Colors.DisabledColor, (Color{0.75f, 0.75f, 0.75f, 0.7f}));
    EXPECT_TRUE(plain.Background->GetNode()->GetComponent<PressBounce>());
    EXPECT_EQ(plain.Icon, nullptr);
    EXPECT_EQ(plain.Label->Value, "Play");
    EXPECT_EQ(plain.Label->Color, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(plain.Label->GetNode()->GetComponent<engine::ui::Outline>()) << "white labels are outlined";
    EXPECT_EQ(plain.Label->GetNode()->OffsetMin(), (Vec2{10, 8}));

    // The checks below dereference the icon, so a missing one must end the test here.
    ASSERT_NE(iconic.Icon, nullptr);
    EXPECT_EQ(iconic.Icon->Sprite, Art::Coin());
    EXPECT_TRUE(iconic.Icon->PreserveAspect);
    EXPECT_FALSE(iconic.Icon->RaycastTarget);
    EXPECT_EQ(iconic.Label->Color, Palette::Ink);
    EXPECT_FALSE(iconic.Label->GetNode()->GetComponent<engine::ui::Outline>())
        << "a text colour means no outline";
    // The icon pushes the label's left edge from 10 to 90; the right inset stays at 10.
    EXPECT_EQ(iconic.Label->GetNode()->OffsetMin(), (Vec2{90, 8}));
    EXPECT_EQ(iconic.Label->GetNode()->OffsetMax(), (Vec2{-10, 0}));

    UIKit::Place(plain.Background->GetNode(), {0.5f, 0.5f}, {0, 0}, {300, 100});
    // 300 units above the first button, and each is 100 high, so the two do not overlap and each
    // tap can reach only one of them.
    UIKit::Place(iconic.Background->GetNode(), {0.5f, 0.5f}, {0, 300}, {300, 100});
    stage.Layout();
    stage.Events().Tap(plain.Label->GetNode());  // the label does not take the pointer: the button does
    // This button was made with a null handler: the tap must pass without a crash and leave the
    // count at 1.
    stage.Events().Tap(iconic.Background->GetNode());
    EXPECT_EQ(clicks, 1);
}

TEST_F(UIKitTest, InputBox) {
    auto* field = UIKit::Input("Name", root, "Ada", "Your name", 32);
    auto* background = field->GetNode()->GetComponent<engine::ui::Image>();
    EXPECT_EQ(background->Color, Palette::Hex("#EAF6FF"));
    EXPECT_EQ(background->Sprite, Art::Rounded());
    EXPECT_EQ(field->TargetGraphic, background);
    EXPECT_EQ(field->GetText(), "Ada");
    ASSERT_TRUE(field->TextComponent);
    EXPECT_EQ(field->TextComponent->Color, Palette::Ink);
    // With rich text on, tags typed by the player could be read as formatting instead of shown as
    // entered.
    EXPECT_FALSE(field->TextComponent->SupportRichText);
    EXPECT_EQ(field->TextComponent->HorizontalOverflow, engine::ui::HorizontalWrapMode::Overflow);
    EXPECT_EQ(field->TextComponent->GetNode()->OffsetMin(), (Vec2{28, 6}));
    // The field holds its placeholder as a more general type. The cast gives null for anything but
    // a text, which the assertion catches before the properties are read.
    auto* placeholder = dynamic_cast<engine::ui::Text*>(field->Placeholder);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->Value, "Your name");
    EXPECT_EQ(placeholder->Style, engine::ui::FontStyle::Italic);
    EXPECT_EQ(placeholder->Color, Palette::InkSoft.WithAlpha(0.6f));
    EXPECT_EQ(placeholder->Alignment, engine::ui::TextAnchor::MiddleLeft);
    EXPECT_EQ(placeholder->GetNode()->OffsetMax(), (Vec2{-28, -6}));
}

TEST_F(UIKitTest, PressBounceSquashesWhileHeldAndSettlesAtOne) {
    const auto ref = UIKit::Button("Hold", root, Palette::Sky, nullptr, 30);
    ref.Button->Interactable = false;  // bounces all the same
    UIKit::Place(ref.Background->GetNode(), {0.5f, 0.5f}, {0, 0}, {300, 100});
    stage.Layout();
    Node* node = ref.Background->GetNode();
    // Taken before the press, while the button has its full size, and used again for the release.
    const Vec2 at = stage.Events().NodeToScreen(node);

    stage.Events().PointerDown(0, at);
    // One second is ample for the squash to finish. The exact comparison below also demands that
    // the scale lands on 0.94 and does not merely creep towards it.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(node->LocalScale, (Vec2{0.94f, 0.94f})) << "held down";

    stage.Events().PointerUp(0, at);
    // One frame after the release the scale must lie strictly between the two ends, which shows
    // that it eases back and does not jump.
    Frame();
    EXPECT_GT(node->LocalScale.x, 0.94f);
    EXPECT_LT(node->LocalScale.x, 1.0f);
    // Counts the frame already run above. The limit of 600 in the loop ends the test with a
    // failure if the scale never reaches exactly 1.
    int frames = 1;
    while (node->LocalScale != Vec2{1, 1} && frames < 600) Frame(), ++frames;
    EXPECT_EQ(node->LocalScale, (Vec2{1, 1}));
    EXPECT_LE(frames, 20) << "settles within a few frames at 60 frames per second";
}

TEST_F(UIKitTest, SafeAreaReanchorsWhenTheAreaChanges) {
    // The insets of 5 are there to be overwritten: once the component has run, the offsets must be
    // zero and the anchors alone set the area.
    Node* screens = UIKit::Stretch(UIKit::Rect("Screens", root), 5, 5, 5, 5);
    screens->AddComponent<SafeArea>();
    stage.SetScreenSize(1000, 2000);
    // The area runs from 100 to 1900 on a screen 2000 high, so the anchors become 100 / 2000 =
    // 0.05 and 1900 / 2000 = 0.95. Across it fills the width, giving 0 and 1.
    stage.SetSafeArea({0, 100, 1000, 1800});
    Frame();
    EXPECT_EQ(screens->AnchorMin, (Vec2{0, 0.05f}));
    EXPECT_EQ(screens->AnchorMax, (Vec2{1, 0.95f}));
    EXPECT_EQ(screens->OffsetMin(), (Vec2{0, 0}));
    EXPECT_EQ(screens->OffsetMax(), (Vec2{0, 0}));

    stage.SetSafeArea({50, 0, 900, 2000});  // a notch on the side
    Frame();
    EXPECT_EQ(screens->AnchorMin, (Vec2{0.05f, 0}));
    EXPECT_EQ(screens->AnchorMax, (Vec2{0.95f, 1}));

    // Dividing by this size would give infinite or undefined anchors, so the values from the step
    // before must stay in place.
    stage.SetScreenSize(0, 0);
    stage.SetSafeArea({0, 0, 10, 10});
    Frame();
    EXPECT_EQ(screens->AnchorMin, (Vec2{0.05f, 0})) << "a zero-sized screen is ignored";
}

}  // namespace
}  // namespace presentation
