/*
 * Seats players in match rooms and relays their battle messages, with indexes that find a room by
 * match id, code, player or seat count. A player gets a match id from Quick, Create or Find and
 * then sits down with Join; after that Send, Leave, Dropped and Sweep work on the seats. A seat
 * change that leaves the room open ends in Changed, which settles the host, updates the quick
 * listing, tells the other nodes and then sends the lobby. Rooms end in Forget, which marks them
 * closed, so code that locks a room after looking it up tests that flag before acting.
 */
#include "server/relay/rooms.h"

#include <algorithm>

#include "engine/base64.h"
#include "engine/text.h"
#include "records/match_messages.h"
#include "server/core/crypto.h"

namespace server {
namespace {

const char* const kEmptied = "Everyone left the room";
const char* const kNotBack = "A player did not come back in time";
const ApiError kCrowded{Code::Unavailable, "No room code is free right now, please try again in a moment"};
// Codes are drawn against every node's: without Redis none can be promised free.
const ApiError kNoSharedCodes{Code::Unavailable,
                              "The game server cannot reach its other servers right now, please try again in a moment"};
const Refusal kGone{SocketError::MatchNotFound, "That room no longer exists"};

// Cuts the hex at offsets 8, 12, 16 and 20 into dashed groups and puts the node's name after a
// dot. The hex must hold at least 20 characters, since substr throws when it starts past the end.
// Hex has no dot, which is what lets NodeOfMatch split at the first one.
std::string NewMatchId(const std::string& node) {
    std::string hex = RandomHex(16);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20) + "." + node;
}

// The JSON goes into the envelope as base64, with no sender's presence. The text is built once and
// shared, so sending it to four seats makes no four copies here.
std::shared_ptr<const std::string> ServerMessage(const std::string& matchId, int op,
                                                 const std::string& json) {
    return std::make_shared<const std::string>(
        MatchDataEnvelope(matchId, "", op, engine::Base64Encode(json)));
}

bool Full(size_t seats) {
    return static_cast<int>(seats) >= RoomHub::SeatCount;
}

}  // namespace

// Cuts at the first dot, not the last: "ab-cd.node.eu" gives "node.eu".
std::string NodeOfMatch(const std::string& matchId) {
    // Node names may hold dots; the id before them holds none.
    size_t dot = matchId.find('.');
    return dot == std::string::npos ? "" : matchId.substr(dot + 1);
}

// The pointers are kept but not owned, so both objects must outlive the hub. The three fields are
// read elsewhere without a lock, so they have to be set before other threads use the hub.
void RoomHub::SetNode(const std::string& node, SharedCodes* shared, MemberNodes* members) {
    node_ = node;
    shared_ = shared;
    members_ = members;
}

// The shared pointer keeps the room alive after the hub's lock is released, but the room may close
// before the caller gets its lock. Callers therefore check `closed` once they hold it.
RoomHub::RoomPtr RoomHub::FindRoom(const std::string& matchId) {
    std::lock_guard guard(lock_);
    auto it = rooms_.find(matchId);
    return it == rooms_.end() ? nullptr : it->second;
}

Result<RoomHub::RoomPtr> RoomHub::NewRoom(bool pub, const std::string& opener) {
    LeaveOthers(opener, "");
    auto room = std::make_shared<Room>(NewMatchId(node_), pub, opener);
    // Starts the wait after which Sweep forgets a room that nobody has sat down in.
    room->idleSince = Now();
    // The code is drawn before the room enters the index, so whoever finds the room there can read
    // its code without the room's lock.
    if (auto refusal = DrawCode(*room)) return *refusal;
    {
        std::lock_guard guard(lock_);
        rooms_[room->id] = room;
        opened_[opener] = room->id;
        if (pub) {
            // The pair in the quick index and `listedSeats` must agree, because Changed and Forget
            // erase the entry by exactly that count and id.
            quick_.insert({0, room->id});
            room->listedSeats = 0;
        }
    }
    if (pub && shared_) shared_->ListQuick(room->id, room->code, 0);
    return room;
}

