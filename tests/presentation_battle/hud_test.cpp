/*
 * Compares the HUD's texts, colours and buttons with the battle, the save and the rally state
 * behind them. A test starts a battle with Play, changes the state directly or by tapping a
 * button, and then lets a frame pass or calls Update on the HUD so that the change shows. Tables
 * of cases cover the ranking pills, the send share and the sector information. Expected texts are
 * written out with their line breaks and size tags, so a change of wording has to be made here as
 * well.
 */
#include "battle_ui_fixture.h"
#include "support/contrast.h"

namespace presentation_test {
namespace {

using HudTest = BattleUiTest;

// Sectors 0, 1 and 2 in the order of the cells. No terrain is given, so both castles are expected
// to show the same defence of x1.40.
battle::GameMap TwoSidedIsland() {
    return Island(3, 2,
                  {{0, 0, Owner::Player, 30, SectorKind::HQ},
                   {1, 0, Owner::Neutral, 2},
                   {0, 1, Owner::Red, 3, SectorKind::HQ}});
}

// Reads the pills in the order of the row, which is their rank. Pills left from an earlier battle
// or switched off are skipped, so one HUD can be checked over several battles.
std::vector<std::string> PillTexts(const Hud& hud) {
    std::vector<std::string> texts;
    const Node* row = hud.FactionRow();
    for (int i = 0; i < row->ChildCount(); ++i) {
        const Node* pill = row->Child(i);
        if (pill->IsDestroyed() || !pill->ActiveSelf()) continue;
        texts.push_back(pill->FindChild("T")->GetComponent<engine::ui::Text>()->Value);
    }
    return texts;
}

TEST_F(HudTest, KeepsItsFirstTextsBeforeTheFirstBattle) {
    // No battle is started here: two frames must pass without the HUD needing a map or changing
    // its first texts.
    Frames(2);
    EXPECT_EQ(hud->InfoTitle()->Value, "Your Headquarters");
    EXPECT_EQ(hud->SendLabel()->Value, "Send 50%");
    EXPECT_EQ(hud->GoldRateText()->Value, "+0/s");
    EXPECT_TRUE(hud->FactionPills().empty());
}

TEST_F(HudTest, TopBarShowsLevelGoldAndPoints) {
    // Set before the battle starts, so the points come from the save and not from anything earned
    // in this battle.
    save.points = 345;
    Play(TwoSidedIsland());
    EXPECT_EQ(hud->LevelText()->Value, "Level 1");
    EXPECT_EQ(hud->GoldText()->Value, std::to_string(static_cast<int>(std::floor(game.Gold()))));
    char rate[16];
    // In a battle the rate has one decimal, so 2 gold a second reads "+2.0/s", unlike the "+0/s"
    // shown before the first one.
    std::snprintf(rate, sizeof rate, "+%.1f/s", game.GoldPerSecond());
    EXPECT_EQ(hud->GoldRateText()->Value, rate);
    EXPECT_EQ(hud->PointsText()->Value, "345");
    // Values beside an icon start after it; the level stands alone in the middle of its chip.
    EXPECT_EQ(hud->GoldText()->Alignment, engine::ui::TextAnchor::MiddleLeft);
    EXPECT_EQ(hud->PointsText()->Alignment, engine::ui::TextAnchor::MiddleLeft);
    EXPECT_EQ(hud->LevelText()->Alignment, engine::ui::TextAnchor::MiddleCenter);
    EXPECT_FLOAT_EQ(hud->GoldText()->GetNode()->OffsetMin().x, 76);
}

// Sides are ranked by the number of sectors they hold, and the player goes first among equals. In
// the first case Orange is listed as an enemy but holds nothing, so it comes last with an X and a
// faded pill. In the second, Violet's 2 beat the player's 1, and the Warlord, also with 1, stands
// behind the player although the list of enemies does not name him.
TEST_F(HudTest, PillsRankSidesByTheirSectors) {
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        std::vector<Owner> enemies;
        std::vector<std::string> pills;
        float fadedAlpha;  // of the last pill
    };
    const std::vector<Case> cases = {
        {"the player leads on a tie; an empty side shows X",
         {{0, 0, Owner::Player, 5, SectorKind::HQ}, {1, 0, Owner::Red, 5, SectorKind::HQ}},
         {Owner::Red, Owner::Orange},
         {"1. You 1", "2. Crimson 1", "3. Sunfire X"},
         0.35f},
        {"a Warlord already on the map has a pill",
         {{0, 0, Owner::Player, 5, SectorKind::HQ},
          {1, 0, Owner::Purple, 5},
          {2, 0, Owner::Purple, 5, SectorKind::HQ},
          {0, 1, Owner::Boss, 5, SectorKind::BossLair}},
         {Owner::Purple},
         {"1. Violet 2", "2. You 1", "3. Warlord 1"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts a new battle on the same HUD, so the pills of the case before must make
        // way for the new ones.
        Play(Island(3, 2, c.cells, c.enemies));
        EXPECT_EQ(PillTexts(*hud), c.pills);
        const Node* row = hud->FactionRow();
        // Takes the row's last child as it is, without the filter in PillTexts, so the last node
        // in the row has to be the last pill.
        EXPECT_FLOAT_EQ(row->Child(row->ChildCount() - 1)->GetGraphic()->Color.a, c.fadedAlpha);
    }
}

TEST_F(HudTest, AWarlordArrivingLaterGetsNoPillUntilTheNextMap) {
    Play(TwoSidedIsland());
    // Handing the neutral sector to the Warlord in mid-battle changes the owners on the map but
    // not the set of pills, which was settled when the map came up.
    game.Map.Sectors[1].Owner = Owner::Boss;
    Frames(1);
    EXPECT_EQ(PillTexts(*hud), (std::vector<std::string>{"1. You 1", "2. Crimson 1"}));
}

TEST_F(HudTest, SendSliderShowsTheShare) {
    Play(TwoSidedIsland());
    struct Case {
        int percent;
        const char* label;
        int lit;
    };
    for (const Case& c : {Case{25, "Send 25%", 1}, Case{50, "Send 50%", 2}, Case{75, "Send 75%", 3},
                          Case{100, "Send All", 4}}) {
        game.SetSendPercent(c.percent);
        Frames(1);
        EXPECT_EQ(hud->SendLabel()->Value, c.label);
        // The slider counts in steps of 25: 25 is step 1 and 100 is step 4, so the whole-number
        // division loses nothing.
        EXPECT_FLOAT_EQ(hud->SendSlider()->Value(), c.percent / 25);
        // As many ticks are fully opaque as there are steps in the share. At 50 ticks 0 and 1 have
        // alpha 1, ticks 2 and 3 have 0.55.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(hud->SendTick(i)->Color.a, i < c.lit ? 1.0f : 0.55f)
                << c.percent << " tick " << i;
    }
}

TEST_F(HudTest, MovingTheSliderSetsAndStoresTheShare) {
    Play(TwoSidedIsland());
    const Node* strip = hud->SendSlider()->GetNode()->FindChild("Slider");
    TapNode(strip->FindChild("Stop100"));
    EXPECT_EQ(game.SendPercent(), 100);
    const Vec2 left = CanvasCentre(strip->FindChild("Stop25"));
    // Drags from the last stop to the first, by way of a point 30 to the right of it, so the share
    // must follow a moving finger as well as a tap.
    stage.Events().DragAlong({CanvasCentre(strip->FindChild("Stop100")), left + Vec2{30, 0}, left});
    EXPECT_EQ(game.SendPercent(), 25);
    Frames(1);
    EXPECT_EQ(hud->SendLabel()->Value, "Send 25%");
    // Loads the save afresh from the store, which shows that the new share was written and not
    // just kept in memory.
    EXPECT_EQ(progression::SaveData::Load(store).sendPercent, 25);
}

TEST_F(HudTest, WallsButtonShowsThePriceAndWhetherWallsCanBeBuilt) {
    Play(TwoSidedIsland());  // the castle is selected and 80 gold is at hand
    // A reference, so the checks after later frames read the button as it is then.
    const UIKit::ButtonRef& walls = hud->FortButtonRef();
    // The colour of a button that cannot be used at the moment. It is the same whether walls are
    // being built, gold is short or nothing is selected; only the label and the text beside it
    // differ.
    const Color pale = Palette::Lighten(Palette::Leaf, 0.45f);
    EXPECT_EQ(walls.Label->Value, "Walls 60g");
    EXPECT_EQ(walls.Background->Color, Palette::Leaf);
    EXPECT_EQ(walls.Label->Color, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(walls.Label->GetNode()->GetComponent<engine::ui::Outline>()->Enabled);

    // Takes 60 of the 80 gold and starts the first level. The 20 left and the income of the next
    // seconds do not reach the 120 for the second level, which is why the button is still pale
    // after the walls stand.
    TapNode(hud->FortButton());
    Frames(1);
    EXPECT_GT(game.Map.Sectors[0].BuildTimer, 0);
    EXPECT_EQ(walls.Label->Value, "Walls 60g");  // the level under way is not built yet
    EXPECT_EQ(walls.Background->Color, pale);    // "Already building"
    // Greyed out, the label turns dark and unoutlined, readable on the pale green.
    EXPECT_GE(test_support::Contrast(walls.Label->Color, pale), 4.5);
    EXPECT_FALSE(walls.Label->GetNode()->GetComponent<engine::ui::Outline>()->Enabled);
    // The leading line break makes sure that the walls have a line of their own. While they are
    // being built the line names what they will bring; once finished it gives their level instead.
    EXPECT_NE(hud->InfoBody()->Value.find("\nBuilding walls: +30% defence, +20 troop cap"),
              std::string::npos);
    EXPECT_TRUE(ViewOf(0)->BuildBar()->ActiveSelf());

    Seconds(6.1);
    EXPECT_EQ(walls.Label->Value, "Walls 120g");
    EXPECT_EQ(walls.Background->Color, pale);  // not enough gold for the next level
    EXPECT_NE(hud->InfoBody()->Value.find("\nWalls Lv1: +30% defence, +20 troop cap"), std::string::npos);
    EXPECT_TRUE(ViewOf(0)->Fort(0)->GetNode()->ActiveSelf());

    // The castle has been selected since the battle began, so tapping it again deselects it.
    // Without a sector there is no price to show.
    TapSector(0);  // nothing selected
    Frames(1);
    EXPECT_EQ(walls.Label->Value, "Walls");
    EXPECT_EQ(walls.Background->Color, pale);
}

TEST_F(HudTest, SectorInformationDescribesTheSelection) {
    Play(TwoSidedIsland());
    ASSERT_EQ(game.Selected, &game.Map.Sectors[0]);
    const battle::Sector& castle = game.Map.Sectors[0];
    // The two escaped bytes are the UTF-8 form of the middle dot.
    EXPECT_EQ(hud->InfoTitle()->Value, "Headquarters  \xC2\xB7  Yours");
    EXPECT_EQ(hud->InfoTitle()->Color, Palette::Darken(Palette::Player, 0.85f));
    char cap[16];
    // Prints the cap without needless zeros: 50 gives "50" and 52.5 gives "52.5".
    std::snprintf(cap, sizeof cap, "%g", castle.Cap(game.Rules));
    EXPECT_EQ(hud->InfoBody()->Value, "Troops " + std::to_string(static_cast<int>(castle.Troops)) + " / " +
                                          cap +
                                          "    Defence x1.40\nCastle: capture every enemy castle to win");
    EXPECT_EQ(hud->HintText()->Value,
              "Tap or drag to a glowing neighbour to send troops \xC2\xB7 builders 0/1");

    struct Case {
        int sector;
        std::string title;
        Color color;
        std::string body;
    };
    const Case cases[] = {
        {1, "Grassland  \xC2\xB7  Unclaimed", Palette::Ink, "Troops 2    Defence x1.00"},
        {2, "Headquarters  \xC2\xB7  Crimson Legion", Palette::Darken(Palette::Red, 0.85f),
         "Troops 3    Defence x1.40\nCastle: capture every enemy castle to win"},
    };
    for (const Case& c : cases) {
        game.Selected = nullptr;  // the last inspected sector shows when none is selected
        game.Inspected = &game.Map.Sectors[static_cast<size_t>(c.sector)];
        // Updates the HUD alone and lets no battle time pass, so the troops stay at the numbers in
        // the table.
        hud->Update();
        EXPECT_EQ(hud->InfoTitle()->Value, c.title);
        EXPECT_EQ(hud->InfoTitle()->Color, c.color);
        // Compares only the start of the text, as more lines may follow. A text shorter than
        // expected still fails.
        EXPECT_EQ(hud->InfoBody()->Value.substr(0, c.body.size()), c.body);
    }
    EXPECT_EQ(hud->HintText()->Value, "Tap an enemy next to you to attack, or drag from your sector");

    // With neither a selected nor an inspected sector the panel falls back to its invitation to
    // tap.
    game.Inspected = nullptr;
    hud->Update();
    EXPECT_EQ(hud->InfoTitle()->Value, "Select a sector");
    EXPECT_EQ(hud->InfoBody()->Value, "Tap one of your sectors to command it.");
}

// Where a text's laid-out lines lie on the screen (an upper-left text fills its rectangle from the top).
engine::ui::Rect DrawnLines(const engine::ui::Text* text) {
    // The y axis points up, so the lines hang from the top edge y + height. In a rectangle 100
    // high, a layout of 60 covers 40 to 100. The lower left and upper right corners are turned
    // into screen pixels, and their difference is the size.
    const Node* node = text->GetNode();
    const engine::ui::Rect& rect = node->GetRect();
    const engine::ui::TextLayout& layout = text->Layout();
    const float top = rect.y + rect.height;
    const Vec2 a = node->LocalToScreen({rect.x, top - layout.height});
    const Vec2 b = node->LocalToScreen({rect.x + layout.width, top});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

TEST_F(HudTest, EveryLineOfTheSectorInformationShowsAboveTheButtons) {
    Play(Island(4, 2,
                {{0, 0, Owner::Player, 30, SectorKind::HQ},
                 {1, 0, Owner::Player, 12},
                 {2, 0, Owner::Player, 40, SectorKind::Core},
                 {3, 0, Owner::Boss, 60, SectorKind::BossLair},
                 {0, 1, Owner::Red, 3, SectorKind::HQ},
                 {1, 1, Owner::Neutral, 9}}));
    // Wall level and building time are written straight into the sector; a time above 0 stands for
    // walls under way. The number of lines is part of the check: a neutral sector has 1, and walls
    // add another, making 2.
    struct Case {
        const char* what;
        int sector;
        int fortLevel;
        float buildTimer;
        int lines;
    } cases[] = {
        {"your castle with walls", 0, 3, 0, 3},
        {"your castle, walls being built", 0, 0, 2, 3},
        {"your sector with walls", 1, 1, 0, 3},
        {"your sector, walls being built", 1, 0, 3, 3},
        {"your Core Sector with walls", 2, 2, 0, 3},
        {"the Warlord's lair with walls", 3, 1, 0, 3},
        {"an enemy castle with walls", 4, 2, 0, 3},
        {"a neutral sector with walls", 5, 1, 0, 2},
        {"a neutral sector", 5, 0, 0, 1},
    };
    const Node* buttons[] = {hud->SendSlider()->GetNode(), hud->FortButton(), hud->RallyButton()};
    for (const Case& c : cases) {
        battle::Sector& sector = game.Map.Sectors[static_cast<size_t>(c.sector)];
        sector.FortLevel = c.fortLevel;
        sector.BuildTimer = c.buildTimer;
        game.Selected = nullptr;
        game.Inspected = &sector;
        hud->Update();
        // Update only sets the texts. They must be laid out before their lines and the bounds of
        // the panel and buttons can be measured.
        stage.Layout();

        const engine::ui::Text* body = hud->InfoBody();
        // Also catches a line that grew too long and wrapped, since that raises the count.
        EXPECT_EQ(body->Layout().lineCount, c.lines) << c.what << ": " << body->Value;
        const engine::ui::Rect lines = DrawnLines(body);
        // The part shared with the panel equals the lines themselves only if they lie wholly
        // inside it.
        EXPECT_TRUE(hud->BottomPanel()->ScreenBounds().Intersect(lines) == lines)
            << c.what << ": inside the panel";
        EXPECT_TRUE(DrawnLines(hud->InfoTitle()).Intersect(lines).Empty()) << c.what << ": below the title";
        for (const Node* button : buttons)
            EXPECT_TRUE(button->ScreenBounds().Intersect(lines).Empty())
                << c.what << ": the text reaches into " << button->Name;
    }
}

TEST_F(HudTest, OfflineRallyCallIsGreyedAndNotClickable) {
    Play(TwoSidedIsland());
    const UIKit::ButtonRef& rallyButton = hud->RallyButtonRef();
    EXPECT_EQ(rallyButton.Label->Value, "Rally Call\n<size=22>go online to use</size>");
    EXPECT_EQ(rallyButton.Background->Color, Palette::Lighten(Palette::Coral, 0.45f));
    EXPECT_GE(test_support::Contrast(rallyButton.Label->Color, rallyButton.Background->Color), 4.5);
    EXPECT_FALSE(rallyButton.Button->Interactable);
    // Starting the battle may already have shown toasts, so the tap is judged by whether their
    // number grows.
    const size_t before = toasts.size();
    TapNode(hud->RallyButton());
    EXPECT_EQ(toasts.size(), before);
    EXPECT_EQ(rally.UsedToday(), 0);
}

TEST_F(HudTest, OnlineRallyCallIsFreeOnceThenExplainsTheWait) {
    online = true;
    Play(TwoSidedIsland());
    const UIKit::ButtonRef& rallyButton = hud->RallyButtonRef();
    EXPECT_EQ(rallyButton.Label->Value, "Rally Call\n<size=22>free: troops, gold, loot (10 left)</size>");
    EXPECT_EQ(rallyButton.Background->Color, Palette::Coral);
    // Copied before the tap, because the call adds troops to the castle at once.
    const float troops = game.Map.Sectors[0].Troops;
    TapNode(hud->RallyButton());
    EXPECT_EQ(rally.UsedToday(), 1);
    EXPECT_GT(game.Map.Sectors[0].Troops, troops);

    Frames(1);  // cooling down: pale, but a tap says why
    EXPECT_EQ(rallyButton.Background->Color, Palette::Lighten(Palette::Coral, 0.45f));
    // Unlike the offline button, this one still takes taps while it is pale, as the tap is what
    // brings up the reason for the wait.
    EXPECT_TRUE(rallyButton.Button->Interactable);
    // Searching backwards from position 0 can match only at the very start, so 0 means that the
    // label begins this way. The time left that follows is not compared.
    EXPECT_EQ(rallyButton.Label->Value.rfind("Rally Call\n<size=22>ready in ", 0), 0u);
    TapNode(hud->RallyButton());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), *rally.WhyNot());
    // The refused tap does not use up another of the day's calls.
    EXPECT_EQ(rally.UsedToday(), 1);
}

}  // namespace
}  // namespace presentation_test
