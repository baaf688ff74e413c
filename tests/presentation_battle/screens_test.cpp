/*
 * Tests the interface around the battle: showing, hiding and stacking screens, modals, scroll
 * lists, toasts, scaling to the window, and the pause and result screens. Two clocks matter
 * throughout. The battle follows the engine's time scale, which a pause sets to 0, while fades,
 * toasts and button animations run on real time. Input state changes at once on Show and Hide,
 * whereas the looks need frames to follow, so the tests check some things before and others after
 * running frames. The result tests either play a short battle to its end or set the match outcome
 * by hand.
 */
#include "battle_ui_fixture.h"
#include "presentation/ui_kit.h"

namespace presentation_test {
namespace {

// The Red castle at index 2 holds a single troop, so one drag from the player's 30 is enough to
// take it and win the level. The victory test depends on that.
battle::GameMap TwoSidedIsland() {
    return Island(3, 2,
                  {{0, 0, Owner::Player, 30, SectorKind::HQ},
                   {1, 0, Owner::Neutral, 2},
                   {0, 1, Owner::Red, 1, SectorKind::HQ}});
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- the screen framework ----

using ScreenFrameworkTest = BattleUiTest;

TEST_F(ScreenFrameworkTest, ShowBlocksAtOnceAndFadesInOnRealTime) {
    Screen screen = screens->MakeScreen("Test", {0, 0, 0, 0.5f});
    Node* panel = UIKit::Panel("Panel", screen->GetNode(), Palette::Panel)->GetNode();
    // A new screen starts out visible, so it is put away first to give Show a full fade to play.
    ScreenFramework::HideInstant(screen);
    engine::Time().SetTimeScale(0);  // a paused battle does not stop the interface

    screens->Show(screen);
    EXPECT_TRUE(ScreenFramework::IsShown(screen));
    EXPECT_TRUE(screen->GetNode()->ActiveSelf());
    // The last sibling is drawn on top, so Show has to move the screen to the end of the overlays.
    EXPECT_EQ(screen->GetNode()->SiblingIndex(), screens->Overlays()->ChildCount() - 1);
    Frames(3);
    // After three frames the fade must be under way: strictly between 0 and 1 rules out both a
    // jump to the end and a fade stopped by the time scale of 0.
    EXPECT_GT(screen->Alpha, 0);
    EXPECT_LT(screen->Alpha, 1);
    EXPECT_LT(panel->LocalScale.x, 1);
    Seconds(0.35);
    EXPECT_FLOAT_EQ(screen->Alpha, 1);
    EXPECT_FLOAT_EQ(panel->LocalScale.x, 1);
}

TEST_F(ScreenFrameworkTest, AScreenWithoutChildrenOnlyFades) {
    Screen screen = screens->MakeScreen("Empty", {0, 0, 0, 0.5f});
    ScreenFramework::HideInstant(screen);
    screens->Show(screen);
    Frames(3);
    EXPECT_GT(screen->Alpha, 0);
    EXPECT_LT(screen->Alpha, 1);
    // Without a child there is no panel to scale up. The screen's own node must not be scaled in
    // its place.
    EXPECT_FLOAT_EQ(screen->GetNode()->LocalScale.x, 1);
    Seconds(0.3);
    EXPECT_FLOAT_EQ(screen->Alpha, 1);
    EXPECT_TRUE(ScreenFramework::IsShown(screen));
}

TEST_F(ScreenFrameworkTest, HideLetsTouchesThroughAtOnceAndSwitchesOffAfterTheFade) {
    Screen screen = screens->MakeScreen("Test", {0, 0, 0, 0.5f});
    Frames(1);
    screens->Hide(screen);
    // IsShown turns false as soon as Hide is called, while the node stays active until the fade is
    // over. Code that asks whether a screen is open must not look at the node instead.
    EXPECT_FALSE(ScreenFramework::IsShown(screen));
    EXPECT_FALSE(screen->Interactable);
    Frames(3);
    EXPECT_TRUE(screen->GetNode()->ActiveSelf());
    EXPECT_LT(screen->Alpha, 1);
    Seconds(0.2);
    EXPECT_FALSE(screen->GetNode()->ActiveSelf());
}

TEST_F(ScreenFrameworkTest, HideThenShowAtOnceStaysOpenAndInFront) {
    Screen back = screens->MakeScreen("Back", {0, 0, 0, 0.5f});
    Screen screen = screens->MakeScreen("Front", {0, 0, 0, 0.5f});
    // Showing the back screen moves it in front of the other, so the later Show has to bring that
    // one forward again.
    screens->Show(back);
    screens->Hide(screen);
    // The fade begun by Hide ends by switching the node off. Show has to cancel it, or the screen
    // would vanish during the half second that follows.
    screens->Show(screen);
    Seconds(0.5);
    EXPECT_TRUE(screen->GetNode()->ActiveSelf());
    EXPECT_TRUE(ScreenFramework::IsShown(screen));
    EXPECT_FLOAT_EQ(screen->Alpha, 1);
    EXPECT_EQ(screen->GetNode()->SiblingIndex(), screens->Overlays()->ChildCount() - 1);
}

TEST_F(ScreenFrameworkTest, AShownScreenCatchesEveryTouch) {
    Play(TwoSidedIsland());
    TapSector(0);  // deselects the castle
    ASSERT_EQ(game.Selected, nullptr);
    Screen screen = screens->MakeScreen("Title", {1, 0.98f, 0.9f, 0});  // fully transparent, still in the way
    screens->Show(screen);
    Frames(1);
    // Had this tap reached the map, it would have selected the castle again.
    TapSector(0);
    EXPECT_EQ(game.Selected, nullptr);
    screens->Hide(screen);
    // No frame runs between Hide and this tap, so the touch must pass through although the fade
    // has barely begun.
    TapSector(0);
    EXPECT_EQ(game.Selected, &game.Map.Sectors[0]);
}

TEST_F(ScreenFrameworkTest, ModalHasAHeaderTitleAndACloseButton) {
    Screen screen = screens->MakeScreen("Shop", {0, 0, 0, 0.5f});
    std::vector<Screen> hidden;
    // Records which screens report being hidden. The close button has to go through this callback,
    // not just make its screen disappear.
    screens->OnHide = [&hidden](Screen s) { hidden.push_back(s); };
    const auto parts = screens->Modal(screen, "Shop", Palette::GoldDeep, 1500, true);
    Frames(1);
    EXPECT_EQ(parts.Title->Value, "Shop");
    // The width of 960 is fixed by the modal; the caller chooses only the height.
    EXPECT_EQ(parts.Panel->GetRect().Size(), (Vec2{960, 1500}));
    const Node* header = parts.Panel->FindChild("Header");
    EXPECT_FLOAT_EQ(header->GetRect().height, 130);
    TapNode(header->FindChild("Btn_X"));
    EXPECT_FALSE(ScreenFramework::IsShown(screen));
    EXPECT_EQ(hidden, std::vector<Screen>{screen});
    // Building a second modal on the same screen is fine here, because the header is looked up
    // under the newly returned panel.
    EXPECT_EQ(screens->Modal(screen, "Help", Palette::Leaf, 900, false)
                  .Panel->FindChild("Header")
                  ->FindChild("Btn_X"),
              nullptr);
}

TEST_F(ScreenFrameworkTest, ScrollListStacksRowsAndScrolls) {
    Screen screen = screens->MakeScreen("List", {0, 0, 0, 0.5f});
    const auto parts = screens->Modal(screen, "List", Palette::Sky, 1000, false);
    // The first and third insets come off the width and the other two off the height: 960 - 30 -
    // 30 = 900 and 1000 - 40 - 150 = 810.
    Node* content = ScreenFramework::ScrollList(parts.Panel, 30, 40, 30, 150);
    const float heights[] = {100, 150, 80};
    std::vector<Node*> rows;
    for (float h : heights) {
        Node* row = UIKit::Rect("Row", content);
        // The row asks only for a height. Its width of 0 is stretched by the list to the full 900.
        row->SizeDelta = {0, h};
        rows.push_back(row);
    }
    Frames(1);
    const Node* scroll = content->Parent();
    EXPECT_EQ(scroll->GetRect().Size(), (Vec2{960 - 60, 1000 - 190}));
    // Three rows have two gaps of 14 between them, and none before the first or after the last:
    // 330 + 28 = 358.
    EXPECT_FLOAT_EQ(content->GetRect().height, 100 + 150 + 80 + 2 * 14);
    // Walks down the screen from the upper edge of the visible area. With y pointing up, each
    // row's bottom less the gap of 14 is where the next row must begin.
    float top = scroll->LocalToScreen({0, scroll->GetRect().y + scroll->GetRect().height}).y;
    for (size_t i = 0; i < rows.size(); ++i) {
        const engine::ui::Rect bounds = rows[i]->ScreenBounds();
        EXPECT_FLOAT_EQ(bounds.width, 900) << i;
        EXPECT_FLOAT_EQ(bounds.height, heights[i]) << i;
        EXPECT_NEAR(bounds.y + bounds.height, top, 0.01f) << i;
        top = bounds.y - 14;
    }

    // The three rows fit into the 810 units of view and leave nothing to scroll. Twenty more, each
    // 100 high with a gap of 14, bring the content to 358 + 2280 = 2638.
    for (int i = 0; i < 20; ++i) UIKit::Rect("Row", content)->SizeDelta = {0, 100};
    Frames(1);
    const float before = content->AnchoredPosition.y;
    stage.Events().ScrollAt(CanvasCentre(scroll), -3);  // the wheel towards the user moves the list up
    Seconds(0.5);
    EXPECT_GT(content->AnchoredPosition.y, before);
}

// ---- the toast ----

TEST_F(ScreenFrameworkTest, ANewerToastReplacesTheOlderAndKeepsItsOwnTime) {
    engine::Time().SetTimeScale(0);  // real time: toasts run out during a pause too
    toaster->Toast("first", Palette::Coral);
    // The second toast starts at 1.5 s. At 3.0 s it has been up for 1.5 s and must still show; at
    // 3.8 s, after 2.3 s, it must be gone.
    Seconds(1.5);
    toaster->Toast("second", Palette::Leaf);
    EXPECT_EQ(toaster->Text()->Value, "second");
    EXPECT_EQ(toaster->Background()->Color, Palette::Leaf);
    // Being the last child of the safe area keeps the toast in front of its siblings.
    EXPECT_EQ(toaster->Node()->SiblingIndex(), root.Safe()->ChildCount() - 1);
    Seconds(1.5);  // the first one's time is long over
    EXPECT_TRUE(toaster->Showing());
    Seconds(0.8);
    EXPECT_FALSE(toaster->Showing());
}

// ---- the interface root ----

TEST(UiRootTest, MatchFactorKeepsTallPhonesFullWidthAndTabletsFullHeight) {
    struct Case {
        int width, height;
        // 0 scales by the width and 1 by the height.
        float match;
    };
    // The switch depends on width divided by height: 1000 x 1700 (0.59) still matches the width,
    // 1536 x 2048 (0.75) the height. A window of size 0 x 0 must give a defined answer too, here
    // 1.
    for (const Case& c : {Case{1080, 1920, 0}, Case{1080, 2400, 0}, Case{1000, 1700, 0}, Case{1536, 2048, 1},
                          Case{1920, 1080, 1}, Case{1, 1000, 0}, Case{0, 0, 1}})
        EXPECT_EQ(UiRoot::MatchFor(c.width, c.height), c.match) << c.width << "x" << c.height;
}

TEST(UiRootTest, IslandScaleFitsWithAMarginAndIsCapped) {
    // The margins are 30 across and 40 down: (1080 - 30) / 1050 = 1, and in the next line (1310 -
    // 40) / 1270 = 1. The smaller of the two ratios wins. A tiny island would get 10.5 and is held
    // at 2.2.
    EXPECT_FLOAT_EQ(UiRoot::IslandScale({1080, 1310}, {1050, 500}), 1);
    EXPECT_FLOAT_EQ(UiRoot::IslandScale({1080, 1310}, {500, 1270}), 1);
    EXPECT_FLOAT_EQ(UiRoot::IslandScale({1080, 1310}, {100, 100}), 2.2f);
}

TEST_F(ScreenFrameworkTest, ScreensKeepTheirReferenceSideWhenTheWindowChanges) {
    Play(TwoSidedIsland());
    stage.SetScreenSize(1536, 2048);  // a tablet: the full 1920 units high
    Frames(2);
    EXPECT_NEAR(root.Canvas()->Root()->GetRect().height, 1920, 0.5f);
    stage.SetScreenSize(720, 1600);  // a tall phone: the full 1080 units wide
    Frames(2);
    EXPECT_NEAR(root.Canvas()->Root()->GetRect().width, 1080, 0.5f);
    const engine::ui::Rect area = root.MapArea()->GetRect();
    // The island must be fitted again to the resized map area, not keep the scale it had when the
    // battle began.
    const float scale = root.MapRoot()->LocalScale.x;
    EXPECT_FLOAT_EQ(scale, UiRoot::IslandScale(area.Size(), game.Map.Size()));
}

// ---- pause ----

using PauseTest = BattleUiTest;

TEST_F(PauseTest, PausingFreezesTheBattleWhileButtonsStillAnimate) {
    Play(TwoSidedIsland());
    TapNode(hud->PauseButton());
    EXPECT_EQ(game.State, battle::GameState::Paused);
    EXPECT_EQ(engine::Time().TimeScale(), 0);
    EXPECT_TRUE(pause->IsOpen());
    EXPECT_TRUE(pause->RestartButton()->ActiveSelf());
    EXPECT_EQ(pause->HomeLabel()->Value, "Home");

    const float troops = game.Map.Sectors[0].Troops, elapsed = game.Elapsed;
    auto& events = stage.Events();
    // Presses without letting go, so the squashed button can be seen while the battle stands
    // still. The release further down completes the click and resumes.
    events.PointerDown(0, events.NodeToScreen(pause->ResumeButton()));
    const float glowBefore = ViewOf(0)->Glow()->Color.a;
    Seconds(0.3);
    EXPECT_EQ(game.Map.Sectors[0].Troops, troops);
    EXPECT_EQ(game.Elapsed, elapsed);
    EXPECT_LT(pause->ResumeButton()->LocalScale.x, 0.96f);  // held down: squashed on real time
    EXPECT_NE(ViewOf(0)->Glow()->Color.a, glowBefore);      // the selection keeps pulsing
    events.PointerUp(0, events.NodeToScreen(pause->ResumeButton()));

    EXPECT_FALSE(pause->IsOpen());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    Seconds(1);
    EXPECT_GT(game.Map.Sectors[0].Troops, troops);
}

TEST_F(PauseTest, AnOnlineBattleRunsOnBehindThePauseScreen) {
    Play(TwoSidedIsland());
    // Set after Play, which turns an ordinary running battle into an online one. Other players
    // depend on its clock, so the pause screen opens without changing the state or the time scale.
    game.Multiplayer = true;  // the host of an online battle
    game.IsHost = true;
    TapNode(hud->PauseButton());
    EXPECT_TRUE(pause->IsOpen());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    EXPECT_EQ(engine::Time().TimeScale(), 1);
    const float elapsed = game.Elapsed;
    Seconds(1);
    EXPECT_NEAR(game.Elapsed, elapsed + 1, 0.05f);

    TapNode(pause->ResumeButton());
    Frames(1);
    EXPECT_FALSE(pause->IsOpen());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    EXPECT_GT(game.Elapsed, elapsed + 1);
}

TEST_F(PauseTest, APausedBattleBringsThePauseScreenBack) {
    Play(TwoSidedIsland());
    // Pauses the game itself, bypassing the HUD button. The screen has to notice the paused state
    // on its next frame and open.
    game.Pause();  // as when the app goes to the background
    Frames(1);
    EXPECT_TRUE(pause->IsOpen());
}

TEST_F(PauseTest, RestartAndHome) {
    Play(TwoSidedIsland());
    save.AddPoints(25);
    TapNode(hud->PauseButton());
    TapNode(pause->RestartButton());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    // Read back from the store, so the points are known to be saved and not merely still in
    // memory.
    EXPECT_EQ(progression::SaveData::Load(store).points, 25);  // restart keeps the points
    // Restart changes the game state at once; the pause screen is checked only after the next
    // frame.
    Frames(1);
    EXPECT_FALSE(pause->IsOpen());

    TapNode(hud->PauseButton());
    TapNode(pause->HomeButton());
    EXPECT_EQ(game.State, battle::GameState::Title);
    EXPECT_EQ(titleShown, 1);
}

// ---- result ----

using ResultTest = BattleUiTest;

TEST_F(ResultTest, VictoryShowsPointsBonusLootTimeAndTheNextLevel) {
    Play(TwoSidedIsland());
    DragSectors(0, 2);
    // Gives the troops time to walk over and take the castle, which ends the level.
    Seconds(3);
    ASSERT_EQ(game.State, battle::GameState::Result);
    ASSERT_TRUE(game.LastResultVictory);
    EXPECT_TRUE(ScreenFramework::IsShown(result->GetScreen()));
    EXPECT_EQ(result->Title()->Value, "VICTORY!");
    EXPECT_EQ(result->Banner()->Color, Palette::Leaf);
    EXPECT_EQ(result->MainButtonRef().Label->Value, "Next Level 2");
    EXPECT_EQ(result->MainButtonRef().Background->Color, Palette::Leaf);
    // Points, bonus and loot depend on how the battle went, so the expected text is put together
    // from the game's own values.
    std::string expected = "All enemy castles have fallen!\n\nPoints earned: <b>" +
                           std::to_string(game.LevelPoints) + "</b>  (includes " +
                           std::to_string(game.LastResultBonus) + " victory bonus)";
    if (game.LastResultLoot)
        expected += "\nLoot: <b>" + *game.LastResultLoot + "</b> (trade it on the Market)";
    expected += "\nTime: " + ResultScreen::FormatTime(game.Elapsed) + "\nPoints to spend: <b>" +
                std::to_string(save.points) + "</b>";
    EXPECT_EQ(result->Body()->Value, expected);
    // Checks the expected text itself: the battle must have lasted less than ten seconds, as "0:0"
    // leaves room for just one more digit.
    EXPECT_TRUE(Contains(expected, "\nTime: 0:0"));

    TapNode(result->MainButton());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    EXPECT_EQ(game.Rules.Level, 2);
    EXPECT_FALSE(ScreenFramework::IsShown(result->GetScreen()));
}

TEST_F(ResultTest, DefeatOffersATryAgain) {
    // The player owns a single sector with one troop, so its loss is the loss of the last sector
    // and ends the level.
    Play(Island(3, 2, {{0, 0, Owner::Player, 1}, {1, 0, Owner::Red, 60, SectorKind::HQ}}));
    // Orders the attack directly in Red's name, so the test does not wait for an enemy to decide
    // on one.
    game.SendTroops(game.Map.Sectors[1], game.Map.Sectors[0], 1, Owner::Red);
    Seconds(3);
    ASSERT_EQ(game.State, battle::GameState::Result);
    EXPECT_EQ(result->Title()->Value, "DEFEAT");
    EXPECT_EQ(result->Banner()->Color, Palette::Coral);
    EXPECT_EQ(result->MainButtonRef().Label->Value, "Try Again");
    EXPECT_EQ(result->MainButtonRef().Background->Color, Palette::Sky);
    const std::string body = result->Body()->Value;
    EXPECT_EQ(
        body.rfind(
            "Your last sector was captured.\nUpgrade in the Shop and strike back!\n\nPoints earned: <b>", 0),
        0u);
    EXPECT_FALSE(Contains(body, "victory bonus"));
    EXPECT_FALSE(Contains(body, "Loot"));

    TapNode(result->HomeButton());
    EXPECT_EQ(game.State, battle::GameState::Title);
    EXPECT_EQ(titleShown, 1);
}

TEST_F(ResultTest, OnlineMatchResults) {
    Play(TwoSidedIsland());
    // The match is not played: the fields a finished one would leave behind are filled in by hand,
    // which makes the texts below exact.
    game.Multiplayer = true;  // as an online match leaves the controller when it ends
    game.LevelPoints = 40;
    game.Elapsed = 65.9f;
    save.points = 90;
    pause->Open();  // a menu over the running match
    ASSERT_TRUE(pause->IsOpen());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    EXPECT_FALSE(pause->RestartButton()->ActiveSelf());
    EXPECT_EQ(pause->HomeLabel()->Value, "Leave battle");

    struct Case {
        bool victory;
        Owner winner;
        // When set, this replaces the usual verdict: the title becomes "BATTLE OVER", the reason
        // opens the text and the points line gives way to "No points this time."
        std::optional<std::string> reason;
        std::string title;
        Color banner;
        std::string body;
    };
    // 65.9 seconds are cut to 65, hence 1:05.
    const std::string tail = "Time: 1:05\nPoints to spend: <b>90</b>";
    const Case cases[] = {
        {false,
         Owner::Red,
         {},
         "DEFEAT",
         Palette::Coral,
         "The winner is <b>Crimson Legion</b>.\n\nPoints earned: <b>40</b>\n" + tail},
        {false,
         Owner::Neutral,
         {},
         "DEFEAT",
         Palette::Coral,
         "The winner is <b>nobody</b>.\n\nPoints earned: <b>40</b>\n" + tail},
        {true,
         Owner::Player,
         {},
         "VICTORY!",
         Palette::Leaf,
         "You are the last commander standing!\n\nPoints earned: <b>40</b>\n" + tail},
        {false, Owner::Neutral, "The host left the battle", "BATTLE OVER", Palette::Grape,
         "The host left the battle.\nNo points this time.\n\n" + tail},
    };
    int pausesHidden = 0;
    ResultLinks links;
    links.HidePause = [&] { ++pausesHidden; };
    // A separate result screen with its own links, so the counter sees only the calls made by the
    // loop below.
    ResultScreen matchResult(*screens, game, save, links);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        game.LastResultVictory = c.victory;
        game.LastWinner = c.winner;
        game.LastEndReason = c.reason;
        matchResult.ShowResult();
        EXPECT_EQ(matchResult.Title()->Value, c.title);
        EXPECT_EQ(matchResult.Banner()->Color, c.banner);
        EXPECT_EQ(matchResult.Body()->Value, c.body);
        EXPECT_EQ(matchResult.MainButtonRef().Label->Value, "Play again");
        EXPECT_EQ(matchResult.MainButtonRef().Background->Color, Palette::Sky);
    }
    // Each of the four results must close an open pause menu, or it would stay up together with
    // the result.
    EXPECT_EQ(pausesHidden, 4);
}

// Fractions are cut off, not rounded: 59.99 stays 0:59 and never turns into 0:60 or 1:00. Minutes
// are not padded, seconds always have two digits.
TEST(ResultTimeTest, MinutesAndTwoDigitSeconds) {
    EXPECT_EQ(ResultScreen::FormatTime(65.9f), "1:05");
    EXPECT_EQ(ResultScreen::FormatTime(0.7f), "0:00");
    EXPECT_EQ(ResultScreen::FormatTime(600), "10:00");
    EXPECT_EQ(ResultScreen::FormatTime(59.99f), "0:59");
}

}  // namespace
}  // namespace presentation_test
