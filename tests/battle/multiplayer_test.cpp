// Online matches at unit level: the start, the host's checks of other players' commands, snapshots,
// the end and a room that closes.
#include "match_fixture.h"

namespace battle_test {

namespace {

// Player castle (0) next to a Red castle (1) and a neutral field (2); Orange (3) and Purple (4) far off.
GameMap Meadow() {
    // Sector ids follow the order of this list, and the tests name sectors by them. In this single
    // row sector 1 borders 0 and 2 but not 3, which the checks on commands rely on. Red's castle
    // starts with 30 troops, so the march sizes in the tests are shares of 30.
    return Island(5, 1,
                  {{0, 0, Owner::Player, 30, SectorKind::HQ},
                   {1, 0, Owner::Red, 30, SectorKind::HQ},
                   {2, 0, Owner::Neutral, 3},
                   {3, 0, Owner::Orange, 10, SectorKind::HQ},
                   {4, 0, Owner::Purple, 10, SectorKind::HQ}},
                  {Owner::Red, Owner::Orange, Owner::Purple});
}

// A snapshot of that island with the given owners and nothing else going on.
records::StateMsg MeadowState(std::vector<int> owners) {
    // Each list holds five entries, one for each sector of Meadow in id order. A list of another
    // length makes the game drop the whole snapshot, so a sector added to Meadow needs an entry in
    // each of them. The time and the marches are left for the test to fill in.
    records::StateMsg st;
    st.troops = {30, 30, 3, 10, 10};
    st.build_timer = st.build_total = {0, 0, 0, 0, 0};
    st.owner = std::move(owners);
    st.fort_level = {0, 0, 0, 0, 0};
    // 1 where Meadow has a castle, 0 for the neutral field.
    st.kind = {1, 1, 0, 1, 1};
    st.terrain = {0, 0, 0, 0, 0};
    return st;
}

// One bit for a side, as the human mask stores them. With Player at 1 and Red at 2, the two
// together give 2 | 4 = 6.
constexpr int Bit(Owner side) {
    return 1 << Index(side);
}

}  // namespace

// Each test gets its own game, save and link, but the rows of a table inside one test share them.
// Such loops therefore put a new TestMatchLink in place first, which drops old messages, counters
// and handlers. The start helpers then call Init again, so the handlers are subscribed on the
// emptied link before anything is delivered.
class Multiplayer : public MatchTest {};

// StartOn plays both ends with one controller: it acts as u0 while the start is built, then turns
// into the row's user before the start is delivered. The guest rows therefore read a start that a
// real host build produced.
TEST_F(Multiplayer, TheHostsStartSeatsEveryoneOnTheirSide) {
    const struct {
        int seats;
        std::string me;
        Owner side;
        bool host;
    } table[] = {
        {2, "u0", Owner::Player, true},
        {2, "u1", Owner::Red, false},
        {4, "u3", Owner::Purple, false},
        {2, "u7", Owner::Neutral, false},  // not seated: watches only
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.me);
        // Without an empty link the second row would find two starts, and StartOn's check for
        // exactly one would fail.
        link = TestMatchLink();
        view.Clear();
        StartOn(row.seats, row.me);
        const records::StartMsg& start = link.starts.back();
        EXPECT_EQ(start.level, 5);
        EXPECT_EQ(start.users.size(), static_cast<size_t>(row.seats));
        EXPECT_EQ(start.sides[0], Index(Owner::Player));
        EXPECT_EQ(start.sides[1], Index(Owner::Red));
        EXPECT_EQ(start.names[1], "Cmdr1");

        EXPECT_EQ(game.State, GameState::Playing);
        EXPECT_TRUE(game.Multiplayer);
        EXPECT_EQ(game.IsHost, row.host);
        EXPECT_EQ(game.Me, row.side);
        EXPECT_EQ(game.Rules.Level, 5);
        int humans = 0;
        // Seats take their sides in Sides4 order, so two seats give the bits of Player and Red,
        // and four seats give all four. The watcher u7 does not change the mask: it counts the
        // seats in the room, not who is looking.
        for (int k = 0; k < row.seats; ++k) humans |= Bit(GameController::Sides4[k]);
        EXPECT_EQ(game.Rules.HumanMask, humans) << "the free seats' sides are bots from the start";
        for (Owner side : game.Sides()) EXPECT_FLOAT_EQ(game.GoldOf(side), 80);
        EXPECT_EQ(game.Map.Sectors.size(), start.map.col.size());
        EXPECT_EQ(game.SideName(Owner::Red), row.me == "u1" ? "You" : "Cmdr1");
        // A watcher has no castle to select. For the others the null check has to be an ASSERT,
        // because the line after it dereferences the selection.
        if (row.side != Owner::Neutral) {
            ASSERT_NE(game.Selected, nullptr) << "the player's castle is selected";
            EXPECT_EQ(game.Selected->Owner, row.side);
        }
    }
}

