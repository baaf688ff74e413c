/*
 * Drives screens, the toast and the interface root through simulated frames and checks the state a
 * player would meet. Tests build a screen, call Show, Hide or Toast, then let time pass with
 * Frames or Seconds. A frame is 1/60 s, so a check after three frames (0.05 s) lands in the middle
 * of an animation and one after a longer wait lands past its end. Checks made before any frame
 * runs cover what the call itself changes at once.
 */
#include "presentation/ui_kit.h"
#include "screens_fixture.h"
#include "support/island.h"

namespace presentation_test {
namespace {

using battle::Owner;
using battle::SectorKind;
using test_support::Island;

// Only the size of this island matters to the test that uses it; owners and troop counts do not
// enter its checks.
battle::GameMap TwoSidedIsland() {
    return Island(3, 2,
                  {{0, 0, Owner::Player, 30, SectorKind::HQ},
                   {1, 0, Owner::Neutral, 2},
                   {0, 1, Owner::Red, 1, SectorKind::HQ}});
}

// ---- the screen framework ----

TEST_F(ScreensTest, ShowBlocksAtOnceAndFadesInOnRealTime) {
    Screen screen = screens.MakeScreen("Test", {0, 0, 0, 0.5f});
    Node* panel = UIKit::Panel("Panel", screen->GetNode(), Palette::Panel)->GetNode();
    // Starting from the hidden state makes the alpha seen below the work of Show, not a leftover
    // from MakeScreen.
    ScreenFramework::HideInstant(screen);
    engine::Time().SetTimeScale(0);  // a paused battle does not stop the interface

    screens.Show(screen);
    EXPECT_TRUE(ScreenFramework::IsShown(screen));
    EXPECT_TRUE(screen->GetNode()->ActiveSelf());
    EXPECT_EQ(screen->GetNode()->SiblingIndex(), screens.Overlays()->ChildCount() - 1);
    // 0.05 s is inside both the fade and the growth of the panel, so the bounds on either side are
    // strict.
    Frames(3);
    EXPECT_GT(screen->Alpha, 0);
    EXPECT_LT(screen->Alpha, 1);
    EXPECT_LT(panel->LocalScale.x, 1);
    Seconds(0.35);
    EXPECT_FLOAT_EQ(screen->Alpha, 1);
    EXPECT_FLOAT_EQ(panel->LocalScale.x, 1);
}

// With no child to scale, Show still has to run its fade, and the screen's own node stays at full
// size throughout.
TEST_F(ScreensTest, AScreenWithoutChildrenOnlyFades) {
    Screen screen = screens.MakeScreen("Empty", {0, 0, 0, 0.5f});
    ScreenFramework::HideInstant(screen);
    screens.Show(screen);
    Frames(3);
    EXPECT_GT(screen->Alpha, 0);
    EXPECT_LT(screen->Alpha, 1);
    EXPECT_FLOAT_EQ(screen->GetNode()->LocalScale.x, 1);
    Seconds(0.3);
    EXPECT_FLOAT_EQ(screen->Alpha, 1);
    EXPECT_TRUE(ScreenFramework::IsShown(screen));
}

// Hide works in two stages. Input stops within the call, before a frame has run, while the node
// stays active so that the fade can be seen; it goes inactive only when the fade is over, here
// within 15 frames (0.25 s).
TEST_F(ScreensTest, HideLetsTouchesThroughAtOnceAndSwitchesOffAfterTheFade) {
    Screen screen = screens.MakeScreen("Test", {0, 0, 0, 0.5f});
    Frames(1);
    screens.Hide(screen);
    EXPECT_FALSE(ScreenFramework::IsShown(screen));
    EXPECT_FALSE(screen->Interactable);
    Frames(3);
    EXPECT_TRUE(screen->GetNode()->ActiveSelf());
    EXPECT_LT(screen->Alpha, 1);
    Seconds(0.2);
    EXPECT_FALSE(screen->GetNode()->ActiveSelf());
}

TEST_F(ScreensTest, HideThenShowAtOnceStaysOpenAndInFront) {
    Screen back = screens.MakeScreen("Back", {0, 0, 0, 0.5f});
    Screen screen = screens.MakeScreen("Front", {0, 0, 0, 0.5f});
    // Showing the other screen first moves it to the end of the siblings, so the last check holds
    // only if the second Show moves its own screen there again.
    screens.Show(back);
    screens.Hide(screen);
    screens.Show(screen);
    // Longer than the 0.25 s in which a hide finishes, so a switch-off still pending from Hide
    // would have made the node inactive by now.
    Seconds(0.5);
    EXPECT_TRUE(screen->GetNode()->ActiveSelf());
    EXPECT_TRUE(ScreenFramework::IsShown(screen));
    EXPECT_FLOAT_EQ(screen->Alpha, 1);
    EXPECT_EQ(screen->GetNode()->SiblingIndex(), screens.Overlays()->ChildCount() - 1);
}

TEST_F(ScreensTest, ModalHasAHeaderTitleAndACloseButton) {
    Screen screen = screens.MakeScreen("Shop", {0, 0, 0, 0.5f});
    std::vector<Screen> hidden;
    screens.OnHide = [&hidden](Screen s) { hidden.push_back(s); };
    const auto parts = screens.Modal(screen, "Shop", Palette::GoldDeep, 1500, true);
    Frames(1);
    EXPECT_EQ(parts.Title->Value, "Shop");
    // The caller picks only the height; the width of 960 comes from Modal.
    EXPECT_EQ(parts.Panel->GetRect().Size(), (Vec2{960, 1500}));
    const Node* header = parts.Panel->FindChild("Header");
    EXPECT_FLOAT_EQ(header->GetRect().height, 130);
    TapNode(header->FindChild("Btn_X"));
    EXPECT_FALSE(ScreenFramework::IsShown(screen));
    EXPECT_EQ(hidden, std::vector<Screen>{screen});
    // The last argument decides on the close button: with false the header has no Btn_X and the
    // lookup gives null.
    EXPECT_EQ(screens.Modal(screen, "Help", Palette::Leaf, 900, false)
                  .Panel->FindChild("Header")
                  ->FindChild("Btn_X"),
              nullptr);
}

TEST_F(ScreensTest, ScrollListStacksRowsAndScrolls) {
    Screen screen = screens.MakeScreen("List", {0, 0, 0, 0.5f});
    const auto parts = screens.Modal(screen, "List", Palette::Sky, 1000, false);
    Node* content = ScreenFramework::ScrollList(parts.Panel, 30, 40, 30, 150);
    const float heights[] = {100, 150, 80};
    std::vector<Node*> rows;
    for (float h : heights) {
        Node* row = UIKit::Rect("Row", content);
        row->SizeDelta = {0, h};
        rows.push_back(row);
    }
    Frames(1);
    const Node* scroll = content->Parent();
    // The insets come off in pairs: 30 + 30 from the width, 40 + 150 from the height, which leaves
    // 900 x 810.
    EXPECT_EQ(scroll->GetRect().Size(), (Vec2{960 - 60, 1000 - 190}));
    // Gaps of 14 lie between rows only, so three rows have two: 330 + 28 = 358.
    EXPECT_FLOAT_EQ(content->GetRect().height, 100 + 150 + 80 + 2 * 14);
    // y grows upwards, so the walk starts at the upper edge of the scroll area and steps down by a
    // row and a gap each time.
    float top = scroll->LocalToScreen({0, scroll->GetRect().y + scroll->GetRect().height}).y;
    for (size_t i = 0; i < rows.size(); ++i) {
        const engine::ui::Rect bounds = rows[i]->ScreenBounds();
        EXPECT_FLOAT_EQ(bounds.width, 900) << i;
        EXPECT_FLOAT_EQ(bounds.height, heights[i]) << i;
        EXPECT_NEAR(bounds.y + bounds.height, top, 0.01f) << i;
        top = bounds.y - 14;
    }

    // The first three rows (358) fit into 810 and leave nothing to scroll. Twenty more add 20 *
    // 114 = 2280, far beyond the visible height.
    for (int i = 0; i < 20; ++i) UIKit::Rect("Row", content)->SizeDelta = {0, 100};
    Frames(1);
    const float before = content->AnchoredPosition.y;
    stage.Events().ScrollAt(CanvasCentre(scroll), -3);  // the wheel towards the user moves the list up
    Seconds(0.5);
    EXPECT_GT(content->AnchoredPosition.y, before);
}

// ---- the toast ----

TEST_F(ScreensTest, ANewerToastReplacesTheOlderAndKeepsItsOwnTime) {
    engine::Time().SetTimeScale(0);  // real time: toasts run out during a pause too
    toaster.Toast("first", Palette::Coral);
    Seconds(1.5);
    toaster.Toast("second", Palette::Leaf);
    EXPECT_EQ(toaster.Text()->Value, "second");
    EXPECT_EQ(toaster.Background()->Color, Palette::Leaf);
    EXPECT_EQ(toaster.Node()->SiblingIndex(), root.Safe()->ChildCount() - 1);
    Seconds(1.5);  // the first one's time is long over
    // The second toast is 1.5 s old here and 2.3 s old at the next check, so its time must end
    // between the two.
    EXPECT_TRUE(toaster.Showing());
    Seconds(0.8);
    EXPECT_FALSE(toaster.Showing());
}

// ---- the interface root ----

TEST(UiRootTest, MatchFactorKeepsTallPhonesFullWidthAndTabletsFullHeight) {
    struct Case {
        int width, height;
        float match;
    };
    // 0 fits the width and 1 the height. The reference shape is 1080 / 1920 = 0.5625; 1000 / 1700
    // = 0.59 still fits the width, while 1536 / 2048 = 0.75 already fits the height. A window of
    // size zero must give a plain result too.
    for (const Case& c : {Case{1080, 1920, 0}, Case{1080, 2400, 0}, Case{1000, 1700, 0}, Case{1536, 2048, 1},
                          Case{1920, 1080, 1}, Case{1, 1000, 0}, Case{0, 0, 1}})
        EXPECT_EQ(UiRoot::MatchFor(c.width, c.height), c.match) << c.width << "x" << c.height;
}

TEST(UiRootTest, IslandScaleFitsWithAMarginAndIsCapped) {
    // The margins follow from the numbers: 1080 - 30 = 1050 and 1310 - 40 = 1270 each give exactly
    // 1. The small island could grow tenfold and stops at 2.2.
    EXPECT_FLOAT_EQ(UiRoot::IslandScale({1080, 1310}, {1050, 500}), 1);
    EXPECT_FLOAT_EQ(UiRoot::IslandScale({1080, 1310}, {500, 1270}), 1);
    EXPECT_FLOAT_EQ(UiRoot::IslandScale({1080, 1310}, {100, 100}), 2.2f);
}

TEST_F(ScreensTest, ScreensKeepTheirReferenceSideWhenTheWindowChanges) {
    map = TwoSidedIsland();
    stage.SetScreenSize(1536, 2048);  // a tablet: the full 1920 units high
    Frames(2);
    EXPECT_NEAR(root.Canvas()->Root()->GetRect().height, 1920, 0.5f);
    stage.SetScreenSize(720, 1600);  // a tall phone: the full 1080 units wide
    Frames(2);
    EXPECT_NEAR(root.Canvas()->Root()->GetRect().width, 1080, 0.5f);
    // The island's scale must match the map area as it is after the second resize, not the one
    // fitted for the tablet.
    const engine::ui::Rect area = root.MapArea()->GetRect();
    const float scale = root.MapRoot()->LocalScale.x;
    EXPECT_FLOAT_EQ(scale, UiRoot::IslandScale(area.Size(), map.Size()));
}

}  // namespace
}  // namespace presentation_test