// Each draw takes the hub's lock only for its own check, so a crowded code space slows down the call
// that drew, not the rooms already playing.
std::optional<ApiError> RoomHub::DrawCode(Room& room) {
    for (int draw = 0; draw < CodeDraws; ++draw) {
        std::string code = RandomDigits(codeLength_);
        {
            std::lock_guard guard(lock_);
            // Claims the code on this node first, so two rooms drawing here at once cannot both
            // take it. Until NewRoom stores the room, the code points to a match id that the room
            // index lacks, and lookups have to allow for that.
            if (!codes_.try_emplace(code, room.id).second) continue;
        }
        // Asked outside the hub's lock, so a slow shared store does not hold up other rooms.
        // Without a shared store the local claim is enough.
        std::optional<bool> reserved = shared_ ? shared_->Reserve(code, room.id) : true;
        if (reserved == true) {
            room.code = code;
            return std::nullopt;
        }
        std::lock_guard guard(lock_);
        codes_.erase(code);
        // Tests for an empty answer, not for false: with the store out of reach another draw would
        // not help, while a code taken on another node just leads to the next draw.
        if (!reserved) return kNoSharedCodes;
    }
    return kCrowded;
}

// Finds both rooms under the hub's lock and changes them only after releasing it, since a room's
// lock must be taken before the hub's. If the player opened and sits in the same room, the first
// step leaves it alone because it has a seat, and the second removes that seat.
void RoomHub::LeaveOthers(const std::string& userId, const std::string& keep) {
    RoomPtr opened, seated;
    {
        std::lock_guard guard(lock_);
        if (auto it = opened_.find(userId); it != opened_.end() && it->second != keep) {
            if (auto room = rooms_.find(it->second); room != rooms_.end()) opened = room->second;
            // The opener's claim ends here even when the room stays open for the players in it.
            opened_.erase(it);
        }
        if (auto it = seatedIn_.find(userId); it != seatedIn_.end() && it->second != keep)
            if (auto room = rooms_.find(it->second); room != rooms_.end()) seated = room->second;
    }
    if (opened) {
        std::lock_guard guard(opened->lock);
        // A room nobody sat down in yet goes at once; one with players stays theirs.
        if (!opened->closed && opened->seats.empty()) Forget(*opened);
    }
    if (seated) {
        // The room may have closed or lost this seat since the lookup, so both are checked again
        // under its lock.
        std::lock_guard guard(seated->lock);
        if (int seat = SeatOf(*seated, userId); !seated->closed && seat >= 0) RemoveSeat(*seated, seat);
    }
}

int RoomHub::SeatOf(const Room& room, const std::string& userId) {
    for (size_t i = 0; i < room.seats.size(); ++i)
        if (room.seats[i].member.presence.user_id == userId) return static_cast<int>(i);
    return -1;
}

// The seat of this very socket; an away seat or an older socket of the same player is no member.
int RoomHub::LiveSeatOf(const Room& room, const Member& member) {
    int seat = SeatOf(room, member.presence.user_id);
    // The test for a negative seat comes first, as it guards the indexing after it.
    if (seat < 0 || !room.seats[seat].channel ||
        room.seats[seat].member.presence.session_id != member.presence.session_id)
        return -1;
    return seat;
}

// After the start this can name a seat that is away, or give -1 when the host has left; KeepHost
// repairs both as long as somebody is present.
int RoomHub::HostSeat(const Room& room) {
    if (!room.started) return room.seats.empty() ? -1 : 0;
    return SeatOf(room, room.host);
}

// With the host in seat 0 away, seat 1 away and seat 2 present, seat 2's player becomes the host.
// The former host does not get the battle back by returning, because the new one is then present.
void RoomHub::KeepHost(Room& room) {
    if (!room.started) return;
    int seat = HostSeat(room);
    if (seat >= 0 && room.seats[seat].channel) return;
    auto present = std::find_if(room.seats.begin(), room.seats.end(), [](const Seat& s) { return s.channel; });
    // Nobody present: the host stays named, and the first to come back takes over.
    if (present != room.seats.end()) room.host = present->member.presence.user_id;
}