TEST_F(Multiplayer, OnlyTheHostOfAFilledUnstartedLobbyStarts) {
    game.Init(&link);
    // In order: a host alone in the room, a full room asked by a guest, and a host whose match
    // already runs. Each row fails one condition and meets the other two.
    const struct {
        int seats;
        std::string me;
        bool started;
    } refused[] = {{1, "u0", false}, {2, "u1", false}, {2, "u0", true}};
    // The link is not reset between rows, so a single empty check afterwards covers all three
    // refusals.
    for (const auto& row : refused) {
        Seat(row.seats, row.me);
        link.lobby->started = row.started;
        game.HostStartMatch();
    }
    EXPECT_TRUE(link.starts.empty());
    bool told = false;
    // Set after the refused attempts and before the accepted one. It is called when the start is
    // delivered, not when the host asks for it.
    game.OnMatchStarted = [&] { told = true; };
    // Three seats are enough: two is the least, and the room does not have to be full.
    Seat(3, "u0");
    game.HostStartMatch();
    ASSERT_EQ(link.starts.size(), 1u);
    EXPECT_EQ(game.State, GameState::Title) << "the host starts when its start comes back from the relay";
    link.on.Start(link.starts.back());
    EXPECT_TRUE(told);
    EXPECT_TRUE(Toasted("Battle on! You are Your. Last side standing wins"));
}

TEST_F(Multiplayer, AStartThatDoesNotLineUpMakesNoBattle) {
    game.Init(&link);
    Seat(2, "u1");
    records::StartMsg good = StartFor(Meadow(), 2);
    // Each copy differs from the good start in one place, so a refusal can be put down to that
    // place: an empty map, a side that is no player's, or one name fewer than there are users.
    records::StartMsg noMap = good, badSide = good, shortNames = good;
    noMap.map = {};
    badSide.sides[1] = Index(Owner::Boss);
    shortNames.names.pop_back();
    // All three go to the same game, which has to stay on the title screen throughout. A start
    // that was half applied before being refused would show up in the two checks below.
    for (const records::StartMsg& bad : {noMap, badSide, shortNames}) link.on.Start(bad);
    EXPECT_FALSE(game.Multiplayer);
    EXPECT_EQ(game.State, GameState::Title);
}

TEST_F(Multiplayer, TheHostTurnsSharesIntoQuarters) {
    const struct {
        float share;
        float sent;
    } table[] = {
        {1.0f, 29},   // everything but one troop
        {0.3f, 7},    // a quarter of 30
        {0.5f, 15},
        {0.0f, 7},    // never less than a quarter
        {40.0f, 29},  // never more than everything
    };
    // The share comes from another device, so the host brings it to a quarter step between 0.25
    // and 1 before using it. Of Red's 30 troops, 0.3 becomes 0.25 and 30 * 0.25 = 7.5 leaves as 7
    // whole troops. A share of 40 becomes 1, and 29 leave because one troop stays behind.
    for (const auto& row : table) {
        SCOPED_TRACE(row.share);
        link = TestMatchLink();
        StartOnIsland(Meadow(), 2, "u0");
        // The fields are type, source, target and share; type 0 sends troops and type 1 builds
        // walls. The sender's user id decides the side, so u1 commands Red.
        link.on.Command("u1", {0, 1, 2, row.share});
        ASSERT_EQ(game.Marches().size(), 1u);
        EXPECT_EQ(game.Marches()[0].Owner, Owner::Red);
        EXPECT_FLOAT_EQ(game.Marches()[0].Troops, row.sent);
    }
}

TEST_F(Multiplayer, TheHostIgnoresCommandsThatFailItsChecks) {
    const struct {
        const char* why;
        std::string sender;
        records::CmdMsg command;
    } table[] = {
        {"a stranger", "u9", {0, 1, 2, 1}},
        {"someone else's sector", "u1", {0, 0, 1, 1}},
        {"not a neighbour", "u1", {0, 1, 3, 1}},
        {"no such source", "u1", {0, -1, 2, 1}},
        {"no such target", "u1", {0, 1, 99, 1}},
        {"an unknown command", "u1", {2, 1, 2, 1}},
        {"walls already building", "u1", {1, 1, 0, 0}},
    };
    // Each row is an order that has to leave no trace: no march, and Red's troops, gold and build
    // timer as they were.
    for (const auto& row : table) {
        SCOPED_TRACE(row.why);
        link = TestMatchLink();
        StartOnIsland(Meadow(), 2, "u0");
        if (row.command.type == 1) link.on.Command("u1", {1, 1, 0, 0});  // the first wall spends the gold
        // Read after the first wall, so the last row compares with 20 gold and a running timer,
        // while the other rows compare with 80 gold and a timer at rest. No frame runs in between,
        // so nothing grows or counts down by itself.
        const float gold = game.GoldOf(Owner::Red);
        const float buildTimer = At(1).BuildTimer;
        link.on.Command(row.sender, row.command);
        EXPECT_TRUE(game.Marches().empty());
        EXPECT_FLOAT_EQ(At(1).Troops, 30);
        EXPECT_FLOAT_EQ(game.GoldOf(Owner::Red), gold);
        EXPECT_FLOAT_EQ(At(1).BuildTimer, buildTimer);
    }

    // A side handed to a bot takes no more orders from its old player.
    link = TestMatchLink();
    StartOnIsland(Meadow(), 2, "u0");
    game.HandOverToBots(Owner::Red);
    // The same order leaves with 29 troops in the test of shares, so the handover alone is what
    // stops it here, although u1 still has a seat.
    link.on.Command("u1", {0, 1, 2, 1});
    EXPECT_TRUE(game.Marches().empty());
}

