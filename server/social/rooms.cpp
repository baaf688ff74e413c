/*
 * Keeps the room tables and passes messages between the sockets seated in a room. Quick, Create
 * and Find only answer with a match id and code; a seat is taken later in Join, which checks again
 * because the room may have filled or started in between. Public methods take `lock_` and the
 * private helpers expect it held, since the mutex cannot be locked twice by one thread. Departures
 * run through RemoveSeat, which either sends a fresh lobby or ends the room through Close and
 * Forget.
 */
#include "server/social/rooms.h"

#include <algorithm>

#include "engine/base64.h"
#include "engine/text.h"
#include "records/match_messages.h"
#include "server/core/crypto.h"

namespace server {
namespace {

const char* const kHostLeft = "The host left the battle";
const char* const kEmptied = "Everyone left the room";
const char* const kNotBack = "A player did not come back in time";
const ApiError kCrowded{Code::Unavailable, "No room code is free right now, please try again in a moment"};

// Cuts the random hex into groups of 8, 4, 4, 4 and the rest, then adds the server suffix. The
// last substr throws if fewer than 20 digits come back.
std::string NewMatchId() {
    std::string hex = RandomHex(16);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20) + ".brakmoor";
}

// Builds a message from the server itself, its JSON carried as Base64. The text is shared, so one
// copy serves every seat.
std::shared_ptr<const std::string> ServerMessage(const std::string& matchId, int op,
                                                 const std::string& json) {
    return std::make_shared<const std::string>(
        MatchDataEnvelope(matchId, "", op, engine::Base64Encode(json)));
}

}  // namespace

// The opener's other rooms are given up first, which also returns the codes of those that close to
// the draw.
std::shared_ptr<RoomHub::Room> RoomHub::NewRoom(bool pub, const std::string& opener) {
    LeaveOthers(opener, "");
    auto room = std::make_shared<Room>();
    room->id = NewMatchId();
    // Bounded, because this runs under the hub's lock: a crowded code space fails one call, not the server.
    for (int draw = 0; draw < CodeDraws && room->code.empty(); ++draw)
        if (std::string code = RandomDigits(codeLength_); !codes_.count(code)) room->code = code;
    // Returns before any table is written, so a failed draw leaves no half-registered room behind.
    if (room->code.empty()) return nullptr;
    room->pub = pub;
    // The idle clock starts at opening, so a room nobody joins has AwayHold seconds before Sweep
    // forgets it.
    room->idleSince = Now();
    room->opener = opener;
    rooms_[room->id] = room;
    codes_[room->code] = room->id;
    opened_[opener] = room->id;
    return room;
}

void RoomHub::LeaveOthers(const std::string& userId, const std::string& keep) {
    if (auto it = opened_.find(userId); it != opened_.end() && it->second != keep) {
        auto room = FindRoom(it->second);
        // A room nobody sat down in yet goes at once; one with players stays theirs.
        if (room && room->seats.empty()) Forget(*room);
        // Erased by key rather than by `it`: Forget may already have removed this entry and left
        // the iterator invalid.
        opened_.erase(userId);
    }
    // Collected first, because RemoveSeat can close a room and erase it from `rooms_`, which would
    // break a loop running over that map.
    std::vector<std::shared_ptr<Room>> seated;
    for (auto& [id, room] : rooms_)
        if (id != keep && SeatOf(*room, userId) >= 0) seated.push_back(room);
    for (auto& room : seated) RemoveSeat(*room, SeatOf(*room, userId));
}

// Takes the room out of all three tables. The opener's entry goes only if it still names this
// room, as they may have opened another since. The caller must hold a shared pointer, because the
// last erase drops the table's own.
void RoomHub::Forget(const Room& room) {
    if (auto it = opened_.find(room.opener); it != opened_.end() && it->second == room.id) opened_.erase(it);
    codes_.erase(room.code);
    rooms_.erase(room.id);
}

std::shared_ptr<RoomHub::Room> RoomHub::FindRoom(const std::string& matchId) {
    auto it = rooms_.find(matchId);
    return it == rooms_.end() ? nullptr : it->second;
}

// The index is also the role, 0 being the host. It holds only until a seat is erased, as later
// seats then move down.
int RoomHub::SeatOf(const Room& room, const std::string& userId) {
    for (size_t i = 0; i < room.seats.size(); ++i)
        if (room.seats[i].member.presence.user_id == userId) return static_cast<int>(i);
    return -1;
}

// The seat of this very socket; an away seat or an older socket of the same player is no member.
int RoomHub::LiveSeatOf(const Room& room, const Member& member) {
    int seat = SeatOf(room, member.presence.user_id);
    // When a player rejoins on a new socket, the seat takes the new session_id. The old socket's
    // late close then gets -1 here and cannot mark the seat away.
    if (seat < 0 || !room.seats[seat].channel ||
        room.seats[seat].member.presence.session_id != member.presence.session_id)
        return -1;
    return seat;
}