// Tries the player's own seat, then the fullest open room here or on another node, then a new
// room. No seat is reserved by the answer, so Join checks the room again.
Result<records::RoomReply> RoomHub::Quick(const std::string& userId) {
    std::optional<records::RoomReply> fullest;
    int fullestSeats = -1;
    {
        std::lock_guard guard(lock_);
        // The player's own seat: an open quick room's, or any battle still running for them.
        if (auto it = seatedIn_.find(userId); it != seatedIn_.end())
            if (auto seat = rooms_.find(it->second);
                seat != rooms_.end() && (seat->second->started || seat->second->pub))
                return records::RoomReply{seat->second->id, seat->second->code};
        // Fill the fullest open room first, so players meet sooner.
        if (!quick_.empty()) {
            // The index is sorted by seat count and then id, so its last entry is the fullest
            // room. `at` finds it because rooms enter and leave both indexes under one hold of the
            // lock.
            const Room& room = *rooms_.at(quick_.rbegin()->second);
            fullest = records::RoomReply{room.id, room.code};
            fullestSeats = quick_.rbegin()->first;
        }
    }
    // A tie goes to the room here: with 2 seats on both sides this node's wins, with 3 elsewhere
    // the other does. The starting count of -1 lets an empty room elsewhere win when none is open
    // here.
    if (auto other = shared_ ? shared_->FullestQuick() : std::nullopt; other && other->seats > fullestSeats)
        return records::RoomReply{other->matchId, other->code};
    if (fullest) return *fullest;
    auto room = NewRoom(true, userId);
    if (!room.Ok()) return room.Error();
    return records::RoomReply{room.Value()->id, room.Value()->code};
}

Result<records::RoomReply> RoomHub::Create(const std::string& userId) {
    auto room = NewRoom(false, userId);
    if (!room.Ok()) return room.Error();
    return records::RoomReply{room.Value()->id, room.Value()->code};
}