TEST_F(Multiplayer, AnotherPlayersWallsAreBuiltWithTheirGold) {
    StartOnIsland(Meadow(), 2, "u0");
    // Walls use just the type and the source sector; target and share go as 0. The price of 60
    // comes out of the purse of the side that u1 plays.
    link.on.Command("u1", {1, 1, 0, 0});
    EXPECT_GT(At(1).BuildTimer, 0);
    EXPECT_FLOAT_EQ(game.GoldOf(Owner::Red), 80 - 60);
    EXPECT_FLOAT_EQ(game.Gold(), 80) << "the host's own gold is untouched";
}

TEST_F(Multiplayer, AClientSendsCommandsAndWaitsForTheSnapshot) {
    StartOnIsland(Meadow(), 2, "u1");
    // The setting is a percentage, while the command carries a fraction: 75 goes out as 0.75. The
    // march on screen shows 30 * 0.75 = 22.5 cut down to 22.
    save.sendPercent = 75;
    game.DropOn(At(1), &At(2));
    ASSERT_EQ(game.Marches().size(), 1u) << "the send shows at once";
    EXPECT_TRUE(game.Marches()[0].Provisional);
    EXPECT_EQ(game.Marches()[0].Troops, 22);
    EXPECT_FLOAT_EQ(At(1).Troops, 30) << "the sector's count stays the host's";
    // Last parses the JSON that was sent, so these checks also cover how the command is written
    // and read back.
    auto sent = link.Last<records::CmdMsg>(records::OpCmd);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->type, 0);
    EXPECT_EQ(sent->from, 1);
    EXPECT_EQ(sent->to, 2);
    EXPECT_FLOAT_EQ(sent->share, 0.75f);

    game.Fortify();  // on the castle, selected at the start
    auto walls = link.Last<records::CmdMsg>(records::OpCmd);
    ASSERT_TRUE(walls);
    EXPECT_EQ(walls->type, 1);
    EXPECT_EQ(walls->from, 1);
    EXPECT_EQ(walls->to, 0);
    EXPECT_EQ(walls->share, 0);
    // Walls get no preview, unlike a send: the timer stays at 0 until a snapshot from the host
    // brings the building.
    EXPECT_EQ(At(1).BuildTimer, 0);

    At(1).Troops = 1.5f;
    game.DropOn(At(1), &At(2));
    // The two are the send and the walls from above. The refusal happens before anything reaches
    // the link, so the host is not asked.
    EXPECT_EQ(link.Count(records::OpCmd), 2) << "refused on the spot";
    EXPECT_TRUE(Toasted("Not enough troops here"));
}

TEST_F(Multiplayer, AGuestsOwnSendIsConfirmedByTheNextSnapshotOrDropped) {
    StartOnIsland(Meadow(), 2, "u1");
    save.sendPercent = 50;
    game.DropOn(At(1), &At(2));
    ASSERT_EQ(game.Marches().size(), 1u);
    const int provisional = game.Marches()[0].Id;
    // Ids made up by a guest are negative, so they cannot clash with the host's positive ones
    // while both kinds are in the list.
    EXPECT_LT(provisional, 0);
    // The recorded call reads id, side, troops and route: side 2 is Red, and half of 30 is 15.
    EXPECT_TRUE(view.Saw("MakeMarch " + std::to_string(provisional) + " 2 15 1->2")) << "drawn in the same frame";
    Run(0.1f);
    EXPECT_GT(game.Marches()[0].T, 0) << "it is on its way";

    // A snapshot without it yet leaves it be; the one with the host's march puts that in its place.
    records::StateMsg st = MeadowState({1, 2, 0, 3, 4});
    link.on.State(st);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_TRUE(game.Marches()[0].Provisional);
    // Same side, route and troops as the provisional march, but with the host's id 5. The game has
    // to take the two for one and the same, or the player would see the send twice.
    st.marches.push_back({5, Index(Owner::Red), 1, 2, 15, 0.05f, 1.0f});
    link.on.State(st);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_EQ(game.Marches()[0].Id, 5);
    EXPECT_FALSE(game.Marches()[0].Provisional);
    EXPECT_TRUE(view.Saw("DestroyMarch " + std::to_string(provisional)));

    // A send the host never makes goes once it is overdue.
    game.DropOn(At(1), &At(0));
    ASSERT_EQ(game.Marches().size(), 2u);
    // Going past the limit is not checked by itself here: the provisional march is looked for once
    // the next snapshot has been handled.
    Run(GameController::ProvisionalLife + 0.1f);
    // This snapshot still lists march 5 and knows of none from 1 to 0, so it keeps the first and
    // lets the overdue one go.
    link.on.State(st);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_EQ(game.Marches()[0].Id, 5);
}

