// Online matches: the host's device runs the battle and sends a snapshot five times a second; every
// other device sends its player's commands to the host and shows the snapshots.
#include <algorithm>
#include <cmath>
#include <utility>

#include "battle/game_controller.h"
#include "records/json_io.h"
#include "records/state_text.h"

namespace battle {

namespace {

// Sector ids double as indexes into Map.Sectors, so ids from a message go through here before they
// are used.
bool ValidSector(const GameMap& map, int id) {
    return id >= 0 && id < static_cast<int>(map.Sectors.size());
}

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// The finite test matters as much as the bound: an infinite value would pass `v >= low` and spread
// through later sums.
bool AllFinite(const std::vector<float>& values, float low) {
    return std::all_of(values.begin(), values.end(), [&](float v) { return std::isfinite(v) && v >= low; });
}

// Snapshots go five times a second: their figures carry no more digits than the screens need.
float Rounded(float value, double scale) {
    return static_cast<float>(std::nearbyint(scale * value) / scale);
}

}  // namespace

void GameController::Init(MatchLink* link) {
    match = link;
    if (match) {
        MatchLink::Handlers on;
        on.Start = [this](const records::StartMsg& m) { StartMatch(m); };
        on.Command = [this](const std::string& sender, const records::CmdMsg& c) { HostCommand(sender, c); };
        on.State = [this](const records::StateMsg& st) { ApplyState(st); };
        on.End = [this](const records::EndMsg& m) {
            FinishMatch(InRange(m.winner, 0, OwnerCount - 1) ? static_cast<Owner>(m.winner) : Owner::Neutral,
                        std::nullopt);
        };
        on.Closed = [this](const std::string& reason) { RoomClosed(reason); };
        on.LobbyChanged = [this] {
            FollowHost();
            HostLobbyChanged();
        };
        on.HostShouldStart = [this] { HostStartMatch(); };
        match->Subscribe(std::move(on));
    }
    BuildLevel();
}

void GameController::RoomClosed(const std::string& reason) {
    // Outside an online battle the interface shows the reason itself. In a running battle the
    // close ends it without a winner, and once the result is up it is ignored.
    if (!Multiplayer) {
        if (OnRoomClosed) OnRoomClosed(reason);
        return;
    }
    if (State != GameState::Result) FinishMatch(Owner::Neutral, reason);
}

// ---- The start ----

void GameController::HostStartMatch() {
    if (!match || !match->IsHost() || match->Started() || match->Players() < 2) return;
    const records::LobbyMsg* lobby = match->Lobby();
    if (!lobby) return;
    GameMap island = GameMap::Generate(MatchLevel, 80, random.Range(1, 100000));
    records::StartMsg start;
    start.level = MatchLevel;
    // The whole layout travels, not the random seed, so the other devices rebuild the island
    // without generating it.
    start.map = island.ToLayout();
    // Seats take sides in the order of Sides4: the first gets Player, the second Red. Seats beyond
    // the fourth are left out.
    const size_t seats = std::min(lobby->seats.size(), std::size(Sides4));
    for (size_t k = 0; k < seats; ++k) {
        start.users.push_back(lobby->seats[k].user_id);
        start.sides.push_back(Index(Sides4[k]));
        start.names.push_back(lobby->seats[k].name);
    }
    match->SendStart(start);
}

void GameController::StartMatch(const records::StartMsg& m) {
    // The start comes from another device: seats that do not line up, or a side that no seat can have,
    // make no battle.
    const size_t seats = m.users.size();
    if (m.level < 1 || m.sides.size() != seats || m.names.size() != seats || seats > std::size(Sides4)) return;
    for (int side : m.sides)
        if (!InRange(side, Index(Owner::Player), Index(Owner::Purple))) return;
    std::optional<GameMap> island = GameMap::FromLayout(m.map, 80);
    if (!island) return;

    ClearMap();
    Multiplayer = true;
    IsHost = match && match->IsHost();
    sideNames.clear();
    userSides.clear();
    awaySince.clear();
    awayBots.clear();
    Me = Owner::Neutral;
    const std::string me = match ? match->MyUserId() : std::string();
    int humanMask = 0;
    for (size_t i = 0; i < seats; ++i) {
        const Owner side = static_cast<Owner>(m.sides[i]);
        userSides[m.users[i]] = side;
        sideNames[side] = m.names[i].empty() ? FactionName(side) : m.names[i];
        if (!me.empty() && m.users[i] == me) Me = side;
        humanMask |= 1 << m.sides[i];
    }
    Map = std::move(*island);
    Rules = battle::Rules::ForMultiplayer(m.level, humanMask);

    gold.fill(0);
    for (Owner side : Sides()) gold[Index(side)] = static_cast<float>(Rules.StartGold);
    LevelPoints = 0;
    Elapsed = 0;
    nextMarchId = 0;
    toldOut = false;
    caughtUp = false;
    snapTimer = 0;
    aiTimer = Rules.AiThinkInterval;
    bossTimer = 18;
    goldTick = 0;
    LastEndReason.reset();

    view.BuildViews(Map);
    State = GameState::Playing;
    SetTimeScale(1);
    if (OnMatchStarted) OnMatchStarted();
    if (Sector* hq = MyHq()) {
        Report(Outcome::Kind::Begun, hq);
        Select(hq);
    }
    Toast("Battle on! You are " + FactionName(Me) + ". Last side standing wins", OwnerColor(Me));
}

// ---- A new host ----

// The server names another host when the host's seat goes: that device runs the battle on from the last
// snapshot it applied, and a device that hosted before and is back under another host only shows.
void GameController::FollowHost() {
    if (!Multiplayer || State != GameState::Playing || !match) return;
    const bool hosting = match->IsHost();
    if (hosting == IsHost) return;
    IsHost = hosting;
    if (hosting) {
        TakeOverBattle();
        return;
    }
    // What this device simulated meanwhile is not the battle: the new host's next snapshot is.
    for (const March& m : marches) view.DestroyMarchView(m);
    marches.clear();
}

void GameController::TakeOverBattle() {
    snapTimer = 0;
    DropProvisionals(false);
    Toast("The host left. Your game runs the battle now", engine::Palette::GoldDeep);
}

// ---- The host's side ----

void GameController::HostLobbyChanged() {
    if (!IsMatchHost() || State != GameState::Playing || !match) return;
    const records::LobbyMsg* lobby = match->Lobby();
    if (!lobby || lobby->seats.empty()) return;
    for (const auto& [user, side] : userSides) {
        auto seat = std::find_if(lobby->seats.begin(), lobby->seats.end(),
                                 // Named, not captured: clang 14, which builds the browser game, cannot
                                 // capture a structured binding.
                                 [&id = user](const records::SeatInfo& s) { return s.user_id == id; });
        if (seat != lobby->seats.end()) {
            TrackAway(user, side, seat->away);
            continue;
        }
        awaySince.erase(user);
        awayBots.erase(side);
        if (!Rules.IsHuman(side)) continue;
        HandOverToBots(side);
        Toast(SideName(side) + " left. A bot takes over", OwnerColor(side));
    }
}

// A seat that is only away keeps its side for a moment, as the player may be back in a moment; after the
// grace a bot plays it from where it stands, and gives it back the moment the player returns.
void GameController::TrackAway(const std::string& user, Owner side, bool away) {
    if (away) {
        awaySince.try_emplace(user, clock.RealTime ? clock.RealTime() : 0);
        return;
    }
    awaySince.erase(user);
    if (!awayBots.erase(side)) return;
    Rules.HumanMask |= 1 << Index(side);
    Toast(SideName(side) + " is back in command", OwnerColor(side));
}

void GameController::HandAwaySidesToBots() {
    const double now = clock.RealTime ? clock.RealTime() : 0;
    for (const auto& [user, since] : awaySince) {
        const Owner side = userSides.at(user);
        if (now - since < AwayGrace || !Rules.IsHuman(side)) continue;
        HandOverToBots(side);
        awayBots.insert(side);
        Toast(SideName(side) + " is away. A bot plays for now", OwnerColor(side));
    }
}

void GameController::HostCommand(const std::string& sender, const records::CmdMsg& c) {
    if (!IsMatchHost() || State != GameState::Playing) return;
    auto it = userSides.find(sender);
    if (it == userSides.end()) return;
    const Owner side = it->second;
    if (!Rules.IsHuman(side) || !ValidSector(Map, c.from)) return;
    Sector& from = Map.Sectors[c.from];
    if (from.Owner != side) return;
    if (c.type == 0) {
        if (!ValidSector(Map, c.to) || !from.IsNeighbor(Map.Sectors[c.to]) || !std::isfinite(c.share)) return;
        SendTroops(from, Map.Sectors[c.to], ShareOf(c.share), side);
    } else if (c.type == 1) {
        if (!CanFortify(&from, side)) StartWalls(from, side);
    }
}

// Packs the battle into parallel lists, one entry per sector in map order. ApplySectors reads them
// back by index, so every list needs an entry for every sector.
records::StateMsg GameController::Snapshot() const {
    records::StateMsg st;
    st.elapsed = Elapsed;
    st.human_mask = Rules.HumanMask;
    const size_t n = Map.Sectors.size();
    st.troops.reserve(n);
    st.build_timer.reserve(n);
    st.build_total.reserve(n);
    st.owner.reserve(n);
    st.fort_level.reserve(n);
    st.kind.reserve(n);
    st.terrain.reserve(n);
    for (const Sector& s : Map.Sectors) {
        st.troops.push_back(Rounded(s.Troops, 10));
        st.build_timer.push_back(s.BuildTimer);
        st.build_total.push_back(s.BuildTotal);
        st.owner.push_back(Index(s.Owner));
        st.fort_level.push_back(s.FortLevel);
        st.kind.push_back(static_cast<int>(s.Kind));
        st.terrain.push_back(static_cast<int>(s.Terrain));
    }
    st.gold.assign(gold.begin(), gold.end());
    st.marches.reserve(marches.size());
    // A march's times to the hundredth of a second: the other screens move it along on their own.
    for (const March& m : marches)
        st.marches.push_back(
            {m.Id, Index(m.Owner), m.From->Id, m.To->Id, m.Troops, Rounded(m.T, 100), Rounded(m.Duration, 100)});
    return st;
}

void GameController::SendSnapshot() {
    if (match) match->Send(records::OpState, records::StateText(Snapshot()));
}

// Ends the match when one side is left or no human side is alive, and names the winner.
void GameController::CheckMatchEnd() {
    std::vector<Owner> alive;
    for (Owner side : Sides())
        if (Alive(side)) alive.push_back(side);
    const bool humanAlive = std::any_of(alive.begin(), alive.end(), [&](Owner s) { return Rules.IsHuman(s); });
    if (humanAlive && alive.size() > 1) return;
    // One side left, or only bots: the side holding the most sectors wins, the earliest on a tie.
    Owner winner = Owner::Neutral;
    // Starting below zero lets a side with no sectors but troops on the road win. With nobody
    // alive the winner stays Neutral.
    int most = -1;
    for (Owner side : alive) {
        const int owned = CountOwned(side);
        if (owned > most) {
            most = owned;
            winner = side;
        }
    }
    // The end message goes out first, because FinishMatch leaves the room.
    if (match) match->Send(records::OpEnd, records::ToJsonText(records::EndMsg{Index(winner)}));
    FinishMatch(winner, std::nullopt);
}

// ---- The other devices ----

void GameController::SendCommand(const records::CmdMsg& command) {
    if (match) match->Send(records::OpCmd, records::ToJsonText(command));
}

// Checks a whole snapshot before any of it is applied, so a bad one changes nothing. The lists
// must match the sector count, since ApplySectors indexes them without further checks, and the
// numbers must fit the enums they are cast to. The length of the gold list is left open, as
// ApplyState copies only what fits.
bool GameController::FitsMap(const records::StateMsg& st) const {
    const size_t n = Map.Sectors.size();
    for (size_t size : {st.troops.size(), st.build_timer.size(), st.build_total.size(), st.owner.size(),
                        st.fort_level.size(), st.kind.size(), st.terrain.size()})
        if (size != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!InRange(st.owner[i], 0, OwnerCount - 1) || !InRange(st.fort_level[i], 0, MaxFortLevel) ||
            !InRange(st.kind[i], 0, static_cast<int>(SectorKind::BossLair)) ||
            !InRange(st.terrain[i], 0, static_cast<int>(Terrain::Sand)))
            return false;
    }
    return std::isfinite(st.elapsed) && AllFinite(st.troops, 0) && AllFinite(st.build_timer, 0) &&
           AllFinite(st.build_total, 0) && AllFinite(st.gold, -1e9f);
}