Result<records::RoomReply> RoomHub::Find(const std::string& userId, const std::string& code) {
    std::string wanted = engine::Trim(code);
    if (wanted.size() != static_cast<size_t>(codeLength_) ||
        !std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Invalid("Room codes have 6 digits");
    RoomPtr room;
    {
        std::lock_guard guard(lock_);
        // A code claimed by a draw still under way has no room yet, so the second lookup can fail
        // and the code then counts as unknown.
        if (auto it = codes_.find(wanted); it != codes_.end())
            if (auto found = rooms_.find(it->second); found != rooms_.end()) room = found->second;
    }
    ApiError unknown{Code::NotFound, "No room has the code " + wanted};
    if (!room) {
        // Another node's room: its owner checks the seats when the player joins.
        if (auto other = shared_ ? shared_->Lookup(wanted) : std::nullopt; other && NodeOfMatch(*other) != node_)
            return records::RoomReply{*other, wanted};
        return unknown;
    }
    std::lock_guard guard(room->lock);
    if (room->closed) return unknown;
    // A player who already has a seat may look the room up again after the start or when it is
    // full, which is how they get back to a held seat.
    if (SeatOf(*room, userId) < 0) {
        if (room->started) return ApiError{Code::FailedPrecondition, "That battle has already started"};
        if (Full(room->seats.size())) return ApiError{Code::ResourceExhausted, "That room is full"};
    }
    return records::RoomReply{room->id, room->code};
}

// Checks the room twice. The first pass puts a returning player back on their seat, or refuses
// before they give up any other room. The second repeats the refusals, since the room may have
// filled, started or closed while no lock was held.
std::optional<Refusal> RoomHub::Join(const std::string& matchId, const std::string& cid, const Member& member,
                                     std::shared_ptr<SocketChannel> channel, const std::string& node) {
    const std::string& userId = member.presence.user_id;
    auto room = FindRoom(matchId);
    if (!room) return kGone;
    // Reads the room's state, so it may be called only with the room's lock held.
    auto refused = [&]() -> std::optional<Refusal> {
        if (room->closed) return kGone;
        if (room->started) return Refusal{SocketError::JoinRejected, "That battle has already started"};
        if (Full(room->seats.size())) return Refusal{SocketError::JoinRejected, "That room is full"};
        return std::nullopt;
    };
    {
        std::unique_lock guard(room->lock);
        if (int seat = SeatOf(*room, userId); !room->closed && seat >= 0) {
            // Back on a held seat, perhaps on a new socket.
            room->seats[seat].member = member;
            // Replaces the old socket if there was one. When that one closes later, Dropped finds
            // another session id on the seat and leaves it alone.
            room->seats[seat].channel = std::move(channel);
            room->seats[seat].node = node;
            Welcome(*room, seat, cid);
            CatchUp(*room, seat);
            return std::nullopt;
        }
        if (auto refusal = refused()) return refusal;
    }
    // Outside this room's lock: leaving takes the other room's.
    LeaveOthers(userId, matchId);
    std::string previous;
    {
        std::lock_guard guard(room->lock);
        if (auto refusal = refused()) return refusal;
        room->seats.push_back({member, std::move(channel), node, 0});
        // Recorded under the room's lock, so a removal of this seat, which needs the same lock,
        // cannot clear the index before it is written.
        previous = Seated(userId, room->id);
        Welcome(*room, static_cast<int>(room->seats.size()) - 1, cid);
    }
    // The same player sat down elsewhere at the same moment: one seat each, the newest wins.
    if (!previous.empty()) LeaveOthers(userId, matchId);
    return std::nullopt;
}

// Under the lock, so the answer reaches the socket before the lobby it joined into.
void RoomHub::Welcome(Room& room, int seat, const std::string& cid) {
    // The joining seat has its channel by now and is in the list. Away seats are left out here,
    // though the lobby shows them as away.
    std::vector<records::Presence> presences;
    for (const Seat& s : room.seats)
        if (s.channel) presences.push_back(s.member.presence);
    const Seat& joined = room.seats[seat];
    SendTo(joined, std::make_shared<const std::string>(
                       MatchJoinedEnvelope(cid, room.id, joined.member.presence, presences)));
    Changed(room);
}

// Sent in the order the battle produced them, after Welcome's join answer and lobby. Texts not
// relayed yet are null and skipped, so before the start nothing goes out.
void RoomHub::CatchUp(const Room& room, int seat) {
    for (const auto& text : {room.start, room.lastState, room.end})
        if (text) SendTo(room.seats[seat], text);
}

void RoomHub::Changed(Room& room) {
    // Comes first because the routes and the lobby below both name the host.
    KeepHost(room);
    // Away seats count as taken. A quick room going from 2 to 3 seats moves its entry from 2 to 3;
    // the fourth seat or the start gives -1, which only removes the entry.
    int listed = room.pub && !room.started && !Full(room.seats.size()) ? static_cast<int>(room.seats.size()) : -1;
    bool relisted = false;
    {
        std::lock_guard guard(lock_);
        if (room.listedSeats != listed) {
            if (room.listedSeats >= 0) quick_.erase({room.listedSeats, room.id});
            if (listed >= 0) quick_.insert({listed, room.id});
            room.listedSeats = listed;
            relisted = true;
        }
    }
    if (relisted && shared_) shared_->ListQuick(room.id, room.code, listed);
    SendRoutes(room);
    SendLobby(room);
}

// Before the change goes out, so a node relays among its members only what follows the change.
void RoomHub::SendRoutes(Room& room) {
    if (!members_) return;
    std::map<std::string, MemberNodes::Route> routes;
    for (const std::string& node : room.routed) routes[node];  // emptied when none of theirs is left
    const int host = HostSeat(room);
    for (size_t i = 0; i < room.seats.size(); ++i) {
        const Seat& s = room.seats[i];
        if (s.node.empty() || !s.channel) continue;
        MemberNodes::Route& route = routes[s.node];
        route.sessions.push_back(s.member.presence.session_id);
        if (static_cast<int>(i) == host) route.host = s.member.presence.session_id;
    }
    // A node whose last member left is told once with no sessions and then dropped from the set,
    // so later changes do not reach it unless a member joins from there again.
    room.routed.clear();
    for (auto& [node, route] : routes) {
        route.started = room.started;
        members_->SetRoute(node, room.id, route);
        if (!route.sessions.empty()) room.routed.insert(node);
    }
}

void RoomHub::SendLobby(const Room& room) {
    records::LobbyMsg lobby{room.code, room.pub ? "yes" : "", "", room.started, {}};
    if (int host = HostSeat(room); host >= 0) lobby.host = room.seats[host].member.presence.user_id;
    for (const Seat& s : room.seats)
        lobby.seats.push_back({s.member.presence.user_id, s.member.name, !s.channel});
    SendToAll(room, ServerMessage(room.id, records::OpLobby, records::ToJsonText(lobby)));
}

void RoomHub::SendTo(const Seat& seat, std::shared_ptr<const std::string> text) {
    if (seat.channel) seat.channel->Send(std::move(text));
}

// With one seat here, two on node B and one on node C, this makes one direct send, one delivery to
// B with two sessions and one to C. Without `members_`, seats on other nodes get the text through
// their own channels.
void RoomHub::SendToAll(const Room& room, std::shared_ptr<const std::string> text, int except,
                        const std::string& served) {
    std::map<std::string, std::vector<std::string>> elsewhere;  // node -> sessions there
    for (size_t i = 0; i < room.seats.size(); ++i) {
        const Seat& s = room.seats[i];
        if (static_cast<int>(i) == except || !s.channel || (!served.empty() && s.node == served)) continue;
        if (s.node.empty() || !members_)
            SendTo(s, text);
        else
            elsewhere[s.node].push_back(s.member.presence.session_id);
    }
    for (const auto& [node, sessions] : elsewhere) members_->Deliver(node, sessions, *text);
}

std::optional<Refusal> RoomHub::Send(const std::string& matchId, const Member& member, int op,
                                     std::shared_ptr<const std::string> envelope, const std::string& served) {
    const Refusal outside{SocketError::BadInput, "You are not in that room"};
    auto room = FindRoom(matchId);
    if (!room) return outside;
    std::lock_guard guard(room->lock);
    int seat = room->closed ? -1 : LiveSeatOf(*room, member);
    if (seat < 0) return outside;
    // Before the start this means seat 0, so only that player can send the start.
    bool host = seat == HostSeat(*room);
    switch (op) {
        case records::OpStart:
            if (!host) return Refusal{SocketError::BadInput, "Only the host can start the battle"};
            if (room->started) return Refusal{SocketError::BadInput, "The battle has already started"};
            if (std::any_of(room->seats.begin(), room->seats.end(), [](const Seat& s) { return !s.channel; }))
                return Refusal{SocketError::BadInput, "Wait until every player is back"};
            // Set before anything goes out, because the routes, the lobby and HostSeat depend on
            // both. From here the host is held by user id, so removing an earlier seat does not
            // move it.
            room->started = true;
            room->host = member.presence.user_id;
            room->start = envelope;
            // Other nodes must know that the battle runs before its first text reaches their
            // members. Changed then takes the room off the quick listing and sends the lobby.
            SendRoutes(*room);
            SendToAll(*room, envelope);
            Changed(*room);
            return std::nullopt;
        case records::OpCmd:
            if (int to = HostSeat(*room); to >= 0) SendTo(room->seats[to], envelope);
            return std::nullopt;
        case records::OpState:
        case records::OpEnd:
            if (!host) return Refusal{SocketError::BadInput, "Only the host sends the battle state"};
            (op == records::OpState ? room->lastState : room->end) = envelope;
            // Kept first, then sent, so a member who returns later gets the newest state. The
            // host's own seat is left out.
            SendToAll(*room, envelope, seat, served);
            return std::nullopt;
        case records::OpBye:
            RemoveSeat(*room, seat);
            return std::nullopt;
        default:
            return Refusal{SocketError::BadInput, "Op code " + std::to_string(op) + " cannot be sent"};
    }
}

void RoomHub::Leave(const std::string& matchId, const Member& member) {
    auto room = FindRoom(matchId);
    if (!room) return;
    std::lock_guard guard(room->lock);
    // Matches by user id alone, unlike Send, so a seat that is away can be given up too.
    if (int seat = SeatOf(*room, member.presence.user_id); !room->closed && seat >= 0) RemoveSeat(*room, seat);
}

void RoomHub::RemoveSeat(Room& room, int seat) {
    // Must come before the erase, which destroys the member whose id is read here.
    Unseated(room.seats[seat].member.presence.user_id, room.id);
    room.seats.erase(room.seats.begin() + seat);
    // Once a battle has ended, seats held for players away hold nothing worth waiting for.
    const bool anyPresent = std::any_of(room.seats.begin(), room.seats.end(), [](const Seat& s) { return s.channel; });
    if (room.seats.empty() || (room.end && !anyPresent)) return Close(room, kEmptied);
    // Before the start the next seat moves up to seat 0 and hosts; in battle the host is named anew.
    Changed(room);
}

void RoomHub::Dropped(const Member& member) {
    RoomPtr room;
    {
        std::lock_guard guard(lock_);
        if (auto it = seatedIn_.find(member.presence.user_id); it != seatedIn_.end())
            if (auto seat = rooms_.find(it->second); seat != rooms_.end()) room = seat->second;
    }
    if (!room) return;
    std::lock_guard guard(room->lock);
    // A socket already replaced by a newer one of the same player matches no live seat, so its
    // closing changes nothing.
    int seat = room->closed ? -1 : LiveSeatOf(*room, member);
    if (seat < 0) return;
    room->seats[seat].channel.reset();
    room->seats[seat].awaySince = Now();
    Changed(*room);
}

// The order matters: the reason goes out while the seats still have channels, and the routes are
// sent after the seats are cleared, so each node told before hears that it has no members left.
void RoomHub::Close(Room& room, const std::string& reason) {
    SendToAll(room, ServerMessage(room.id, records::OpClosed, records::ToJsonText(records::ClosedMsg{reason})));
    for (const Seat& s : room.seats) Unseated(s.member.presence.user_id, room.id);
    room.seats.clear();
    SendRoutes(room);
    Forget(room);
}

// Needs the room's lock, and a caller holding its own shared pointer: erasing the index entry may
// drop the hub's last one, and the lock being held lives inside the room.
void RoomHub::Forget(Room& room) {
    room.closed = true;
    bool listed = room.listedSeats >= 0;
    {
        std::lock_guard guard(lock_);
        // The opener may have opened another room since, and that newer entry must stay.
        if (auto it = opened_.find(room.opener); it != opened_.end() && it->second == room.id) opened_.erase(it);
        if (listed) quick_.erase({room.listedSeats, room.id});
        room.listedSeats = -1;
        codes_.erase(room.code);
        rooms_.erase(room.id);
    }
    if (shared_ && listed) shared_->ListQuick(room.id, room.code, -1);
    if (shared_) shared_->Release(room.code, room.id);
}

// Gives an empty string both for a player without a seat and for one already recorded in this
// room; the new entry is written in either case.
std::string RoomHub::Seated(const std::string& userId, const std::string& matchId) {
    std::lock_guard guard(lock_);
    std::string& seat = seatedIn_[userId];
    std::string previous = seat == matchId ? "" : seat;
    seat = matchId;
    return previous;
}

// Clears the entry only while it still names this room, so leaving an old room cannot wipe the
// record of a newer seat.
void RoomHub::Unseated(const std::string& userId, const std::string& matchId) {
    std::lock_guard guard(lock_);
    if (auto it = seatedIn_.find(userId); it != seatedIn_.end() && it->second == matchId) seatedIn_.erase(it);
}

// Works on a copy of the room list, because closing a room takes the hub's lock again, and that
// lock cannot be taken twice by one thread.
void RoomHub::Sweep() {
    std::vector<RoomPtr> all;
    {
        std::lock_guard guard(lock_);
        all.reserve(rooms_.size());
        for (auto& [id, room] : rooms_) all.push_back(room);
    }
    std::int64_t now = Now();
    for (auto& room : all) {
        std::lock_guard guard(room->lock);
        if (room->closed) continue;
        if (room->seats.empty()) {
            // A room opened at second 1000 and still without a seat goes at the first sweep from
            // second 1300 on.
            if (now - room->idleSince >= AwayHold) Forget(*room);
            continue;
        }
        // Runs from the last seat down, since RemoveSeat shifts the later ones: with seats 1 and 3
        // overdue, removing 3 leaves 1 in place. Removing a seat can also close the room, which
        // ends the loop.
        for (int i = static_cast<int>(room->seats.size()) - 1; i >= 0 && !room->closed; --i) {
            const Seat& s = room->seats[i];
            if (s.channel || now - s.awaySince < AwayHold) continue;
            if (!room->started) {
                // Before the start one overdue seat closes the room for everyone; in battle only
                // that seat is given up.
                Close(*room, kNotBack);
                break;
            }
            RemoveSeat(*room, i);
        }
    }
}

void RoomHub::CloseAll(const std::string& reason) {
    std::vector<RoomPtr> all;
    {
        std::lock_guard guard(lock_);
        for (auto& [id, room] : rooms_) all.push_back(room);
    }
    for (auto& room : all) {
        std::lock_guard guard(room->lock);
        if (!room->closed) Close(*room, reason);
    }
}

size_t RoomHub::RoomCount() {
    std::lock_guard guard(lock_);
    return rooms_.size();
}

std::vector<RoomHub::Listing> RoomHub::Listings() {
    std::lock_guard guard(lock_);
    std::vector<Listing> listings;
    listings.reserve(codes_.size());
    // Starts from the codes, so one claimed for a room not yet stored is listed too, with -1
    // seats. `listedSeats` belongs to the hub's lock, so no room's lock is needed.
    for (const auto& [code, matchId] : codes_) listings.push_back({matchId, code});
    for (auto& listing : listings)
        if (auto room = rooms_.find(listing.matchId); room != rooms_.end()) listing.quickSeats = room->second->listedSeats;
    return listings;
}

}  // namespace server