TEST_F(Multiplayer, TheHostsSnapshotsRebuildItsBattleOnEveryScreen) {
    StartOnIsland(Meadow(), 2, "u0");
    Run(0.01f);
    ASSERT_EQ(link.Count(records::OpState), 1) << "the first frame sends at once";
    Run(1);
    // The first frame past each 0.2 s sends the next one.
    EXPECT_GE(link.Count(records::OpState), 1 + 4);
    EXPECT_LE(link.Count(records::OpState), 1 + 5);

    // One march on a neutral field and one on another player, so the copy has to keep apart two
    // owners, two routes and two targets. The short run afterwards gives both a travelled time
    // above zero.
    game.SendTroops(At(0), At(2), 0.5f, Owner::Player);
    game.SendTroops(At(1), At(0), 0.5f, Owner::Red);
    Run(0.2f);
    // Set by hand so that these fields differ from those of a new battle; otherwise a field
    // missing from the snapshot would go unnoticed. SendSnapshot follows directly, because a frame
    // in between would change the troops and the timer.
    At(1).FortLevel = 2;
    At(1).BuildTimer = 3;
    At(1).Troops = 12.345f;
    game.SendSnapshot();

    // A second device, Red's, shows what the host sent.
    engine::KeyValueStore otherStore;
    progression::SaveData otherSave{otherStore};
    RecordingBattleView otherView;
    TestMatchLink otherLink;
    // The second controller has its own save, view and link but shares the random source and the
    // clock. It holds on to the save and the view, and the save to its store, so they are declared
    // before it and outlive it.
    GameController other{otherSave, otherView, random, BattleClock{{}, [this] { return now; }}};
    // Init comes before the start because it subscribes the handlers that the link calls. The
    // copied lobby still names u0 as host, so being u1 is what makes this device a guest.
    other.Init(&otherLink);
    otherLink.lobby = link.lobby;
    otherLink.me = "u1";
    otherLink.on.Start(StartFor(Meadow(), 2));
    auto snapshot = link.Last<records::StateMsg>(records::OpState);
    ASSERT_TRUE(snapshot);
    EXPECT_FLOAT_EQ(snapshot->troops[1], 12.3f) << "troops go with one decimal";
    otherLink.on.State(*snapshot);

    EXPECT_FLOAT_EQ(other.Elapsed, game.Elapsed);
    for (size_t i = 0; i < game.Map.Sectors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(other.Map.Sectors[i].Owner, game.Map.Sectors[i].Owner);
        // One decimal can be off by up to 0.05: 12.345 travels as 12.3, which is 0.045 less.
        EXPECT_NEAR(other.Map.Sectors[i].Troops, game.Map.Sectors[i].Troops, 0.05);
        EXPECT_EQ(other.Map.Sectors[i].FortLevel, game.Map.Sectors[i].FortLevel);
        EXPECT_FLOAT_EQ(other.Map.Sectors[i].BuildTimer, game.Map.Sectors[i].BuildTimer);
    }
    ASSERT_EQ(other.Marches().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const March &mine = other.Marches()[i], &host = game.Marches()[i];
        EXPECT_EQ(mine.Id, host.Id);
        EXPECT_EQ(mine.Owner, host.Owner);
        EXPECT_EQ(mine.From->Id, host.From->Id);
        EXPECT_EQ(mine.To->Id, host.To->Id);
        EXPECT_NEAR(mine.T, host.T, 0.005) << "times go to the hundredth";
        EXPECT_NEAR(mine.Duration, host.Duration, 0.005);
    }
    // Both are seen from Red's device: Player's march is hostile to Red, and its victim is whoever
    // holds the target, here the neutral field.
    EXPECT_TRUE(other.Marches()[0].Hostile);
    EXPECT_EQ(other.Marches()[0].Victim, Owner::Neutral);
    EXPECT_FLOAT_EQ(other.GoldOf(Owner::Player), game.GoldOf(Owner::Player));

    // Between snapshots the marches move on without arriving.
    const float t = other.Marches()[0].T;
    // 600 frames of 1/60 s make ten seconds, with the 9 below leaving room for rounding. Only the
    // second device is updated, so no new snapshot can reach it. The build timer of 3 s runs out
    // on the way and stops at 0.
    for (int i = 0; i < 600; ++i) other.Update(1.0f / 60);
    EXPECT_GT(other.Marches()[0].T, t + 9);
    EXPECT_EQ(other.Map.Sectors[2].Owner, Owner::Neutral);
    EXPECT_EQ(other.Map.Sectors[1].BuildTimer, 0) << "build timers count down";
    EXPECT_TRUE(otherLink.sent.empty()) << "a client never sends snapshots";
}

