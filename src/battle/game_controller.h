#pragma once
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle_view.h"
#include "battle/game_map.h"
#include "battle/march.h"
#include "battle/match_link.h"
#include "battle/owner.h"
#include "battle/rules.h"
#include "engine/random.h"
#include "progression/items.h"
#include "progression/save_data.h"

namespace battle {

enum class GameState { Title = 0, Playing = 1, Paused = 2, Result = 3 };

// What the controller takes from the frame loop besides the frame's step: the global time scale
// (a paused solo battle freezes game time) and real time (how long a seat has been away).
struct BattleClock {
    std::function<void(float)> SetTimeScale;
    std::function<double()> RealTime;

    // The process's frame time.
    static BattleClock Engine();
};

// Runs every battle: builds a campaign level, starts, pauses and advances it, turns the player's
// commands into marches, thinks for the bots and the Warlord, and pays the rewards.
class GameController {
  public:
    static constexpr float FortBuildTime = 6.0f;
    static constexpr int MaxFortLevel = 3;
    static constexpr int MatchLevel = 5;
    static constexpr float SnapshotInterval = 0.2f;
    // Real seconds a seat may be away before a bot plays its side until the player is back.
    static constexpr double AwayGrace = 5.0;
    // Seconds of travel a guest's own provisional march waits for the snapshot that confirms it.
    static constexpr float ProvisionalLife = 1.5f;
    // A first snapshot this far ahead of the start finds a battle joined late.
    static constexpr float LateJoinSeconds = 2.0f;
    static constexpr int MatchWinPoints = 200;
    static constexpr int MatchPlayPoints = 40;
    static constexpr Owner Sides4[4] = {Owner::Player, Owner::Red, Owner::Orange, Owner::Purple};

    GameController(progression::SaveData& save, BattleView& view,
                   engine::SeededRandom& random = engine::GameRandom(),
                   BattleClock clock = BattleClock::Engine());

    // Listens to the match service's room messages (none: campaign battles only) and builds the first
    // campaign level behind the title.
    void Init(MatchLink* match = nullptr);

    // ---- State (readable by the interface; only the controller changes it) ----
    GameState State = GameState::Title;
    GameMap Map;
    battle::Rules Rules;
    progression::SaveData& Save;
    Sector* Selected = nullptr;
    Sector* Inspected = nullptr;
    int LevelPoints = 0;
    float Elapsed = 0;
    bool LastResultVictory = false;
    int LastResultBonus = 0;
    std::optional<std::string> LastResultLoot;
    bool Multiplayer = false;
    bool IsHost = false;
    Owner Me = Owner::Player;
    Owner LastWinner = Owner::Neutral;
    std::optional<std::string> LastEndReason;

    // Set by the interface: an online battle has been set up and is playing; the room closed while no
    // online battle runs (with the reason to show).
    std::function<void()> OnMatchStarted;
    std::function<void(const std::string& reason)> OnRoomClosed;

    const std::vector<March>& Marches() const { return marches; }

    // ---- Lifecycle ----
    void BuildLevel();
    void BeginPlay();
    void RefreshRules();
    void Pause();
    void Resume();
    void Restart();
    void QuitToTitle();
    // Puts the level on a given island instead of its generated one (tools and tests set up exact
    // positions with it); the level stays unstarted.
    void UseMap(GameMap map);
    // From the next think on, a bot plays this side with its current sectors and marches.
    void HandOverToBots(Owner side);
    // Every sector becomes the player's at once, with at least `troops` in each: nothing is fought,
    // played or paid (scripts bring a battle to its end with it).
    void TakeIsland(float troops);
    // One frame of battle time; the frame loop passes the scaled frame step.
    void Update(float dt);

    // ---- Queries for the interface ----
    std::string SideName(Owner owner) const;
    static std::string FactionName(Owner owner);
    std::vector<Owner> Sides() const;
    int CountOwned(Owner owner) const;
    float GoldPerSecond() const;
    float Gold() const { return gold[Index(Me)]; }
    float GoldOf(Owner owner) const { return gold[Index(owner)]; }
    bool Spectating() const;

    // ---- Player commands ----
    void TapSector(Sector& sector);
    void DragFrom(Sector& from, engine::Vec2 screenPos);
    void DropOn(Sector& from, Sector* to);
    void SetSendPercent(int percent);
    int SendPercent() const { return Save.sendPercent; }
    void Fortify();
    std::optional<std::string> CanFortify(const Sector* sector) const { return CanFortify(sector, Me); }
    int FortCost(const Sector& sector) const;
    int BuildersBusy() const { return BuildersBusyFor(Me); }

    // ---- Rewards ----
    void ApplyRallyCall();

