#pragma once
// The multiplayer room. A room is found or opened through the room functions (`room_quick`,
// `room_create`, `room_find`), which answer with a match id; the service then joins that match on the
// relay socket (online/relay_socket.h), kept open across rooms, and from then on sends and receives
// relay envelopes (online/relay_envelopes.h).
// Each incoming message is dispatched by its op code to the battle controller's callbacks. The service
// keeps the room's lobby, runs a quick room's automatic start, and rejoins a room whose socket dropped
// before the battle began. Everything runs on the main thread: the socket's handlers run inside the
// frame loop's network poll, the rejoin is a routine on the engine's scheduler.
//
// The room operations report failures through onFail; their success shows as InRoom() becoming true
// and OnLobby firing when the room's first lobby message arrives.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/routine.h"
#include "online/relay_socket.h"
#include "records/match_messages.h"

namespace engine {
class KeyValueStore;
}

namespace online {

class NakamaClient;

class MatchService {
  public:
    static constexpr int OpLobby = records::OpLobby;
    static constexpr int OpStart = records::OpStart;
    static constexpr int OpCmd = records::OpCmd;
    static constexpr int OpState = records::OpState;
    static constexpr int OpEnd = records::OpEnd;
    static constexpr int OpClosed = records::OpClosed;
    static constexpr int OpBye = records::OpBye;
    // Real seconds a quick room's host waits for more players before the battle starts by itself.
    static constexpr double QuickStartDelay = 20.0;
    // The waits before each rejoin attempt (real seconds), and how long one attempt may take.
    static constexpr std::array<double, 8> RejoinDelays{0.5, 1, 2, 3, 5, 5, 8, 10};
    static constexpr double RejoinAttemptSeconds = 10;

    // The texts the player sees, in the status line or a failure callback.
    static constexpr const char* SignInFirst = "Sign in first (Online & Settings)";
    static constexpr const char* FindingRoom = "Finding a room...";
    static constexpr const char* NoRoomGiven = "The server did not give a room";
    static constexpr const char* CannotConnect = "Could not connect to the battle server";
    static constexpr const char* InTheRoom = "In the room";
    static constexpr const char* ReconnectingStatus = "Reconnecting to the room...";
    static constexpr const char* ReconnectingBattle = "Reconnecting...";
    static constexpr const char* RejoiningBattle = "Rejoining your battle...";
    static constexpr const char* JoinRefused = "Could not join the room";
    static constexpr const char* LostConnection = "Lost the connection to the server";
    static constexpr const char* RejoinGaveUp = "Lost the connection to the room. Create or join it again";
    static constexpr const char* RoomClosed = "The room closed";

    using FailFn = std::function<void(const std::string&)>;

    MatchService();
    // Aborts the socket.
    ~MatchService();
    MatchService(const MatchService&) = delete;
    MatchService& operator=(const MatchService&) = delete;

    // The server client: the session token and the room functions. Set by the start-up object.
    NakamaClient* Net = nullptr;
    // Where the running battle's match id is kept, so that a game started again goes back into it.
    engine::KeyValueStore* Store = nullptr;
    static constexpr const char* BattleKey = "bm_battle_room";

    // ---- events, set by the battle controller; all run on the main thread ----
    // The lobby changed (also when a rejoin starts and when it succeeds).
    std::function<void()> OnLobby;
    // The host started the battle (the host's own start comes back through the relay too).
    std::function<void(const records::StartMsg&)> OnStart;
    // A player's command: the sender's user id and the command.
    std::function<void(const std::string& sender, const records::CmdMsg&)> OnCmd;
    // A host snapshot.
    std::function<void(const records::StateMsg&)> OnState;
    std::function<void(const records::EndMsg&)> OnEnd;
    // The room is gone, with the reason to show.
    std::function<void(const std::string& reason)> OnClosed;
    // The quick room's countdown ran out, or the room filled up (host only): build and SendStart now.
    std::function<void()> OnHostShouldStart;