TEST_F(Multiplayer, ASnapshotThatDoesNotFitTheIslandIsIgnored) {
    StartOnIsland(Meadow(), 2, "u1");
    // The good snapshot gives all five sectors to Player and moves the time on. Had any of the bad
    // copies been applied, even in part, the elapsed time or the owner of sector 2 would show it.
    records::StateMsg good = MeadowState({1, 1, 1, 1, 1});
    // A first snapshot this early still counts as live, so the lost castle is announced. The test
    // after this one has a first snapshot at 60 s, which stays silent.
    good.elapsed = 1.5f;
    records::StateMsg shortList = good, longList = good, badOwner = good, badTroops = good, noOwners = good;
    shortList.troops.pop_back();
    longList.kind.push_back(0);
    badOwner.owner[2] = 9;
    badTroops.troops[0] = -1;
    noOwners.owner.clear();
    // One defect each: a list too short, a list too long, an owner that does not exist, negative
    // troops, and no owners. The good one follows to show that a refused snapshot does not stop
    // later ones.
    for (const records::StateMsg& bad : {shortList, longList, badOwner, badTroops, noOwners}) link.on.State(bad);
    EXPECT_EQ(game.Elapsed, 0);
    EXPECT_EQ(At(2).Owner, Owner::Neutral);
    link.on.State(good);
    EXPECT_EQ(game.Elapsed, 1.5f);
    EXPECT_EQ(At(2).Owner, Owner::Player);
    EXPECT_EQ(game.Selected, nullptr) << "Red's castle is no longer Red's to command";
    EXPECT_TRUE(Toasted("Your castle fell! Hold the line!"));
}

TEST_F(Multiplayer, AGameJoiningLateTakesTheBattleAsItStandsAndPlaysOnlyWhatComesAfter) {
    StartOnIsland(Meadow(), 2, "u1");
    // The first snapshot is a minute in: the captures before it are nobody's news.
    records::StateMsg late = MeadowState({1, 1, 1, 1, 1});
    // The time of the first snapshot is what tells a late joiner from a game there since the
    // start: the owners are taken over, but neither a message nor a capture is reported.
    late.elapsed = 60;
    link.on.State(late);
    EXPECT_EQ(game.Elapsed, 60);
    EXPECT_EQ(At(2).Owner, Owner::Player);
    EXPECT_TRUE(view.Toasts.empty());
    EXPECT_EQ(view.Reported(Outcome::Kind::Captured), 0);
    // What happens from there on is.
    records::StateMsg next = MeadowState({2, 2, 2, 2, 2});
    next.elapsed = 60.2f;
    link.on.State(next);
    EXPECT_FALSE(view.Toasts.empty());
}

TEST_F(Multiplayer, ADroppedMarchIsHeardOnlyWhenItGotFarEnough) {
    const struct {
        float travelled;
        int shots;
    } table[] = {{0.5f, 0}, {0.9f, 1}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.travelled);
        link = TestMatchLink();
        StartOnIsland(Meadow(), 2, "u0");
        // The second start is read as u1, which makes this device Red's guest and the Player's
        // march a foreign one. Clearing the view keeps the calls made by the starts out of the
        // counts.
        link.me = "u1";
        link.on.Start(StartFor(Meadow(), 2));
        view.Clear();
        records::StateMsg st = MeadowState({1, 2, 0, 3, 4});
        st.marches = {{7, Index(Owner::Player), 0, 2, 10, row.travelled, 2}};
        link.on.State(st);
        EXPECT_EQ(view.Reported(Outcome::Kind::Attacked), 0)
            << "a march on a neutral field is heard on arrival only";
        // With the march gone from the list, the guest has to judge whether it arrived or was
        // called off. The snapshot gave 0.5 or 0.9 of a 2 s journey, and only the longer one is
        // heard as an attack. The march leaves the screen either way.
        st.marches.clear();
        now += 1;
        link.on.State(st);
        EXPECT_TRUE(game.Marches().empty());
        EXPECT_EQ(view.Reported(Outcome::Kind::Attacked), row.shots);
        EXPECT_TRUE(view.Saw("DestroyMarch 7"));
    }
}

