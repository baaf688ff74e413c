#include "online/match_service.h"

#include <algorithm>
#include <stdexcept>

#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "engine/text.h"
#include "online/nakama_client.h"
#include "online/relay_envelopes.h"
#include "records/json_io.h"
#include "records/room_records.h"
#include "records/social_records.h"
#include "records/state_text.h"

namespace online {
namespace {

// The countdown's end and a rejoin attempt's time limit are points on this clock, so compare them
// with no other.
double Now() {
    return engine::Time().RealTime();
}

// A payload record; one that is not a JSON object is a bad message.
template <typename Record>
Record Checked(std::optional<Record> record) {
    // Handle catches this, so a bad payload costs one logged message and the room goes on.
    if (!record) throw std::runtime_error("the payload is not a JSON object");
    return std::move(*record);
}

template <typename Record>
Record Read(const std::string& payload) {
    return Checked(records::FromJsonText<Record>(payload));
}

}  // namespace

MatchService::MatchService() {
    socket.OnText = [this](const std::string& text) { Handle(text); };
    socket.OnLost = [this] { SocketLost(); };
}

// The socket and the room calls still under way go with the service, the socket aborted with nothing
// reported.
MatchService::~MatchService() {
    rejoin.Stop();
}

bool MatchService::AnyAway() const {
    return lobby && std::any_of(lobby->seats.begin(), lobby->seats.end(),
                                [](const records::SeatInfo& seat) { return seat.away; });
}

bool MatchService::IsHost() const {
    // The empty-id check keeps a lobby without a host from matching a player whose id is not known
    // yet.
    return lobby && !myUserId.empty() && lobby->host == myUserId;
}

double MatchService::AutoStartIn() const {
    // A negative value means no countdown, so a late frame must give 0 and not a negative rest. An
    // end at 120.0 read at 112.5 gives 7.5.
    if (autoStartAt < 0) return -1;
    return std::max(0.0, autoStartAt - Now());
}

// ---- entering a room ----

void MatchService::QuickMatch(FailFn onFail) {
    Enter("room_quick", "{}", std::move(onFail));
}

void MatchService::CreateRoom(FailFn onFail) {
    Enter("room_create", "{}", std::move(onFail));
}

void MatchService::JoinRoom(const std::string& code, FailFn onFail) {
    Enter("room_find", records::ToJsonText(records::CodeRequest{code}), std::move(onFail));
}

void MatchService::Enter(const std::string& function, const std::string& payload, FailFn onFail) {
    if (!Net || Net->Token().empty()) {
        if (onFail) onFail(SignInFirst);
        return;
    }
    if (InRoom()) Leave();
    status = FindingRoom;
    // An answer that comes after the player left, or after a newer room operation, joins nothing.
    const int attempt = ++entering;
    auto current = [this, attempt] { return attempt == entering; };
    routines.Start(
        Net->RpcRoutine(
            function, payload,
            [this, current, onFail](const std::string& answer) {
                if (!current()) return;
                std::string id =
                    records::FromJsonText<records::RoomReply>(answer).value_or(records::RoomReply{}).match_id;
                if (id.empty()) return Fail(NoRoomGiven, onFail);
                EnsureSocket([this, current, id, onFail](bool ok) {
                    if (!current()) return;
                    if (!ok) return Fail(CannotConnect, onFail);
                    Join(id, onFail);
                });
            },
            [this, current, onFail](const std::string& error) {
                if (current()) Fail(error, onFail);
            }),
        "room call");
}

void MatchService::Fail(const std::string& error, const FailFn& onFail) {
    // Set before the callback, so a handler that reads Status() sees this error.
    status = error;
    if (onFail) onFail(error);
}

void MatchService::Join(const std::string& id, FailFn onFail) {
    ++cid;
    pendingCid = std::to_string(cid);
    joiningId = id;
    pendingJoin = [this, id, onFail](bool ok, const std::string& error) {
        joiningId.reset();
        if (ok) {
            matchId = id;
            status = InTheRoom;
            startSent = false;
            autoStartAt = -1;
            if (auto done = std::exchange(pendingJoinDone, {})) done();
        } else if (reconnecting) {
            pendingJoinDone = {};
            if (onFail) onFail(error);
        } else {
            lobby.reset();
            Fail(error, onFail);
        }
    };
    socket.Send(JoinEnvelope(pendingCid, id));
}

// ---- the socket ----

void MatchService::EnsureSocket(std::function<void(bool)> done) {
    const std::string token = Net ? Net->Token() : std::string();
    const std::string url = (Net ? Net->Config().SocketUrl() : std::string()) +
                            "/ws?lang=en&status=false&format=json&token=" + engine::UriEscape(token);
    socket.Open(url, std::move(done));
}

void MatchService::SocketLost() {
    if (auto join = std::exchange(pendingJoin, {})) join(false, LostConnection);
    // The server holds the seat, in the lobby and in battle alike: go back to it.
    if (InRoom() && !reconnecting) StartRejoin();
}

// ---- incoming texts ----

void MatchService::Handle(const std::string& text) {
    if (text.empty()) return;
    auto envelope = records::FromJsonText<records::Envelope>(text);
    if (!envelope) return;
    if (pendingJoin && envelope->cid == pendingCid) {
        auto join = std::exchange(pendingJoin, {});
        if (envelope->match.match_id.empty())
            return join(false, envelope->error.message.empty() ? JoinRefused : envelope->error.message);
        myUserId = envelope->match.self.user_id;
        return join(true, "");
    }
    if (!startCid.empty() && envelope->cid == startCid && !envelope->error.message.empty())
        return StartRefused(envelope->error.message);
    const records::MatchData& data = envelope->match_data;
    if (data.match_id.empty() || (data.match_id != matchId && data.match_id != joiningId)) return;
    const std::optional<RelayedData> relayed = ReadRelayed(text, data);
    if (!relayed) return;
    try {
        Dispatch(relayed->op, data.presence.user_id, relayed->payload);
    } catch (const std::exception& e) {
        engine::Log::Warn("Bad room message " + std::to_string(relayed->op) + ": " + e.what());
    }
}

void MatchService::Dispatch(int op, const std::string& senderId, const std::string& payload) {
    switch (op) {
        case OpLobby:
            lobby = Read<records::LobbyMsg>(payload);
            if (!AnyAway()) startRefusal.clear();
            if (OnLobby) OnLobby();
            break;
        case OpStart: {
            records::StartMsg start = Read<records::StartMsg>(payload);
            if (startDelivered && startDelivered == matchId) break;
            startDelivered = matchId;
            RememberBattle();
            if (OnStart) OnStart(start);
            break;
        }
        case OpCmd:
            if (OnCmd) OnCmd(senderId, Read<records::CmdMsg>(payload));
            break;
        case OpState:
            if (OnState) OnState(Checked(records::ReadStateText(payload)));
            break;
        case OpEnd:
            if (OnEnd) OnEnd(Read<records::EndMsg>(payload));
            break;
        case OpClosed: {
            records::ClosedMsg closed = Read<records::ClosedMsg>(payload);
            RoomGone(closed.reason.empty() ? RoomClosed : closed.reason);
            break;
        }
        default:  // OpBye and anything newer than this game
            break;
    }
}

// ---- sending and leaving ----

void MatchService::Send(int op, const std::string& payloadJson) {
    if (!InRoom()) return;
    socket.Send(DataEnvelope(*matchId, op, payloadJson));
}

// Every call sends: a start the server refused, or one lost with its socket, must never leave the
// room without a way to start. `startSent` only keeps the countdown from asking again meanwhile.
void MatchService::SendStart(const records::StartMsg& m) {
    if (!IsHost() || Started() || !InRoom()) return;
    startSent = true;
    autoStartAt = -1;
    startRefusal.clear();
    ++cid;
    startCid = std::to_string(cid);
    socket.Send(AnsweredDataEnvelope(startCid, *matchId, OpStart, records::ToJsonText(m)));
}

// The server said no (a seat is away, say): the lobby shows why, and the countdown or the Start button
// sends again once the room is ready.
void MatchService::StartRefused(const std::string& message) {
    startCid.clear();
    if (Started()) return;  // a second start of a battle already on is moot
    startSent = false;
    autoStartAt = -1;
    startRefusal = message;
    status = message;
    if (OnLobby) OnLobby();
}

void MatchService::Leave() {
    if (InRoom()) {
        Send(OpBye, "{}");
        socket.Send(LeaveEnvelope(*matchId));
    }
    rejoin.Stop();
    ForgetBattle();
    startDelivered.reset();
    ++entering;
    pendingJoinDone = {};
    reconnecting = false;
    matchId.reset();
    joiningId.reset();
    lobby.reset();
    status.clear();
    startSent = false;
    startCid.clear();
    startRefusal.clear();
    autoStartAt = -1;
}

// ---- every frame, and the app's life ----

void MatchService::Update() {
    if (!InRoom() || !IsHost() || !IsQuick() || Started() || startSent) return;
    // The server refuses a start while a seat is away; the countdown begins afresh once all are back.
    if (Players() < 2 || AnyAway()) {
        autoStartAt = -1;
        return;
    }
    if (autoStartAt < 0) autoStartAt = Now() + QuickStartDelay;
    if (Players() > 3 || Now() >= autoStartAt) {
        autoStartAt = -1;
        if (OnHostShouldStart) OnHostShouldStart();
    }
}

void MatchService::OnForeground() {
    if (InRoom() && !socket.IsOpen()) StartRejoin();
}

// ---- rejoin ----

void MatchService::StartRejoin() {
    if (reconnecting || !InRoom()) return;
    rejoin = engine::Routines().Start(Rejoin(*matchId), "match rejoin");
}

std::optional<double> MatchService::RejoinDelay(size_t attempt, bool inBattle) const {
    if (attempt < RejoinDelays.size()) return RejoinDelays[attempt];
    if (inBattle) return RejoinDelays.back();
    return std::nullopt;
}

engine::Routine MatchService::Rejoin(std::string id) {
    // A battle runs on without this player and the server holds the seat for minutes: keep trying until
    // it says the seat is gone. A lobby gives up after the list.
    const bool inBattle = Started();
    status = inBattle ? ReconnectingBattle : ReconnectingStatus;
    reconnecting = true;
    if (OnLobby) OnLobby();
    bool refused = false;
    for (size_t attempt = 0; !refused; ++attempt) {
        const std::optional<double> delay = RejoinDelay(attempt, inBattle);
        if (!delay) break;
        co_await engine::Seconds(*delay, engine::TimeBase::Real);
        if (matchId != id) {
            reconnecting = false;
            co_return;
        }
        // Shared with the handlers, which may run after this attempt gave up on them.
        auto result = std::make_shared<std::optional<bool>>();
        auto answered = std::make_shared<bool>(false);
        EnsureSocket([this, id, result, answered](bool ok) {
            if (result->has_value()) return;
            if (!ok) {
                *result = false;
                return;
            }
            pendingJoinDone = [result] {
                if (!result->has_value()) *result = true;
            };
            Join(id, [result, answered](const std::string& error) {
                if (result->has_value()) return;
                *result = false;
                // The server itself said no: the seat is no longer held.
                *answered = error != LostConnection;
            });
        });
        const double began = Now();
        // A named awaiter: GCC 12 frees a co_await operand's captures too early when it is a temporary.
        auto settled = engine::Until(
            [result, began] { return result->has_value() || Now() - began >= RejoinAttemptSeconds; });
        co_await settled;
        if (result->value_or(false)) {
            status = InTheRoom;
            reconnecting = false;
            if (OnLobby) OnLobby();
            co_return;
        }
        *result = false;  // a late answer of this attempt counts for nothing
        refused = *answered;
    }
    reconnecting = false;
    if (matchId == id) RoomGone(inBattle ? LostConnection : RejoinGaveUp);
}

void MatchService::RoomGone(const std::string& reason) {
    matchId.reset();
    lobby.reset();
    ForgetBattle();
    startDelivered.reset();
    if (OnClosed) OnClosed(reason);
}

// ---- a battle the game was in when it stopped ----

void MatchService::RememberBattle() {
    if (!Store || !matchId) return;
    Store->SetString(BattleKey, *matchId);
    Store->Flush();
}

void MatchService::ForgetBattle() {
    if (!Store || !Store->HasKey(BattleKey)) return;
    Store->DeleteKey(BattleKey);
    Store->Flush();
}

bool MatchService::HasBattleToRejoin() const {
    return Store && !InRoom() && !joiningId && !Store->GetString(BattleKey).empty();
}

void MatchService::RejoinBattle(FailFn onFail) {
    if (!HasBattleToRejoin()) return;
    if (!Net || Net->Token().empty()) {
        if (onFail) onFail(SignInFirst);
        return;
    }
    const std::string id = Store->GetString(BattleKey);
    status = RejoiningBattle;
    const int attempt = ++entering;
    // The join's refusal means the battle is over or the seat was given up: nothing to go back to.
    FailFn failed = [this, onFail](const std::string& error) {
        ForgetBattle();
        if (onFail) onFail(error);
    };
    EnsureSocket([this, attempt, id, failed, onFail](bool ok) {
        if (attempt != entering) return;
        // No socket says nothing about the seat: the battle stays remembered for the next try.
        if (!ok) return Fail(CannotConnect, onFail);
        Join(id, failed);
    });
}

}  // namespace online