    // ---- room operations ----
    // Joins any open quick room (a new one when none is open).
    void QuickMatch(FailFn onFail);
    // Opens a private room with a code for friends.
    void CreateRoom(FailFn onFail);
    // Joins the room with this code.
    void JoinRoom(const std::string& code, FailFn onFail);
    // Gives up the seat (when in a room) and resets the room state; the socket stays open.
    void Leave();
    // A battle this player was in when the game last stopped, which the server may still hold.
    bool HasBattleToRejoin() const;
    // Goes back into that battle's seat; onFail when the server no longer holds it.
    void RejoinBattle(FailFn onFail);
    // Sends a payload with an op code to the room; nothing outside a room.
    void Send(int op, const std::string& payloadJson);
    // The host's start (host only, before the battle). Each call sends; a refusal shows in StartRefusal.
    void SendStart(const records::StartMsg& m);

    // ---- state ----
    // A match is joined.
    bool InRoom() const { return matchId.has_value(); }
    // The joined match's id, as the relay's texts name it.
    const std::optional<std::string>& MatchId() const { return matchId; }
    // A lobby exists, this player's user id is known, and the lobby names it host.
    bool IsHost() const;
    // The lobby says the battle has started.
    bool Started() const { return lobby && lobby->started; }
    // The lobby is a quick room's.
    bool IsQuick() const { return lobby && lobby->pub == "yes"; }
    // Seats taken in the lobby (0 without one).
    int Players() const { return lobby ? static_cast<int>(lobby->seats.size()) : 0; }
    // Some seat of the lobby is away.
    bool AnyAway() const;
    // Why the server refused this host's last start; empty once the room is ready again.
    const std::string& StartRefusal() const { return startRefusal; }
    // Real seconds until the quick room starts by itself, never below 0; −1 when no countdown runs.
    double AutoStartIn() const;
    // This player's user id in the match, from the join answer.
    const std::string& MyUserId() const { return myUserId; }
    // The room's last lobby message.
    const std::optional<records::LobbyMsg>& Lobby() const { return lobby; }
    // A short text on the room flow; empty when idle.
    const std::string& Status() const { return status; }
    // A rejoin is running.
    bool Reconnecting() const { return reconnecting; }

    // ---- frame loop and app life ----
    // Once a frame: the quick room's automatic start.
    void Update();
    // The app came back from the background: a lobby whose socket went is rejoined.
    void OnForeground();

    // One text as the socket delivers it: join answers, relayed messages and the room's own messages.
    void Handle(const std::string& text);

  private:
    // A room function's answer, with the match id to join.
    void Enter(const std::string& function, const std::string& payload, FailFn onFail);
    // Status and onFail both get the error.
    void Fail(const std::string& error, const FailFn& onFail);
    void Join(const std::string& id, FailFn onFail);
    void EnsureSocket(std::function<void(bool)> done);
    void SocketLost();
    void StartRefused(const std::string& message);
    void Dispatch(int op, const std::string& senderId, const std::string& payload);
    void StartRejoin();
    engine::Routine Rejoin(std::string id);
    // The wait before rejoin attempt `attempt` (from 0); a running battle keeps trying at the longest.
    std::optional<double> RejoinDelay(size_t attempt, bool inBattle) const;
    void RememberBattle();
    void ForgetBattle();
    void RoomGone(const std::string& reason);

    std::string myUserId;
    std::optional<records::LobbyMsg> lobby;
    std::string status;
    bool reconnecting = false;
    std::optional<std::string> matchId;
    std::optional<std::string> joiningId;
    std::string pendingCid;
    std::function<void(bool ok, const std::string& error)> pendingJoin;
    int cid = 0;
    bool startSent = false;
    // The correlation id of the start in flight, and the server's refusal of the last one.
    std::string startCid;
    std::string startRefusal;
    double autoStartAt = -1;
    std::function<void()> pendingJoinDone;
    // The room whose start reached the battle controller: the start a rejoin brings again is not news.
    std::optional<std::string> startDelivered;
    engine::RoutineHandle rejoin;
    // Counts room operations and leaves: a room function's answer for an older one is dropped.
    int entering = 0;
    // The room functions' calls: their answers may come later, and never after the service is gone.
    engine::RoutineGroup routines;
    // Declared last, so it goes first: no handler of a closing socket reaches members already gone.
    RelaySocket socket;
};

}  // namespace online