// A player already seated in an open public room is sent back to it. Otherwise, with rooms of 1, 3
// and 4 seats, the one with 3 is chosen; equal rooms go to the first in match id order. Away seats
// count as taken.
Result<records::RoomReply> RoomHub::Quick(const std::string& userId) {
    std::lock_guard guard(lock_);
    std::shared_ptr<Room> best;
    for (auto& [id, room] : rooms_) {
        if (!room->pub || room->started) continue;
        if (SeatOf(*room, userId) >= 0) return records::RoomReply{room->id, room->code};
        // Fill the fullest open room first, so players meet sooner.
        if (static_cast<int>(room->seats.size()) < SeatCount &&
            (!best || room->seats.size() > best->seats.size()))
            best = room;
    }
    if (!best) best = NewRoom(true, userId);
    if (!best) return kCrowded;
    return records::RoomReply{best->id, best->code};
}

Result<records::RoomReply> RoomHub::Create(const std::string& userId) {
    std::lock_guard guard(lock_);
    auto room = NewRoom(false, userId);
    if (!room) return kCrowded;
    return records::RoomReply{room->id, room->code};
}

Result<records::RoomReply> RoomHub::Find(const std::string& userId, const std::string& code) {
    std::string wanted = engine::Trim(code);
    if (wanted.size() != static_cast<size_t>(codeLength_) ||
        !std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Invalid("Room codes have 6 digits");
    std::lock_guard guard(lock_);
    auto it = codes_.find(wanted);
    auto room = it == codes_.end() ? nullptr : FindRoom(it->second);
    if (!room) return ApiError{Code::NotFound, "No room has the code " + wanted};
    // Someone who already has a seat gets the answer even if the room is full or started, so a
    // dropped player can find the way back.
    if (SeatOf(*room, userId) < 0) {
        if (room->started) return ApiError{Code::FailedPrecondition, "That battle has already started"};
        if (static_cast<int>(room->seats.size()) >= SeatCount)
            return ApiError{Code::ResourceExhausted, "That room is full"};
    }
    return records::RoomReply{room->id, room->code};
}

std::optional<Refusal> RoomHub::Join(const std::string& matchId, const std::string& cid, const Member& member,
                                     std::shared_ptr<SocketChannel> channel) {
    std::lock_guard guard(lock_);
    auto room = FindRoom(matchId);
    if (!room) return Refusal{SocketError::MatchNotFound, "That room no longer exists"};
    int seat = SeatOf(*room, member.presence.user_id);
    // The seat keeps its index, so a returning host is still the host.
    if (seat >= 0) {
        // Back on a held seat, perhaps on a new socket.
        room->seats[seat].member = member;
        room->seats[seat].channel = std::move(channel);
    } else {
        if (room->started) return Refusal{SocketError::JoinRejected, "That battle has already started"};
        if (static_cast<int>(room->seats.size()) >= SeatCount)
            return Refusal{SocketError::JoinRejected, "That room is full"};
        // Comes after the refusals, so a rejected join does not cost the player the room they are
        // in.
        LeaveOthers(member.presence.user_id, room->id);
        room->seats.push_back({member, std::move(channel), 0});
    }
    // The join answer lists connected players only; the lobby that follows also lists away seats,
    // marked as such.
    std::vector<records::Presence> presences;
    for (const Seat& s : room->seats)
        if (s.channel) presences.push_back(s.member.presence);
    // Under the lock, so the answer reaches the socket before the lobby it joined into.
    SendTo(
        room->seats[SeatOf(*room, member.presence.user_id)],
        std::make_shared<const std::string>(MatchJoinedEnvelope(cid, room->id, member.presence, presences)));
    SendLobby(*room);
    return std::nullopt;
}

void RoomHub::SendLobby(const Room& room) {
    records::LobbyMsg lobby{room.code, room.pub ? "yes" : "", "", room.started, {}};
    if (!room.seats.empty()) lobby.host = room.seats[0].member.presence.user_id;
    for (const Seat& s : room.seats)
        lobby.seats.push_back({s.member.presence.user_id, s.member.name, !s.channel});
    auto text = ServerMessage(room.id, records::OpLobby, records::ToJsonText(lobby));
    for (const Seat& s : room.seats) SendTo(s, text);
}

// An away seat gets nothing and nothing is queued for it; the join answer and lobby bring it up to
// date on return.
void RoomHub::SendTo(const Seat& seat, std::shared_ptr<const std::string> text) {
    if (seat.channel) seat.channel->Send(std::move(text));
}

std::optional<Refusal> RoomHub::Send(const std::string& matchId, const Member& member, int op,
                                     std::shared_ptr<const std::string> envelope) {
    std::lock_guard guard(lock_);
    auto room = FindRoom(matchId);
    int seat = room ? LiveSeatOf(*room, member) : -1;
    if (seat < 0) return Refusal{SocketError::BadInput, "You are not in that room"};
    bool host = seat == 0;
    switch (op) {
        case records::OpStart:
            if (!host) return Refusal{SocketError::BadInput, "Only the host can start the battle"};
            if (room->started) return Refusal{SocketError::BadInput, "The battle has already started"};
            // Away seats block the start, but there is no minimum number of players: a host alone
            // may begin.
            if (std::any_of(room->seats.begin(), room->seats.end(), [](const Seat& s) { return !s.channel; }))
                return Refusal{SocketError::BadInput, "Wait until every player is back"};
            room->started = true;
            for (const Seat& s : room->seats) SendTo(s, envelope);
            SendLobby(*room);
            return std::nullopt;
        case records::OpCmd:
            SendTo(room->seats[0], envelope);
            return std::nullopt;
        case records::OpState:
        case records::OpEnd:
            if (!host) return Refusal{SocketError::BadInput, "Only the host sends the battle state"};
            // Starts at seat 1 so the host does not receive its own state back.
            for (size_t i = 1; i < room->seats.size(); ++i) SendTo(room->seats[i], envelope);
            return std::nullopt;
        case records::OpBye:
            RemoveSeat(*room, seat);
            return std::nullopt;
        default:
            return Refusal{SocketError::BadInput, "Op code " + std::to_string(op) + " cannot be sent"};
    }
}

void RoomHub::Leave(const std::string& matchId, const Member& member) {
    std::lock_guard guard(lock_);
    auto room = FindRoom(matchId);
    // Matches by user id alone, so unlike op 7 this also gives up a seat that is away.
    int seat = room ? SeatOf(*room, member.presence.user_id) : -1;
    if (seat >= 0) RemoveSeat(*room, seat);
}

// `host` is read before the erase, after which seat 0 may be another player. The departed seat
// gets neither the lobby nor the closing message. In a started battle a guest's departure leaves
// the others playing.
void RoomHub::RemoveSeat(Room& room, int seat) {
    bool host = seat == 0;
    room.seats.erase(room.seats.begin() + seat);
    if (room.started && host) return Close(room, kHostLeft);
    if (room.seats.empty()) return Close(room, kEmptied);
    // Before the start the next seat moves up to seat 0 and hosts.
    SendLobby(room);
}

void RoomHub::Dropped(const Member& member) {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<Room>> affected;
    for (auto& [id, room] : rooms_)
        if (LiveSeatOf(*room, member) >= 0) affected.push_back(room);
    // The seat is looked up again for each room, and the shared pointers keep a room valid after
    // Close has erased it.
    for (auto& room : affected) {
        int seat = LiveSeatOf(*room, member);
        // The host's game runs the battle; once it has gone the battle cannot go on.
        if (room->started && seat == 0) {
            Close(*room, kHostLeft);
            continue;
        }
        room->seats[seat].channel.reset();
        room->seats[seat].awaySince = Now();
        SendLobby(*room);
    }
}

// The reason must go out before the seats are cleared, as their channels go with them.
void RoomHub::Close(Room& room, const std::string& reason) {
    auto text = ServerMessage(room.id, records::OpClosed, records::ToJsonText(records::ClosedMsg{reason}));
    for (const Seat& s : room.seats) SendTo(s, text);
    room.seats.clear();
    Forget(room);  // `room` lives on in the caller's shared pointer
}

void RoomHub::Sweep() {
    std::lock_guard guard(lock_);
    std::int64_t now = Now();
    std::vector<std::shared_ptr<Room>> all;
    for (auto& [id, room] : rooms_) all.push_back(room);
    for (auto& room : all) {
        if (room->seats.empty()) {
            // Only rooms nobody ever sat in reach this, since losing the last seat closes a room
            // at once. One opened at second 1000 goes at the first sweep from 1300 on.
            if (now - room->idleSince >= AwayHold) Forget(*room);
            continue;
        }
        // Runs from the last seat down, so removing seat i does not shift those still to be
        // checked.
        for (int i = static_cast<int>(room->seats.size()) - 1; i >= 0; --i) {
            const Seat& s = room->seats[i];
            if (s.channel || now - s.awaySince < AwayHold) continue;
            // Before the start one expired seat closes the whole room; afterwards only that seat
            // is lost.
            if (!room->started) {
                Close(*room, kNotBack);
                break;
            }
            RemoveSeat(*room, i);
            // RemoveSeat may have closed the room and emptied `seats`, so the loop must not index
            // it again.
            if (!rooms_.count(room->id)) break;
        }
    }
}

size_t RoomHub::RoomCount() {
    std::lock_guard guard(lock_);
    return rooms_.size();
}

}  // namespace server