TEST_F(Multiplayer, ANewMarchOnAnotherSideIsHeardAtOnce) {
    StartOnIsland(Meadow(), 2, "u1");
    records::StateMsg st = MeadowState({1, 2, 0, 3, 4});
    // Both have just set out, with a travelled time of 0, and both target another player's castle.
    // A march on a neutral field would stay silent at this point.
    st.marches = {{3, Index(Owner::Player), 0, 1, 9, 0, 2}, {4, Index(Owner::Red), 1, 0, 9, 0, 2}};
    link.on.State(st);
    EXPECT_EQ(view.Reported(Outcome::Kind::Attacked), 1)
        << "Player's attack on Red; Red's own march is this player's";
    ASSERT_EQ(game.Marches().size(), 2u);
    EXPECT_TRUE(view.Saw("MakeMarch 3"));
}

TEST_F(Multiplayer, ALeaverIsTakenOverByABot) {
    StartOnIsland(Meadow(), 3, "u0");
    Seat(3, "u0", /*away*/ 2);
    // Erasing u1 moves u2 up to the second place in the list. Orange stays human all the same, so
    // sides belong to user ids and not to places in the lobby.
    link.lobby->seats.erase(link.lobby->seats.begin() + 1);
    link.on.LobbyChanged();
    EXPECT_FALSE(game.Rules.IsHuman(Owner::Red));
    EXPECT_TRUE(game.Rules.IsHuman(Owner::Orange)) << "an away seat keeps its side";
    ASSERT_EQ(view.Toasts.size(), 1u);
    EXPECT_EQ(view.Toasts[0].text, "Cmdr1 left. A bot takes over");
    EXPECT_EQ(HexText(view.Toasts[0].color), HexText(OwnerColor(Owner::Red)));
    link.on.LobbyChanged();
    EXPECT_EQ(view.Toasts.size(), 1u) << "told once";
    // The mask travels in the snapshot, so a frame has to run before the message shows the change.
    // Player and Orange remain: 2 | 8 = 10.
    Run(0.01f);
    EXPECT_EQ(link.Last<records::StateMsg>(records::OpState)->human_mask, Bit(Owner::Player) | Bit(Owner::Orange));
}

TEST_F(Multiplayer, AnAwaySideIsPlayedByABotAfterTheGraceAndHandedBackOnReturn) {
    StartOnIsland(Meadow(), 3, "u0");
    auto redMarches = [&] {
        return std::count_if(game.Marches().begin(), game.Marches().end(),
                             [](const March& m) { return m.Owner == Owner::Red; });
    };
    Seat(3, "u0", /*away*/ 1);
    // Seat builds a new lobby record, so the flag of a running match has to be set again. The
    // lobby must be complete before LobbyChanged, whose handler reads it through the link.
    link.lobby->started = true;
    link.on.LobbyChanged();
    Run(static_cast<float>(GameController::AwayGrace) - 1);
    EXPECT_TRUE(game.Rules.IsHuman(Owner::Red)) << "a short absence keeps the side";
    EXPECT_EQ(redMarches(), 0);
    EXPECT_TRUE(view.Toasts.empty());

    // Past the grace the bot plays Red from where it stands, and every screen hears of it.
    Run(1.5f);
    // Half a second past the grace by now: the first run stopped one second short of it, and this
    // one added 1.5 s.
    EXPECT_FALSE(game.Rules.IsHuman(Owner::Red));
    ASSERT_EQ(view.Toasts.size(), 1u);
    EXPECT_EQ(view.Toasts[0].text, "Cmdr1 is away. A bot plays for now");
    // A little more than one think interval, so the bot gets at least one turn. Its march may have
    // landed by then, so the check also accepts the field in Red's hands.
    Run(game.Rules.AiThinkInterval * 1.3f);
    EXPECT_TRUE(redMarches() >= 1 || At(2).Owner == Owner::Red) << "the bot moved Red's troops";
    EXPECT_EQ(link.Last<records::StateMsg>(records::OpState)->human_mask, Bit(Owner::Player) | Bit(Owner::Orange));

    // Back: the side is the player's again at once, and stays so.
    Seat(3, "u0");
    link.lobby->started = true;
    link.on.LobbyChanged();
    EXPECT_TRUE(game.Rules.IsHuman(Owner::Red));
    ASSERT_EQ(view.Toasts.size(), 2u);
    EXPECT_EQ(view.Toasts[1].text, "Cmdr1 is back in command");
    // Waiting out a whole grace again shows that the return ended the old countdown; one left
    // running would give Red back to the bot.
    Run(static_cast<float>(GameController::AwayGrace) + 1);
    EXPECT_TRUE(game.Rules.IsHuman(Owner::Red));
    EXPECT_EQ(link.Last<records::StateMsg>(records::OpState)->human_mask,
              Bit(Owner::Player) | Bit(Owner::Red) | Bit(Owner::Orange));
}

