/*
 * Works the screens that lie over the battle: a plain one from the screen framework, the pause
 * screen and the result screen. The tests start a battle, bring a screen up by a button, by
 * pausing the game or by fighting to the end, and check both what it shows and what the game does
 * behind it. An offline pause stops the battle, while an online match runs on, so many checks pair
 * a screen with the game's state or elapsed time. Points are read from the save in memory or
 * loaded again from the store.
 */
#include "battle_ui_fixture.h"
#include "presentation/ui_kit.h"

namespace presentation_test {
namespace {

// The red castle holds a single soldier, so one march with half of the player's 30 is enough to
// win the level.
battle::GameMap TwoSidedIsland() {
    return Island(3, 2,
                  {{0, 0, Owner::Player, 30, SectorKind::HQ},
                   {1, 0, Owner::Neutral, 2},
                   {0, 1, Owner::Red, 1, SectorKind::HQ}});
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- screens over the battle ----

using ScreenFrameworkTest = BattleUiTest;

TEST_F(ScreenFrameworkTest, AShownScreenCatchesEveryTouch) {
    Play(TwoSidedIsland());
    // The castle is selected when the battle starts and a tap toggles it. From an empty selection,
    // a tap that got through the screen would show as a selected castle.
    TapSector(0);  // deselects the castle
    ASSERT_EQ(game.Selected, nullptr);
    Screen screen = screens->MakeScreen("Title", {1, 0.98f, 0.9f, 0});  // fully transparent, still in the way
    screens->Show(screen);
    Frames(1);
    TapSector(0);
    EXPECT_EQ(game.Selected, nullptr);
    screens->Hide(screen);
    // The same tap works again right after hiding, with no frame in between.
    TapSector(0);
    EXPECT_EQ(game.Selected, &game.Map.Sectors[0]);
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
    // The finger stays down on Resume while time passes, so the squeeze of the button can be seen;
    // the button acts only when the finger is lifted below.
    events.PointerDown(0, events.NodeToScreen(pause->ResumeButton()));
    const float glowBefore = ViewOf(0)->Glow()->Color.a;
    // With the time scale at 0, these 0.3 seconds pass for the screens but not for the battle.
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
    // Set after the start, which turns the running battle into an online one; for the host too,
    // the pause button then opens the screen without stopping the time.
    game.Multiplayer = true;  // the host of an online battle
    game.IsHost = true;
    TapNode(hud->PauseButton());
    EXPECT_TRUE(pause->IsOpen());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    EXPECT_EQ(engine::Time().TimeScale(), 1);
    const float elapsed = game.Elapsed;
    Seconds(1);
    // The tolerance leaves room for a few frames more or less in the simulated second.
    EXPECT_NEAR(game.Elapsed, elapsed + 1, 0.05f);

    TapNode(pause->ResumeButton());
    Frames(1);
    EXPECT_FALSE(pause->IsOpen());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    EXPECT_GT(game.Elapsed, elapsed + 1);
}

TEST_F(PauseTest, APausedBattleBringsThePauseScreenBack) {
    Play(TwoSidedIsland());
    // Pauses the game itself and not through the button. The screen must notice the state by the
    // next frame and open.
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
    // Read back from the store, so the points outlast the restart on disk as well as in memory.
    EXPECT_EQ(progression::SaveData::Load(store).points, 25);  // restart keeps the points
    Frames(1);
    EXPECT_FALSE(pause->IsOpen());

    TapNode(hud->PauseButton());
    TapNode(pause->HomeButton());
    EXPECT_EQ(game.State, battle::GameState::Title);
    // Going home must call for the title screen exactly once.
    EXPECT_EQ(titleShown, 1);
}

// ---- result ----

using ResultTest = BattleUiTest;

TEST_F(ResultTest, VictoryShowsPointsBonusLootTimeAndTheNextLevel) {
    Play(TwoSidedIsland());
    // Sends about 15 against 1. The three seconds below give the march time to arrive and the
    // result to appear.
    DragSectors(0, 2);
    Seconds(3);
    ASSERT_EQ(game.State, battle::GameState::Result);
    ASSERT_TRUE(game.LastResultVictory);
    EXPECT_TRUE(ScreenFramework::IsShown(result->GetScreen()));
    EXPECT_EQ(result->Title()->Value, "VICTORY!");
    EXPECT_EQ(result->Banner()->Color, Palette::Leaf);
    EXPECT_TRUE(result->Star()->GetNode()->ActiveSelf());
    EXPECT_EQ(result->MainButtonRef().Label->Value, "Next Level 2");
    EXPECT_EQ(result->MainButtonRef().Background->Color, Palette::Leaf);
    // Points, bonus and loot depend on how the battle went, so the expected text is put together
    // from the game's own values. The loot line is there only if something was found.
    std::string expected = "All enemy castles have fallen!\n\nPoints earned: <b>" +
                           std::to_string(game.LevelPoints) + "</b>  (includes " +
                           std::to_string(game.LastResultBonus) + " victory bonus)";
    if (game.LastResultLoot)
        expected += "\nLoot: <b>" + *game.LastResultLoot + "</b> (trade it on the Market)";
    expected += "\nTime: " + ResultScreen::FormatTime(game.Elapsed) + "\nPoints to spend: <b>" +
                std::to_string(save.points) + "</b>";
    EXPECT_EQ(result->Body()->Value, expected);
    // Confirms that the level was won in under ten seconds: 3.2 seconds, for example, reads 0:03.
    EXPECT_TRUE(Contains(expected, "\nTime: 0:0"));

    TapNode(result->MainButton());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    EXPECT_EQ(game.Rules.Level, 2);
    EXPECT_FALSE(ScreenFramework::IsShown(result->GetScreen()));
}

TEST_F(ResultTest, DefeatOffersATryAgain) {
    // The player has one soldier in a single sector and no castle, so losing that sector ends the
    // battle.
    Play(Island(3, 2, {{0, 0, Owner::Player, 1}, {1, 0, Owner::Red, 60, SectorKind::HQ}}));
    // A share of 1 sends all of the red troops.
    game.SendTroops(game.Map.Sectors[1], game.Map.Sectors[0], 1, Owner::Red);
    Seconds(3);
    ASSERT_EQ(game.State, battle::GameState::Result);
    EXPECT_EQ(result->Title()->Value, "DEFEAT");
    EXPECT_EQ(result->Banner()->Color, Palette::Coral);
    EXPECT_FALSE(result->Star()->GetNode()->ActiveSelf()) << "the star is the victory's";
    EXPECT_EQ(result->MainButtonRef().Label->Value, "Try Again");
    EXPECT_EQ(result->MainButtonRef().Background->Color, Palette::Sky);
    const std::string body = result->Body()->Value;
    // Only the beginning is compared, because the points that follow are not fixed.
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
    game.Multiplayer = true;  // as an online match leaves the controller when it ends
    // Fixed values make the expected texts exact: 65.9 seconds read 1:05 and 90 points are left to
    // spend.
    game.LevelPoints = 40;
    game.Elapsed = 65.9f;
    save.points = 90;
    pause->Open();  // a menu over the running match
    ASSERT_TRUE(pause->IsOpen());
    EXPECT_EQ(game.State, battle::GameState::Playing);
    // An online match cannot be restarted by one player, so only leaving it is offered.
    EXPECT_FALSE(pause->RestartButton()->ActiveSelf());
    EXPECT_EQ(pause->HomeLabel()->Value, "Leave battle");

    struct Case {
        bool victory;
        Owner winner;
        // When set, the reason decides the text: the title becomes BATTLE OVER, and neither a
        // winner nor points are named. When empty, victory and winner decide, and a neutral winner
        // is called nobody.
        std::optional<std::string> reason;
        std::string title;
        Color banner;
        std::string body;
    };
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
    // A second result screen with its own links, so that its calls to hide the pause screen can be
    // counted. The counter must outlive it, as the link holds a reference.
    ResultScreen matchResult(*screens, game, save, links);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        game.LastResultVictory = c.victory;
        game.LastWinner = c.winner;
        game.LastEndReason = c.reason;
        matchResult.ShowResult();
        EXPECT_EQ(matchResult.Title()->Value, c.title);
        EXPECT_EQ(matchResult.Banner()->Color, c.banner);
        EXPECT_EQ(matchResult.Star()->GetNode()->ActiveSelf(), c.victory);
        EXPECT_EQ(matchResult.Body()->Value, c.body);
        // The same button in each case, even after a victory, since an online match has no next
        // level.
        EXPECT_EQ(matchResult.MainButtonRef().Label->Value, "Play again");
        EXPECT_EQ(matchResult.MainButtonRef().Background->Color, Palette::Sky);
    }
    // One call for each of the four results shown, so a menu left open does not cover the result.
    EXPECT_EQ(pausesHidden, 4);
}

TEST(ResultTimeTest, MinutesAndTwoDigitSeconds) {
    EXPECT_EQ(ResultScreen::FormatTime(65.9f), "1:05");
    EXPECT_EQ(ResultScreen::FormatTime(0.7f), "0:00");
    EXPECT_EQ(ResultScreen::FormatTime(600), "10:00");
    EXPECT_EQ(ResultScreen::FormatTime(59.99f), "0:59");
}

}  // namespace
}  // namespace presentation_test