void GameController::ApplyState(const records::StateMsg& st) {
    if (!Multiplayer || State != GameState::Playing || !FitsMap(st)) return;
    // The first snapshot of a battle joined late (a game started again) brings it as it stands: what
    // happened before is no news to play or toast. It is the only one a host takes, when it rejoined a
    // battle to run it on.
    const bool lateJoin = !caughtUp && st.elapsed - Elapsed >= LateJoinSeconds;
    if (IsHost && !lateJoin) return;
    caughtUp = true;
    const bool news = !lateJoin;
    Elapsed = st.elapsed;
    Rules.HumanMask = st.human_mask;
    std::copy_n(st.gold.begin(), std::min(st.gold.size(), gold.size()), gold.begin());
    ApplySectors(st, news);
    ApplyMarches(st, news);
    DropProvisionals(true);
    if (Selected && Selected->Owner != Me) Select(nullptr);
}

// ---- A guest's own sends, shown at once ----

void GameController::ShowProvisionalMarch(Sector& from, Sector& to) {
    const int n = TroopsToSend(from, ShareOf(SendFraction()));
    if (n < 1) return;
    March m;
    m.Id = -(++nextProvisionalId);
    m.Owner = Me;
    m.Troops = static_cast<float>(n);
    m.From = &from;
    m.To = &to;
    m.Duration = MarchDuration(from, to, Me);
    m.Provisional = true;
    view.MakeMarchView(m);
    marches.push_back(m);
}