TEST_F(Multiplayer, AGuestNamedHostRunsTheBattleOnFromItsLastSnapshotToAValidEnd) {
    StartOnIsland(Meadow(), 2, "u1");
    records::StateMsg st = MeadowState({1, 2, 0, 3, 4});
    st.elapsed = 0.4f;
    st.human_mask = Bit(Owner::Player) | Bit(Owner::Red);
    // 20 of Red's troops are 0.2 s into a march of 1 s against a field of 3. As a guest this
    // device would wait for the host to land them; once it is host it has to do so itself.
    st.marches.push_back({7, Index(Owner::Red), 1, 2, 20, 0.2f, 1.0f});
    link.on.State(st);
    ASSERT_EQ(game.Marches().size(), 1u);

    // The host's seat went: the server names this device host.
    link.lobby->host = "u1";
    link.lobby->seats.erase(link.lobby->seats.begin());
    // Dropping the old host and naming the new one arrive as a single change, so one call has to
    // switch this device to host and also give Player's side to a bot.
    link.on.LobbyChanged();
    EXPECT_TRUE(game.IsHost);
    EXPECT_FALSE(game.Rules.IsHuman(Owner::Player)) << "the old host's side is a bot's";
    EXPECT_TRUE(Toasted("The host left. Your game runs the battle now"));
    Run(1);
    EXPECT_GE(link.Count(records::OpState), 4) << "its snapshots go out";
    EXPECT_EQ(At(2).Owner, Owner::Red) << "the march it inherited resolved here";
    game.SendTroops(At(2), At(3), 0.5f, Owner::Red);
    // A new march with id 7 or lower could be taken for an older one on a screen that still shows
    // it.
    EXPECT_GT(game.Marches().back().Id, 7) << "ids go on from the old host's";

    // The battle plays to its end on the new host: everyone is paid by its end message.
    for (int id : {0, 3, 4}) {
        // Sectors 1 and 2 are Red's already, so these three complete the island and the next frame
        // finds the winner.
        At(id).Owner = Owner::Red;
        At(id).Troops = 5;
    }
    Run(0.1f);
    ASSERT_EQ(game.State, GameState::Result);
    EXPECT_EQ(link.Last<records::EndMsg>(records::OpEnd)->winner, Index(Owner::Red));
    EXPECT_EQ(game.LastResultBonus, GameController::MatchWinPoints);
}

TEST_F(Multiplayer, AnOldHostBackUnderANewHostOnlyShowsTheBattle) {
    StartOnIsland(Meadow(), 2, "u0");
    game.SendTroops(At(0), At(2), 0.5f, Owner::Player);
    // Both seats stay and just the host changes, as when the old host returns to a room that has
    // moved on. Its own march from before is dropped, and the next snapshot decides what is shown.
    link.lobby->host = "u1";
    link.on.LobbyChanged();
    EXPECT_FALSE(game.IsHost);
    EXPECT_TRUE(game.Marches().empty()) << "what it ran alone is not the battle";
    records::StateMsg st = MeadowState({1, 2, 2, 3, 4});
    st.elapsed = 3;
    link.on.State(st);
    EXPECT_EQ(At(2).Owner, Owner::Red);
    // Counted before the run, so that snapshots sent while this device was still host do not
    // matter.
    const int sent = link.Count(records::OpState);
    Run(1);
    EXPECT_EQ(link.Count(records::OpState), sent) << "no snapshots from a guest";
}

TEST_F(Multiplayer, TheLastHumanKnockedOutEndsTheMatchForTheBiggestBot) {
    // Red has a seat but no sector, so Player's single troop is the last human hold. When it
    // falls, Orange owns three sectors against Purple's one and has more troops too, so it is the
    // biggest by either count.
    StartOnIsland(Island(5, 1,
                         {{0, 0, Owner::Player, 1},
                          {1, 0, Owner::Orange, 60},
                          {2, 0, Owner::Orange, 5},
                          {3, 0, Owner::Purple, 5},
                          {4, 0, Owner::Neutral, 5}},
                         {Owner::Red, Owner::Orange, Owner::Purple}),
                  2, "u0");
    Run(0.1f);
    EXPECT_EQ(game.State, GameState::Playing) << "Red is gone, but the host's side still stands";
    // A share of 1 sends 59 of the 60 against a single troop, so the result does not hang on small
    // differences in strength.
    game.SendTroops(At(1), At(0), 1, Owner::Orange);
    RunUntilArrived();
    EXPECT_EQ(game.State, GameState::Result);
    EXPECT_EQ(game.LastWinner, Owner::Orange);
    auto end = link.Last<records::EndMsg>(records::OpEnd);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->winner, Index(Owner::Orange));
    EXPECT_EQ(save.points, GameController::MatchPlayPoints);
    EXPECT_EQ(game.LevelPoints, 40);
    EXPECT_FALSE(game.LastResultVictory);
    EXPECT_TRUE(Stored());
    EXPECT_EQ(link.leaves, 1);
    EXPECT_EQ(view.Results, 1);
    // Taken after the end, so the comparison covers just the second that follows it.
    const int snapshots = link.Count(records::OpState);
    Run(1);
    EXPECT_EQ(link.Count(records::OpState), snapshots) << "nothing runs after the end";
}