    // ---- Online matches: the host simulates and broadcasts, the others show its snapshots ----
    void HostStartMatch();
    void StartMatch(const records::StartMsg& start);
    void HostLobbyChanged();
    // Follows the lobby's host: takes the running battle over, or hands it back.
    void FollowHost();
    void HostCommand(const std::string& sender, const records::CmdMsg& command);
    void SendSnapshot();
    void ApplyState(const records::StateMsg& state);
    // `reason` is set when the room closed before the battle's end.
    void FinishMatch(Owner winner, std::optional<std::string> reason);

    // Bots and the Warlord think on the main loop's timers; tools and tests may call them directly.
    void ThinkFaction(Owner side);
    void ThinkBoss();
    // Used by players, bots, the Warlord and online commands alike; callers check adjacency.
    void SendTroops(Sector& from, Sector& to, float fraction, Owner owner);
    float AttackMult(Owner owner) const;

  private:
    // Lifecycle and main loop
    void ClearMap();
    Sector* MyHq() const;
    bool HasMarches(Owner owner) const;
    bool Alive(Owner owner) const;
    void SetTimeScale(float scale);
    void SimulateFrame(float dt);
    void FollowFrame(float dt);
    void ProduceAndBuild(float dt, PerOwner<int>& owned, PerOwner<int>& cores, PerOwner<int>& coreNeighbors);
    void PayGold(float dt, const PerOwner<int>& owned, const PerOwner<int>& cores,
                 const PerOwner<int>& coreNeighbors);
    void TaxNotice(float dt);
    void RunBotTimers(float dt);
    void UpdateMarches(float dt, bool resolve);
    void BankPoints();
    void Toast(const std::string& message, engine::Color color);
    void Report(Outcome::Kind what, const Sector* where = nullptr, Owner by = Owner::Neutral,
                Owner against = Owner::Neutral, int amount = 0);

    // Combat and the end of a level
    void Resolve(const March& march);
    void OnCaptured(Sector& sector, Owner previousOwner, SectorKind previousKind, Owner by);
    void CheckEnd();
    void CheckMatchEnd();
    void EndLevel(bool victory);
    void TellIfOut();

    // Commands and walls
    void Select(Sector* sector);
    Sector* StrongestNeighbour(const Sector& target) const;
    void IssueSend(Sector& from, Sector& to);
    float SendFraction() const { return Save.sendPercent / 100.0f; }
    std::optional<std::string> CanFortify(const Sector* sector, Owner owner) const;
    void StartWalls(Sector& sector, Owner owner);
    static int TroopsToSend(const Sector& from, float fraction);
    // The share the host sends for a command's fraction.
    static float ShareOf(float fraction);
    float MarchDuration(const Sector& from, const Sector& to, Owner owner) const;
    int BuildersBusyFor(Owner owner) const;

    // Online matches
    void RoomClosed(const std::string& reason);
    void TakeOverBattle();
    void SendCommand(const records::CmdMsg& command);
    // A guest's own send on its way at once, as the host will make it; the next snapshot has the truth.
    void ShowProvisionalMarch(Sector& from, Sector& to);
    // The provisional march a snapshot's new march confirms: dropped, as the real one takes its place.
    void ConfirmProvisional(const records::MarchSnap& snap);
    void DropProvisionals(bool expiredOnly);
    records::StateMsg Snapshot() const;
    bool FitsMap(const records::StateMsg& state) const;
    // `news`: changes are played and toasted as they happen (not for the snapshot a late joiner starts from).
    void ApplySectors(const records::StateMsg& state, bool news);
    void ApplyMarches(const records::StateMsg& state, bool news);
    bool IsMatchHost() const { return Multiplayer && IsHost; }
    // The host's watch on away seats: a bot plays a side away for longer than AwayGrace and hands it
    // back when its player returns.
    void TrackAway(const std::string& user, Owner side, bool away);
    void HandAwaySidesToBots();

    // Rewards
    void AddPoints(int points, const Sector& where);
    std::string DropShard();
    std::string DropItem(const progression::Odds& odds);

    BattleView& view;
    engine::SeededRandom& random;
    BattleClock clock;
    MatchLink* match = nullptr;

    std::vector<March> marches;
    PerOwner<float> gold{};
    std::map<Owner, std::string> sideNames;
    std::map<std::string, Owner> userSides;
    // Away seats by user, with the real time they went; the sides a bot plays only while their player is away.
    std::map<std::string, double> awaySince;
    std::set<Owner> awayBots;
    float aiTimer = 0;
    float bossTimer = 0;
    float goldTick = 0;
    float snapTimer = 0;
    int nextMarchId = 0;
    int nextProvisionalId = 0;
    bool toldOut = false;
    // A snapshot has been applied since the start.
    bool caughtUp = false;
};

}  // namespace battle
