#pragma once
// The multiplayer rooms and their match relay. A room keeps up to four seats in seat order; before the
// start seat 0 hosts, and once the battle runs the host is named apart from the order: when its seat goes
// away or is given up, the first present seat takes over the battle. Every change sends the lobby (op 1)
// to the seated players. Ops 2 to 5 are relayed with the sender's presence: the start (2) to everyone,
// the sender included; commands (3) to the host; state (4) and end (5) from the host to the others. A
// dropped socket leaves its seat away, held for five minutes; op 7 or a leave gives it up. A room closes
// with op 6 and a reason when it empties, or when an away seat is not back in time before the start.
//
// Each room has a lock of its own, so the relay of one battle never waits for another. The hub's lock
// guards only its indexes (rooms by id and code, open quick rooms, players' rooms) and is held for one
// lookup or update at a time; a room's lock may be held while taking it, never the other way round.
#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "records/room_records.h"
#include "server/core/api_error.h"
#include "server/net/http_transport.h"
#include "server/relay/socket_envelopes.h"

namespace server {

// A socket's player as the relay shows them.
struct Member {
    records::Presence presence;  // session_id names the socket
    std::string name;            // commander name
};

// A refusal on the socket.
struct Refusal {
    SocketError code = SocketError::BadInput;
    std::string message;
};

// Room codes shared by every node of one deployment, so that a code names one room everywhere.
class SharedCodes {
  public:
    virtual ~SharedCodes() = default;
    // Claims `code` for `matchId`: true, false when another live room holds it, nullopt when the
    // shared store cannot be reached.
    virtual std::optional<bool> Reserve(const std::string& code, const std::string& matchId) = 0;
    virtual void Release(const std::string& code, const std::string& matchId) = 0;
    // The match id of a live room with this code, held by any node.
    virtual std::optional<std::string> Lookup(const std::string& code) = 0;

    // Open quick rooms, so that quick matches meet across nodes: this node lists its own with their
    // seat count (-1: no longer open) and asks for the fullest one of the other live nodes.
    struct OpenRoom {
        std::string matchId, code;
        int seats = 0;
    };
    virtual void ListQuick(const std::string& matchId, const std::string& code, int seats) = 0;
    virtual std::optional<OpenRoom> FullestQuick() = 0;
};

// Members whose sockets are on other nodes: a text for several of them on one node crosses to that
// node once, with their sessions, and it hands the text to each. Each such node also hears, before
// every change of the room goes out, who of the room is there now, so it relays a command between two
// of them itself, and the host's state and end to the others there (the owner still keeps them).
class MemberNodes {
  public:
    virtual ~MemberNodes() = default;
    virtual void Deliver(const std::string& node, const std::vector<std::string>& sessions,
                         const std::string& text) = 0;
    struct Route {
        bool started = false;
        std::string host;                   // the host's session when it is present there
        std::vector<std::string> sessions;  // the present seats there; none: the room is none of its
    };
    virtual void SetRoute(const std::string& node, const std::string& matchId, const Route& route) = 0;
};

class RoomHub {
  public:
    static constexpr int SeatCount = 4;
    static constexpr std::int64_t AwayHold = 5 * 60;
    static constexpr int CodeLength = 6;
    // Draws of a free code before a new room gives up: with half the codes taken, all of them fail
    // about once in four billion rooms.
    static constexpr int CodeDraws = 32;

    // `codeLength` digits per room code; fewer make a crowded code space easy to try out.
    explicit RoomHub(const engine::Clock& clock, int codeLength = CodeLength)
        : clock_(clock), codeLength_(codeLength) {}

    // Several nodes: match ids end in the node's name (as Nakama's do), so any node can tell a match's
    // owner from its id, codes are drawn against the shared ones, and members on other nodes are
    // reached through `members`. Set before the first room.
    void SetNode(const std::string& node, SharedCodes* shared, MemberNodes* members);
    const std::string& Node() const { return node_; }

    // The room functions; each answers with a match id. A player holds one open room: opening or
    // joining another leaves the first.
    Result<records::RoomReply> Quick(const std::string& userId);
    Result<records::RoomReply> Create(const std::string& userId);
    Result<records::RoomReply> Find(const std::string& userId, const std::string& code);