TEST_F(Multiplayer, TheEndMessagePaysEveryPlayer) {
    const struct {
        std::string me;
        int winner;
        int points;
        Outcome::Kind outcome;
    } table[] = {
        {"u1", Index(Owner::Red), 200, Outcome::Kind::Won},
        {"u1", Index(Owner::Player), 40, Outcome::Kind::Lost},
        {"u1", 0, 40, Outcome::Kind::Lost},
        {"u7", 0, 40, Outcome::Kind::Lost},  // a spectator does not win a match nobody won
        {"u1", 77, 40, Outcome::Kind::Lost},
    };
    // Being named winner pays 200, and any other end pays 40, even with a winner such as 77 that
    // is no side. The watcher row matters because a watcher's side is Neutral, whose index is 0,
    // the same number that stands for no winner.
    for (const auto& row : table) {
        SCOPED_TRACE(row.winner);
        link = TestMatchLink();
        // The save outlives the row, so without this the points of earlier rows would add up. The
        // leave counter starts at 0 again with the new link.
        save.points = 0;
        StartOnIsland(Meadow(), 2, row.me);
        link.on.End({row.winner});
        EXPECT_EQ(game.State, GameState::Result);
        EXPECT_EQ(save.points, row.points);
        EXPECT_EQ(game.LastResultBonus, row.points);
        EXPECT_EQ(game.LastResultVictory, row.points == 200);
        EXPECT_EQ(view.Outcomes.back().What, row.outcome);
        EXPECT_EQ(link.leaves, 1);
        // The end may arrive twice. The second one finds the match over and has to leave the
        // points as they are.
        link.on.End({row.winner});
        EXPECT_EQ(save.points, row.points) << "paid once";
    }
}

TEST_F(Multiplayer, ARoomClosedMidBattleEndsItWithoutPoints) {
    // Starting from 5 makes both mistakes visible: points added for the broken match, and points
    // wiped.
    save.points = 5;
    StartOnIsland(Meadow(), 2, "u1");
    link.on.Closed("Lost the connection to the server");
    EXPECT_EQ(game.State, GameState::Result);
    EXPECT_EQ(game.LastEndReason, "Lost the connection to the server");
    EXPECT_EQ(game.LastWinner, Owner::Neutral);
    EXPECT_FALSE(game.LastResultVictory);
    EXPECT_EQ(game.LevelPoints, 0);
    EXPECT_EQ(save.points, 5);
    EXPECT_TRUE(view.Saw("Lost"));
    EXPECT_EQ(view.Results, 1);
    link.on.Closed("The room closed");
    // Index 2 is Red, this device's own side, so this message would pay a win if the match were
    // still running.
    link.on.End({2});
    EXPECT_EQ(game.LastEndReason, "Lost the connection to the server") << "the match already ended";
    EXPECT_EQ(save.points, 5);
    EXPECT_EQ(view.Results, 1);

    // Without a battle the lobby hears of it.
    std::string told;
    game.OnRoomClosed = [&](const std::string& reason) { told = reason; };
    // Back to the title, where no online battle is running. A closing room then goes to the
    // callback instead of making a result.
    game.BuildLevel();
    link.on.Closed("The room closed");
    EXPECT_EQ(told, "The room closed");
    EXPECT_EQ(game.State, GameState::Title);
}

TEST_F(Multiplayer, AKnockedOutPlayerIsToldOnceAndWatches) {
    StartOnIsland(Meadow(), 2, "u1");
    // Sector 1 was all that Red had, so this snapshot knocks out the device's player while three
    // other sides still hold sectors.
    records::StateMsg st = MeadowState({1, 1, 0, 3, 4});
    link.on.State(st);
    EXPECT_TRUE(game.Spectating());
    Run(1);
    // The same snapshot again, as happens several times a second online, each time with Red
    // holding nothing. The message must not come back with it.
    link.on.State(st);
    Run(1);
    int told = 0;
    for (const auto& t : view.Toasts)
        told += t.text == "You are out! Watch the battle to the end, or leave from the menu";
    EXPECT_EQ(told, 1);
    EXPECT_EQ(game.State, GameState::Playing);
}

// The pause and the restart have to change nothing, since the other players' battle goes on.
// Quitting then tells the link to leave exactly once and ends the online mode.
TEST_F(Multiplayer, QuittingLeavesTheRoom) {
    StartOnIsland(Meadow(), 2, "u1");
    game.Pause();
    game.Restart();
    EXPECT_EQ(game.State, GameState::Playing) << "an online battle is never paused or restarted";
    EXPECT_EQ(link.leaves, 0);
    game.QuitToTitle();
    EXPECT_EQ(link.leaves, 1);
    EXPECT_FALSE(game.Multiplayer);
    EXPECT_EQ(game.State, GameState::Title);
}

}  // namespace battle_test