void GameController::ConfirmProvisional(const records::MarchSnap& snap) {
    auto it = std::find_if(marches.begin(), marches.end(), [&](const March& m) {
        return m.Provisional && Index(m.Owner) == snap.owner && m.From->Id == snap.from && m.To->Id == snap.to;
    });
    if (it == marches.end()) return;
    view.DestroyMarchView(*it);
    marches.erase(it);
}

// A send the host turned down (or one it has not heard yet, long after) never shows up in a snapshot.
void GameController::DropProvisionals(bool expiredOnly) {
    for (size_t i = marches.size(); i-- > 0;) {
        const March& m = marches[i];
        if (!m.Provisional || (expiredOnly && m.T < ProvisionalLife)) continue;
        view.DestroyMarchView(m);
        marches.erase(marches.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void GameController::ApplySectors(const records::StateMsg& st, bool news) {
    for (size_t i = 0; i < Map.Sectors.size(); ++i) {
        Sector& s = Map.Sectors[i];
        const Owner oldOwner = s.Owner;
        const SectorKind oldKind = s.Kind;
        s.Owner = static_cast<Owner>(st.owner[i]);
        s.Troops = st.troops[i];
        s.FortLevel = st.fort_level[i];
        s.BuildTimer = st.build_timer[i];
        s.BuildTotal = st.build_total[i];
        s.Kind = static_cast<SectorKind>(st.kind[i]);
        s.Terrain = static_cast<Terrain>(st.terrain[i]);
        if (news && s.Owner != oldOwner) OnCaptured(s, oldOwner, oldKind, s.Owner);
        view.RefreshSector(s);
    }
}

void GameController::ApplyMarches(const records::StateMsg& st, bool news) {
    std::vector<int> present;
    present.reserve(st.marches.size());
    for (const records::MarchSnap& snap : st.marches) {
        if (!std::isfinite(snap.troops) || !std::isfinite(snap.travelled) || !std::isfinite(snap.duration) ||
            !InRange(snap.owner, 0, OwnerCount - 1))
            continue;
        auto it = std::find_if(marches.begin(), marches.end(), [&](const March& m) { return m.Id == snap.id; });
        if (it == marches.end()) {
            if (!ValidSector(Map, snap.from) || !ValidSector(Map, snap.to)) continue;
            ConfirmProvisional(snap);
            March m;
            m.Id = snap.id;
            m.Owner = static_cast<Owner>(snap.owner);
            m.From = &Map.Sectors[snap.from];
            m.To = &Map.Sectors[snap.to];
            m.Troops = snap.troops;
            view.MakeMarchView(m);
            marches.push_back(m);
            it = marches.end() - 1;
            const Owner target = it->To->Owner;
            if (news && it->Owner != Me && target != it->Owner && target != Owner::Neutral)
                Report(Outcome::Kind::Attacked, it->To, it->Owner, target);
        }
        // Ids stay unique across hosts: a device that takes the battle over numbers on from here.
        nextMarchId = std::max(nextMarchId, snap.id);
        it->Troops = snap.troops;
        it->T = snap.travelled;
        it->Duration = snap.duration;
        it->Hostile = it->To->Owner != it->Owner;
        it->Victim = it->To->Owner;
        present.push_back(snap.id);
    }
    // Marches the host no longer lists have arrived (or vanished): one that got far enough along was
    // heard fighting.
    for (size_t i = marches.size(); i-- > 0;) {
        const March m = marches[i];
        if (m.Provisional || std::find(present.begin(), present.end(), m.Id) != present.end()) continue;
        if (m.Hostile && m.T >= 0.8f) Report(Outcome::Kind::Attacked, m.To, m.Owner, m.Victim);
        view.DestroyMarchView(m);
        marches.erase(marches.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// ---- The end ----

void GameController::FinishMatch(Owner winner, std::optional<std::string> reason) {
    if (!Multiplayer || State == GameState::Result) return;
    LastWinner = winner;
    State = GameState::Result;
    LastEndReason = std::move(reason);
    LastResultLoot.reset();
    Select(nullptr);
    // The result screen reads the outcome from here, so it is set on every way out.
    LastResultVictory = !LastEndReason && winner != Owner::Neutral && winner == Me;
    if (LastEndReason) {
        LastResultBonus = 0;
        LevelPoints = 0;
        Report(Outcome::Kind::Lost);
    } else {
        const int points = LastResultVictory ? MatchWinPoints : MatchPlayPoints;
        Save.AddPoints(points);
        LastResultBonus = points;
        LevelPoints = points;
        Save.Save();
        Report(LastResultVictory ? Outcome::Kind::Won : Outcome::Kind::Lost);
    }
    if (match) match->Leave();
    view.ShowResult();
}

}  // namespace battle