    // The socket side. `channel` receives everything the room sends to this member, starting with the
    // join answer for `cid` and then the lobby. `node` names the node of a socket that is not here;
    // texts for several members there then go to it once.
    std::optional<Refusal> Join(const std::string& matchId, const std::string& cid, const Member& member,
                                std::shared_ptr<SocketChannel> channel, const std::string& node = "");
    // `envelope` is the relayed text, already built with the sender's presence. A state or end that
    // node `served` has handed to the members there already goes to the others only.
    std::optional<Refusal> Send(const std::string& matchId, const Member& member, int op,
                                std::shared_ptr<const std::string> envelope, const std::string& served = "");
    void Leave(const std::string& matchId, const Member& member);
    // The member's socket closed.
    void Dropped(const Member& member);
    // Closes rooms whose away seats ran out and forgets rooms nobody uses.
    void Sweep();
    // Closes every room with `reason`, as when the server stops for good.
    void CloseAll(const std::string& reason);

    size_t RoomCount();

    // What this node holds in the shared store: each room's code, and the seats of the open quick
    // rooms (-1 for the rest), to be written there again when the store lost it (Redis restarted).
    struct Listing {
        std::string matchId, code;
        int quickSeats = -1;
    };
    std::vector<Listing> Listings();

  private:
    struct Seat {
        Member member;
        std::shared_ptr<SocketChannel> channel;  // none while away
        std::string node;                        // the socket's node when it is not this one
        std::int64_t awaySince = 0;
    };
    struct Room {
        Room(std::string i, bool p, std::string o) : id(std::move(i)), pub(p), opener(std::move(o)) {}
        const std::string id;
        std::string code;  // drawn before the room is listed, never changed after
        const bool pub;
        const std::string opener;  // the player it was opened for

        std::mutex lock;
        // Under `lock`; `started` is also read without it by the quick match.
        bool closed = false;
        std::atomic<bool> started{false};
        std::int64_t idleSince = 0;  // when it last had no seat
        std::vector<Seat> seats;
        // The battle so far, for a member who comes back to a held seat: the start, the host's last
        // snapshot and the end, as they were relayed (each no longer than the relay takes).
        std::shared_ptr<const std::string> start, lastState, end;
        // The user id of the battle's host once it has started.
        std::string host;
        // Under the hub's lock: the seat count it is listed under for quick matches, -1 when not.
        int listedSeats = -1;
        // The other nodes last told of members of theirs here.
        std::set<std::string> routed;
    };
    using RoomPtr = std::shared_ptr<Room>;

    // The room with a code of its own, or why none could be drawn.
    Result<RoomPtr> NewRoom(bool pub, const std::string& opener);
    std::optional<ApiError> DrawCode(Room& room);
    // Gives up the player's seat and the room opened for them, except in `keep`.
    void LeaveOthers(const std::string& userId, const std::string& keep);
    RoomPtr FindRoom(const std::string& matchId);

    // Under the room's lock.
    static int SeatOf(const Room& room, const std::string& userId);
    static int LiveSeatOf(const Room& room, const Member& member);
    // The hosting seat: seat 0 before the start, the named host's after; -1 when there is none.
    static int HostSeat(const Room& room);
    // A running battle whose host is away or gone goes to the first present seat.
    static void KeepHost(Room& room);
    void Welcome(Room& room, int seat, const std::string& cid);
    // The battle so far to a member back on its seat.
    void CatchUp(const Room& room, int seat);
    void Changed(Room& room);
    void SendLobby(const Room& room);
    void SendTo(const Seat& seat, std::shared_ptr<const std::string> text);
    // To every present seat but `except` and those on node `served`: this node's sockets each, the
    // others once per node.
    void SendToAll(const Room& room, std::shared_ptr<const std::string> text, int except = -1,
                   const std::string& served = "");
    // Tells the other nodes with members here, and those told before, who of the room is there.
    void SendRoutes(Room& room);
    void Close(Room& room, const std::string& reason);
    void RemoveSeat(Room& room, int seat);
    void Forget(Room& room);
    // The hub's seat index; Seated answers the player's previous room when it was another.
    std::string Seated(const std::string& userId, const std::string& matchId);
    void Unseated(const std::string& userId, const std::string& matchId);

    std::int64_t Now() const { return engine::UnixSeconds(clock_.Now()); }

    const engine::Clock& clock_;
    int codeLength_;
    std::string node_ = "brakmoor";
    SharedCodes* shared_ = nullptr;
    MemberNodes* members_ = nullptr;

    std::mutex lock_;
    std::unordered_map<std::string, RoomPtr> rooms_;  // by match id, looked up for every relayed message
    std::map<std::string, std::string> codes_;       // code -> match id
    std::map<std::string, std::string> opened_;      // user id -> match id of the room opened for them
    std::map<std::string, std::string> seatedIn_;    // user id -> match id of their seat
    std::set<std::pair<int, std::string>> quick_;    // open quick rooms by seat count
};

// The node named at the end of a match id; empty when it names none.
std::string NodeOfMatch(const std::string& matchId);

}  // namespace server
