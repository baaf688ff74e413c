// The campaign through the real interface: start-up, the title, PLAY, sending troops by finger,
// pausing, restarting, winning and losing.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "presentation/palette.h"

namespace app_test {
namespace {

using battle::GameState;
using presentation::Palette;
using presentation::ScreenFramework;

// Plays the campaign with simulated taps, drags and key presses, then checks the battle state, the
// text on the screens and the save. Tests run either on the island the game generates for the
// level or on a small hand-made one whose troop counts settle the outcome in advance. A hand-made
// map goes in while the title is up, PLAY starts it, and frames then run until the battle ends and
// the result screen can be read. Points and level live in the save, so several tests compare it
// across a restart, a win or a loss.
class CampaignTest : public GameTest {
  protected:
    // Puts the level on a hand-made island, then starts it from the title.
    void PlayOn(battle::GameMap map) {
        // The map goes in before PLAY is pressed, so the battle starts on it. The helper returns
        // void because ASSERT_EQ needs that, and a failed ASSERT leaves only this helper: the
        // calling test still runs on, with the failure recorded.
        Game().UseMap(std::move(map));
        PressPlay();
        ASSERT_EQ(Game().State, GameState::Playing);
    }
    bool Ended() { return Game().State == GameState::Result; }
    // Takes the only enemy castle of a two-sector island.
    void WinQuickly() {
        // 100 troops against 1, and the red castle is the only enemy sector, so a single march
        // decides the battle. The drag below relies on the sectors keeping the order of this list.
        PlayOn(Island(2, 1,
                      {{0, 0, Owner::Player, 100, battle::SectorKind::HQ},
                       {1, 0, Owner::Red, 1, battle::SectorKind::HQ}}));
        Drag(SectorNode(Game().Map.Sectors[0]), SectorNode(Game().Map.Sectors[1]));
        ASSERT_TRUE(RunUntil([&] { return Ended(); }, 20));
        // The state turns to Result first; the extra frames give the result screen time to come up
        // before a test reads or taps it.
        Frames(20);
    }
    std::string ResultTitle() { return Ui().Result().Title()->Value; }
    std::string ResultBody() { return Ui().Result().Body()->Value; }
    std::string ResultMain() { return LabelOf(Ui().Result().MainButton()); }

