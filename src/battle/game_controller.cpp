/*
 * Runs one battle: it builds the island, moves the game between title, playing, paused and result,
 * and advances the fight frame by frame. Update acts only while playing: a single-player game or
 * an online host simulates production, gold, marches and bots, then checks for the end, while an
 * online client just animates. All of this works on the same map, marches, rules and per-side
 * gold, and what happens is shown through the BattleView. Marches point at sectors of the map, so
 * a map is replaced only after ClearMap.
 */
#include "battle/game_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/frame_time.h"

namespace battle {

BattleClock BattleClock::Engine() {
    return {[](float scale) { engine::Time().SetTimeScale(scale); },
            [] { return engine::Time().RealTime(); }};
}

GameController::GameController(progression::SaveData& save, BattleView& view, engine::SeededRandom& random,
                               BattleClock clock)
    : Save(save), view(view), random(random), clock(std::move(clock)) {}

// ---- Lifecycle ----

void GameController::ClearMap() {
    view.ClearMap();
    // Marches point at sectors of the current map and would dangle once it is replaced, so they
    // are dropped first.
    marches.clear();
    Selected = nullptr;
    Inspected = nullptr;
}

void GameController::SetTimeScale(float scale) {
    // An empty callback is allowed: the time scale is then left alone.
    if (clock.SetTimeScale) clock.SetTimeScale(scale);
}

void GameController::BuildLevel() {
    ClearMap();
    Multiplayer = false;
    IsHost = false;
    Me = Owner::Player;
    sideNames.clear();
    userSides.clear();
    Rules = battle::Rules::For(Save.level, Save);
    Map = GameMap::Generate(Save.level, 80, 0);
    gold.fill(0);
    gold[Index(Me)] = 80;
    LevelPoints = 0;
    // Zero marks an island not yet played; BeginPlay tests it before granting the starting gold
    // and troops.
    Elapsed = 0;
    nextMarchId = 0;
    aiTimer = Rules.AiThinkInterval;
    bossTimer = 18;
    goldTick = 0;
    view.BuildViews(Map);
    State = GameState::Title;
    SetTimeScale(1);
}

// Swaps only the map and its views. Rules, gold, timers and State stay as they were, unlike in
// BuildLevel.
void GameController::UseMap(GameMap map) {
    ClearMap();
    Map = std::move(map);
    view.BuildViews(Map);
}

void GameController::HandOverToBots(Owner side) {
    // Clears just this side's bit: for index 2, a mask of 7 becomes 3.
    Rules.HumanMask &= ~(1 << Index(side));
}

void GameController::TakeIsland(float troops) {
    for (Sector& s : Map.Sectors) {
        s.Owner = Me;
        // Raises weak garrisons but never lowers one: with `troops` 25, a sector of 10 gets 25 and
        // one of 40 keeps 40. Marches already on the way are not removed.
        s.Troops = std::max(s.Troops, troops);
    }
}

void GameController::BeginPlay() {
    if (Multiplayer) return;
    // BuildLevel also sets State back to Title, so RefreshRules then reads the saved level and not
    // the finished one.
    if (State == GameState::Result) BuildLevel();
    RefreshRules();
    State = GameState::Playing;
    SetTimeScale(1);
    Sector* hq = MyHq();
    if (Elapsed <= 0) {
        gold[Index(Me)] = static_cast<float>(Rules.StartGold);
        if (hq) hq->Troops += Rules.StartTroops;
    }
    if (hq) {
        Report(Outcome::Kind::Begun, hq);
        Select(hq);
    }
    Toast("Level " + std::to_string(Rules.Level) + ": capture every enemy castle!",
          OwnerColor(Owner::Player));
}

void GameController::RefreshRules() {
    // The rules belong to the island: after a victory the saved level has moved on already, while the
    // won level stays on screen behind its result until the next one is built.
    if (!Multiplayer) Rules = battle::Rules::For(State == GameState::Result ? Rules.Level : Save.level, Save);
}

void GameController::Pause() {
    if (State != GameState::Playing || Multiplayer) return;
    State = GameState::Paused;
    SetTimeScale(0);
    // A paused game may be closed for good from here: what the battle earned so far is kept.
    BankPoints();
}

void GameController::Resume() {
    if (State != GameState::Paused) return;
    State = GameState::Playing;
    SetTimeScale(1);
}

void GameController::Restart() {
    if (Multiplayer) return;
    // Must come before BuildLevel: BankPoints saves only while State is Playing or Paused, and
    // BuildLevel sets it to Title.
    BankPoints();
    BuildLevel();
    BeginPlay();
}

void GameController::QuitToTitle() {
    // The other players see the seat go and a bot take over the side.
    if (Multiplayer && match) match->Leave();
    // Leaving the match and saving both precede BuildLevel, which clears Multiplayer and resets
    // State.
    BankPoints();
    BuildLevel();
}

void GameController::BankPoints() {
    if (State == GameState::Playing || State == GameState::Paused) Save.Save();
}

void GameController::Toast(const std::string& message, engine::Color color) {
    view.Toast(message, color);
}

void GameController::Report(Outcome::Kind what, const Sector* where, Owner by, Owner against, int amount) {
    view.Report({what, where, by, against, Me, amount});
}

// ---- Queries ----

std::string GameController::FactionName(Owner owner) {
    switch (owner) {
        case Owner::Player:
            return "Your";
        case Owner::Red:
            return "Crimson Legion";
        case Owner::Orange:
            return "Sunfire Clan";
        case Owner::Purple:
            return "Violet Order";
        case Owner::Boss:
            return "Warlord";
        default:
            return "Neutral";
    }
}

// Online, Me can be any side, so it is tested first; a side without an entry in sideNames falls
// back to its faction name.
std::string GameController::SideName(Owner owner) const {
    if (owner == Me) return "You";
    if (Multiplayer) {
        if (auto it = sideNames.find(owner); it != sideNames.end()) return it->second;
    }
    return FactionName(owner);
}

std::vector<Owner> GameController::Sides() const {
    std::vector<Owner> sides{Owner::Player};
    sides.insert(sides.end(), Map.EnemyFactions.begin(), Map.EnemyFactions.end());
    return sides;
}

int GameController::CountOwned(Owner owner) const {
    return static_cast<int>(std::count_if(Map.Sectors.begin(), Map.Sectors.end(),
                                          [&](const Sector& s) { return s.Owner == owner; }));
}

// Uses the same formula as PayGold, so the two must change together. With GoldMult 1, six sectors
// including one Core with two owned neighbors give 3 + 3 + 1.2 = 7.2 per second. A sector next to
// two owned Cores counts twice.
float GameController::GoldPerSecond() const {
    int owned = 0, cores = 0, coreNeighbors = 0;
    for (const Sector& s : Map.Sectors) {
        if (s.Owner != Me) continue;
        ++owned;
        if (s.Kind != SectorKind::Core) continue;
        ++cores;
        for (const Sector* n : s.Neighbors) coreNeighbors += n->Owner == Me;
    }
    return Rules.GoldMult * (0.5f * owned + 3.0f * cores + 0.6f * coreNeighbors);
}

// Null when Me holds no HQ, so callers check. If several are held, the first in map order is
// returned.
Sector* GameController::MyHq() const {
    for (const Sector& s : Map.Sectors) {
        if (s.Owner == Me && s.Kind == SectorKind::HQ) return const_cast<Sector*>(&s);
    }
    return nullptr;
}

bool GameController::HasMarches(Owner owner) const {
    return std::any_of(marches.begin(), marches.end(), [&](const March& m) { return m.Owner == owner; });
}

// A side without sectors lives on while it has troops on the road.
bool GameController::Alive(Owner owner) const {
    return HasMarches(owner) || std::any_of(Map.Sectors.begin(), Map.Sectors.end(),
                                            [&](const Sector& s) { return s.Owner == owner; });
}

bool GameController::Spectating() const {
    return Multiplayer && State == GameState::Playing && !Alive(Me);
}

float GameController::AttackMult(Owner owner) const {
    return Rules.IsHuman(owner) ? Rules.PlayerAttackMult : Rules.EnemyAttackMult;
}

// ---- Main loop ----

void GameController::Update(float dt) {
    if (State != GameState::Playing) return;
    if (Multiplayer && !IsHost) {
        FollowFrame(dt);
    } else {
        SimulateFrame(dt);
    }
}

void GameController::SimulateFrame(float dt) {
    Elapsed += dt;
    PerOwner<int> owned{}, cores{}, coreNeighbors{};
    // Holdings are counted before marches resolve, so a sector captured in this frame pays its new
    // owner from the next one.
    ProduceAndBuild(dt, owned, cores, coreNeighbors);
    PayGold(dt, owned, cores, coreNeighbors);
    TaxNotice(dt);
    UpdateMarches(dt, true);
    RunBotTimers(dt);
    if (Multiplayer) {
        HandAwaySidesToBots();
        snapTimer -= dt;
        if (snapTimer <= 0) {
            snapTimer = SnapshotInterval;
            SendSnapshot();
        }
        TellIfOut();
    }
    // Comes last so that captures made by this frame's marches count.
    CheckEnd();
}

// An online client only shows the battle: the host's snapshots carry everything else.
void GameController::FollowFrame(float dt) {
    Elapsed += dt;
    // Only the countdown runs here; FortLevel is not raised when it reaches zero.
    for (Sector& s : Map.Sectors) s.BuildTimer = std::max(0.0f, s.BuildTimer - dt);
    UpdateMarches(dt, false);
    TellIfOut();
}

void GameController::ProduceAndBuild(float dt, PerOwner<int>& owned, PerOwner<int>& cores,
                                     PerOwner<int>& coreNeighbors) {
    for (Sector& s : Map.Sectors) {
        if (s.Owner != Owner::Neutral) {
            float cap = s.Cap(Rules);
            // Production fills up to the cap but never trims a sector a reinforcement pushed above it.
            if (s.Troops < cap) s.Troops = std::min(cap, s.Troops + dt * s.ProductionPerSecond(Rules));
        }
        if (s.BuildTimer > 0) {
            s.BuildTimer -= dt;
            if (s.BuildTimer <= 0) {
                s.FortLevel = std::min(MaxFortLevel, s.FortLevel + 1);
                s.BuildTimer = 0;
                Report(Outcome::Kind::WallsBuilt, &s, s.Owner);
            }
        }
        int o = Index(s.Owner);
        owned[o] += 1;
        if (s.Kind == SectorKind::Core) {
            cores[o] += 1;
            for (const Sector* n : s.Neighbors) coreNeighbors[o] += n->Owner == s.Owner;
        }
        view.RefreshSector(s);
    }
}

void GameController::PayGold(float dt, const PerOwner<int>& owned, const PerOwner<int>& cores,
                             const PerOwner<int>& coreNeighbors) {
    for (Owner side : Sides()) {
        // Bots earn no gold, while every human side is paid, not just Me.
        if (!Rules.IsHuman(side)) continue;
        int o = Index(side);
        gold[o] += dt * Rules.GoldMult * (0.5f * owned[o] + 3.0f * cores[o] + 0.6f * coreNeighbors[o]);
    }
}

void GameController::TaxNotice(float dt) {
    // The timer keeps growing while no Core is held, so the notice comes at once when one is taken.
    goldTick += dt;
    if (goldTick <= 5) return;
    // Only announces: the gold was already paid by PayGold. One Core is reported each time, the
    // first in map order.
    for (const Sector& s : Map.Sectors) {
        if (s.Owner != Me || s.Kind != SectorKind::Core) continue;
        goldTick = 0;
        Report(Outcome::Kind::TaxCollected, &s, s.Owner);
        return;
    }
}

void GameController::RunBotTimers(float dt) {
    aiTimer -= dt;
    if (aiTimer <= 0) {
        // The spread keeps bots from acting on a fixed beat: an interval of 2 gives waits between
        // 1.6 and 2.4 seconds.
        aiTimer = Rules.AiThinkInterval * random.Range(0.8f, 1.2f);
        for (Owner side : Sides()) {
            if (!Rules.IsHuman(side)) ThinkFaction(side);
        }
    }
    if (Rules.Level > 1) {
        bossTimer -= dt;
        if (bossTimer <= 0) {
            // Difficulty 3 with BotSlowdown 0.2 gives 17 / 0.8 = 21.25 seconds; from Difficulty 8
            // up the 12 second floor applies before the division. BotSlowdown has to stay below 1.
            bossTimer = std::max(12.0f, 20 - Rules.Difficulty) / (1 - Rules.BotSlowdown);
            ThinkBoss();
        }
    }
}

void GameController::UpdateMarches(float dt, bool resolve) {
    // From the last to the first: marches arriving in one frame resolve in reverse creation order.
    for (size_t i = marches.size(); i-- > 0;) {
        March& m = marches[i];
        m.T += dt;
        // The floor on Duration avoids dividing by zero, and the clamp holds a late march at its
        // target.
        float a = std::clamp(m.T / std::max(0.01f, m.Duration), 0.0f, 1.0f);
        engine::Vec2 pos = m.From->Pos + (m.To->Pos - m.From->Pos) * a;
        // Lifts the march along an arc: 0 at both ends, 26 map units halfway.
        pos.y += 26 * std::sin(3.14159265f * a);
        view.MoveMarchView(m, pos);
        // On an online client `resolve` is false, so an arrived march waits at its target.
        if (a >= 1 && resolve) {
            // Copied because the erase invalidates `m`. Going backwards, the erase shifts only
            // marches already handled in this pass.
            March arrived = m;
            view.DestroyMarchView(arrived);
            marches.erase(marches.begin() + static_cast<std::ptrdiff_t>(i));
            Resolve(arrived);
        }
    }
}

}  // namespace battle