    // The castle's neighbour that falls most easily.
    battle::Sector& WeakestNeighbour(const battle::Sector& castle) {
        // Ranks neutral neighbours by troops times defence multiplier, not by troops alone: 10
        // troops at 1.5 count as 15 and lose to 12 troops at 1.0. On a tie the earlier neighbour
        // stays. The castle must have at least one neutral neighbour.
        battle::Sector* weakest = nullptr;
        for (battle::Sector* n : castle.Neighbors)
            if (n->Owner == Owner::Neutral &&
                (!weakest || n->Troops * n->DefenseMultiplier(Game().Rules) <
                                 weakest->Troops * weakest->DefenseMultiplier(Game().Rules)))
                weakest = n;
        EXPECT_NE(weakest, nullptr) << "the castle has no neutral neighbour";
        return *weakest;
    }
};

TEST_F(CampaignTest, StartsOnTheTitleOverTheFirstIslandOffline) {
    EXPECT_EQ(Game().State, GameState::Title);
    EXPECT_EQ(Save().level, 1);
    // Compares the number of sectors only, not their layout.
    EXPECT_EQ(Game().Map.Sectors.size(), battle::GameMap::Generate(1, 80, 0).Sectors.size());
    EXPECT_NE(Ui().IslandView().ViewOf(0), nullptr) << "the island is drawn behind the title";

    menus::TitleScreen& title = Ui().Title();
    EXPECT_TRUE(title.IsOpen());
    EXPECT_EQ(title.LevelText()->Value, "Campaign level 1");
    EXPECT_EQ(title.PointsText()->Value, "0 points to spend   ·   0 lifetime");
    EXPECT_EQ(title.NetText()->Value,
              "Offline play against bots. Sign in from Online & Settings for multiplayer, the Market and "
              "leaderboards");
    EXPECT_EQ(title.MultiplayerButton().Background->Color, Palette::Lighten(Palette::Sky, 0.5f));
    EXPECT_EQ(title.NameField()->GetText(), "");
    for (presentation::Screen hidden : {Ui().Shop().GetScreen(), Ui().Help().GetScreen(),
                                        Ui().Pause().GetScreen(), Ui().Result().GetScreen()})
        EXPECT_FALSE(ScreenFramework::IsShown(hidden));
}

TEST_F(CampaignTest, PlayStartsTheBattleWithoutAName) {
    PressPlay();
    EXPECT_EQ(Game().State, GameState::Playing);
    EXPECT_FALSE(Ui().Title().IsOpen());
    EXPECT_EQ(ToastText(), "Level 1: capture every enemy castle!");
    // Play begins with the castle already selected, which the tap tests below depend on.
    EXPECT_EQ(Game().Selected, &PlayerCastle());
}

TEST_F(CampaignTest, FingerOnTheIslandSendsTroopsFromTheCastle) {
    PressPlay();
    battle::Sector& castle = PlayerCastle();
    battle::Sector& target = WeakestNeighbour(castle);

    Drag(SectorNode(castle), SectorNode(target));
    ASSERT_EQ(Game().Marches().size(), 1u) << "a drag from the castle to a neighbour makes a march";
    EXPECT_EQ(Game().Marches()[0].From, &castle);
    EXPECT_EQ(Game().Marches()[0].To, &target);
    EXPECT_EQ(Game().Marches()[0].Owner, Owner::Player);

    // No source is named here: the castle is still selected after the drag, so the tap sends from
    // it. The new march is added behind the first, hence index 1 below.
    Tap(SectorNode(target));
    ASSERT_EQ(Game().Marches().size(), 2u) << "a tap on a neighbour sends another wave";
    EXPECT_EQ(Game().Marches()[1].From, &castle);
}

TEST_F(CampaignTest, ATapOnANeighbourWithNothingSelectedSendsFromTheStrongestSector) {
    // The neutral sector lies between the castle with 5 troops and a plain sector with 40, so a
    // march from sector 2 shows that strength decides and not being the castle.
    PlayOn(Island(4, 1,
                  {{0, 0, Owner::Player, 5, battle::SectorKind::HQ},
                   {1, 0, Owner::Neutral, 3},
                   {2, 0, Owner::Player, 40},
                   {3, 0, Owner::Red, 10, battle::SectorKind::HQ}}));
    auto& sectors = Game().Map.Sectors;
    Tap(SectorNode(sectors[0]));  // the castle starts selected: a second tap lets go of it
    ASSERT_EQ(Game().Selected, nullptr);

    Tap(SectorNode(sectors[1]));
    ASSERT_EQ(Game().Marches().size(), 1u);
    EXPECT_EQ(Game().Marches()[0].From, &sectors[2]);
    EXPECT_EQ(Game().Marches()[0].To, &sectors[1]);
}

TEST_F(CampaignTest, RestartFromThePauseScreenKeepsThePointsEarned) {
    PressPlay();
    // The whole garrison goes, so that one march is enough to take the neighbour.
    Game().SetSendPercent(100);
    battle::Sector& castle = PlayerCastle();
    battle::Sector& target = WeakestNeighbour(castle);
    Drag(SectorNode(castle), SectorNode(target));
    // An empty list would also fit a drag that sent nothing, so the owner is checked next.
    ASSERT_TRUE(RunUntil([&] { return Game().Marches().empty(); }, 10));
    ASSERT_EQ(target.Owner, Owner::Player) << "Send All from the castle takes the weakest neighbour";
    const int earned = Save().points;
    // With 0 points earned, the comparison after the restart would prove nothing.
    ASSERT_GT(earned, 0);

    Tap(Ui().HudView().PauseButton());
    EXPECT_EQ(Game().State, GameState::Paused);
    EXPECT_TRUE(Ui().Pause().IsOpen());
    Tap(Ui().Pause().RestartButton());

    EXPECT_EQ(Game().State, GameState::Playing);
    EXPECT_LT(Game().Elapsed, 0.5f) << "the level starts over";
    // Looked up again, since `castle` was taken from the battle before the restart.
    EXPECT_EQ(PlayerCastle().Owner, Owner::Player);
    EXPECT_EQ(Save().points, earned);
    // A second store opened on the same file reads what was written to it, not the save held in
    // memory.
    engine::KeyValueStore stored(storeFile);
    EXPECT_EQ(progression::SaveData::Load(stored).points, earned) << "and they are stored";
}

TEST_F(CampaignTest, HomeFromThePauseScreenReturnsToTheTitle) {
    PressPlay();
    Tap(Ui().HudView().PauseButton());
    Tap(Ui().Pause().HomeButton());
    Frames(20);
    EXPECT_EQ(Game().State, GameState::Title);
    EXPECT_TRUE(Ui().Title().IsOpen());
    EXPECT_FALSE(Ui().Pause().IsOpen());
}

TEST_F(CampaignTest, VictoryShowsTheResultAndLeadsToTheNextLevel) {
    WinQuickly();

    EXPECT_TRUE(ScreenFramework::IsShown(Ui().Result().GetScreen()));
    EXPECT_EQ(ResultTitle(), "VICTORY!");
    EXPECT_EQ(Ui().Result().Banner()->Color, Palette::Leaf);
    const std::string body = ResultBody();
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(body.rfind("All enemy castles have fallen!\n\n", 0), 0u) << body;
    EXPECT_NE(body.find("Points earned: <b>" + std::to_string(Game().LevelPoints) + "</b>  (includes " +
                        std::to_string(Game().LastResultBonus) + " victory bonus)"),
              std::string::npos)
        << body;
    // Without loot this searches for "?" instead of throwing, as value() would.
    EXPECT_NE(
        body.find("\nLoot: <b>" + Game().LastResultLoot.value_or("?") + "</b> (trade it on the Market)"),
        std::string::npos)
        << body;
    // The last digit is left open: 0:00 to 0:09 pass and 0:10 fails, so the win must take under
    // ten seconds.
    EXPECT_NE(body.find("\nTime: 0:0"), std::string::npos) << body;
    EXPECT_NE(body.find("\nPoints to spend: <b>" + std::to_string(Save().points) + "</b>"),
              std::string::npos);
    EXPECT_EQ(ResultMain(), "Next Level 2");

    Tap(Ui().Result().MainButton());
    EXPECT_EQ(Game().State, GameState::Playing);
    EXPECT_EQ(Save().level, 2);
    // The next level is played on its generated island, no longer on the hand-made one.
    EXPECT_EQ(Game().Map.Sectors.size(), battle::GameMap::Generate(2, 80, 0).Sectors.size());
}

TEST_F(CampaignTest, TheWonLevelStaysNamedBehindItsResultUntilThePlayerMovesOn) {
    WinQuickly();
    // The save moves on at the moment of victory, while the HUD still names the level just won.
    ASSERT_EQ(Save().level, 2);
    engine::ui::Text* hudLevel = Ui().HudView().LevelText();
    EXPECT_EQ(hudLevel->Value, "Level 1");
    EXPECT_EQ(ResultMain(), "Next Level 2");

    // A purchase from the result screen recomputes the rules, still for the island behind it.
    Save().points = 10000;
    Tap(Ui().Result().ShopButton());
    Frames(20);
    // The button is found by its price label, so a new price for the first upgrade must be changed
    // here too.
    Tap(Find("Btn_120 pts"));
    EXPECT_EQ(Save().speedLevel, 1);
    EXPECT_EQ(Game().Rules.Level, 1);
    EXPECT_EQ(hudLevel->Value, "Level 1");
    // Closes the shop, so that the tap below reaches the result screen.
    PressKey(SDLK_ESCAPE);

    Tap(Ui().Result().MainButton());
    EXPECT_EQ(hudLevel->Value, "Level 2");
    EXPECT_EQ(Game().Rules.Level, 2);
}

TEST_F(CampaignTest, TheResultScreenOpensTheShopOverItselfAndGoesHome) {
    WinQuickly();
    // Set after the win, so the shop shows 1234 only if it reads the save again on opening.
    Save().points = 1234;
    Tap(Ui().Result().ShopButton());
    Frames(20);
    presentation::Screen shop = Ui().Shop().GetScreen(), result = Ui().Result().GetScreen();
    ASSERT_TRUE(ScreenFramework::IsShown(shop));
    // Among siblings, the higher index is drawn later and so lies on top.
    EXPECT_GT(shop->GetNode()->SiblingIndex(), result->GetNode()->SiblingIndex()) << "in front";
    EXPECT_EQ(Ui().Shop().PointsText()->Value, "1234 points") << "refreshed as it opens";

    PressKey(SDLK_ESCAPE);
    EXPECT_FALSE(ScreenFramework::IsShown(shop));
    EXPECT_TRUE(ScreenFramework::IsShown(result)) << "the result stays beneath";

    Tap(Ui().Result().HomeButton());
    Frames(20);
    EXPECT_EQ(Game().State, GameState::Title);
    EXPECT_TRUE(Ui().Title().IsOpen());
    EXPECT_EQ(Ui().Title().LevelText()->Value, "Campaign level 2");
}

TEST_F(CampaignTest, DefeatOffersToTryAgain) {
    // One troop faces 400 and the test sends no orders, so the loss comes from the bots alone.
    PlayOn(Island(
        2, 1,
        {{0, 0, Owner::Player, 1, battle::SectorKind::HQ}, {1, 0, Owner::Red, 400, battle::SectorKind::HQ}}));
    ASSERT_TRUE(RunUntil([&] { return Ended(); }, 60)) << "the bots take the player's only sector";
    Frames(20);

    EXPECT_EQ(ResultTitle(), "DEFEAT");
    EXPECT_EQ(Ui().Result().Banner()->Color, Palette::Coral);
    EXPECT_EQ(
        ResultBody().rfind("Your last sector was captured.\nUpgrade in the Shop and strike back!\n\n", 0),
        0u);
    EXPECT_EQ(ResultBody().find("victory bonus"), std::string::npos);
    EXPECT_EQ(ResultMain(), "Try Again");

    Tap(Ui().Result().MainButton());
    EXPECT_EQ(Game().State, GameState::Playing);
    // A loss leaves the level as it was, so the main button replays level 1.
    EXPECT_EQ(Save().level, 1);
}

TEST_F(CampaignTest, EscapePausesABattleAndClosesScreensElsewhere) {
    Tap(Find("Btn_? How to play"));
    ASSERT_TRUE(ScreenFramework::IsShown(Ui().Help().GetScreen()));
    PressKey(SDLK_ESCAPE);
    EXPECT_FALSE(ScreenFramework::IsShown(Ui().Help().GetScreen()));
    EXPECT_TRUE(Ui().Title().IsOpen());
    EXPECT_EQ(Game().State, GameState::Title);

    // The same key now opens the pause screen, because a battle is running.
    PressPlay();
    PressKey(SDLK_ESCAPE);
    EXPECT_EQ(Game().State, GameState::Paused);
    EXPECT_TRUE(Ui().Pause().IsOpen());
}

TEST_F(CampaignTest, GoingToTheBackgroundSavesAndPausesTheBattle) {
    PressPlay();
    const float elapsed = Game().Elapsed;
    Boot().OnBackground(true);
    EXPECT_EQ(Game().State, GameState::Paused);
    // Read while still in the background: the save must be in the file before the player returns.
    engine::KeyValueStore stored(storeFile);
    EXPECT_TRUE(stored.HasKey(progression::SaveData::StorageKey));

    Boot().OnBackground(false);
    Frames(30);
    EXPECT_EQ(Game().State, GameState::Paused) << "coming back changes nothing";
    EXPECT_TRUE(Ui().Pause().IsOpen()) << "the pause screen shows itself";
    // Measured from before the app left the foreground, so neither the switch nor the 30 frames
    // may add battle time.
    EXPECT_FLOAT_EQ(Game().Elapsed, elapsed);

    Tap(Ui().Pause().ResumeButton());
    EXPECT_EQ(Game().State, GameState::Playing);
}

}  // namespace
}  // namespace app_test
