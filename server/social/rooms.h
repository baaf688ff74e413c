#pragma once
// The multiplayer rooms and their match relay. A room keeps up to four seats in seat order, the host in
// seat 0; every change sends the lobby (op 1) to the seated players. Ops 2 to 5 are relayed with the
// sender's presence: the start (2) to everyone, the sender included; commands (3) to the host; state
// (4) and end (5) from the host to the others. A dropped socket leaves its seat away, held for five
// minutes; op 7 or a leave gives it up. A room closes with op 6 and a reason when it empties, when the
// host leaves a started battle, or when an away seat is not back in time before the start.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "records/room_records.h"
#include "server/core/api_error.h"
#include "server/net/http_transport.h"
#include "server/net/socket_envelopes.h"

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

    // The room functions; each answers with a match id on this server. A player holds one open room:
    // opening or joining another leaves the first.
    Result<records::RoomReply> Quick(const std::string& userId);
    Result<records::RoomReply> Create(const std::string& userId);
    Result<records::RoomReply> Find(const std::string& userId, const std::string& code);

    // The socket side. `channel` receives everything the room sends to this member, starting with the
    // join answer for `cid` and then the lobby.
    std::optional<Refusal> Join(const std::string& matchId, const std::string& cid, const Member& member,
                                std::shared_ptr<SocketChannel> channel);
    // `envelope` is the relayed text, already built with the sender's presence.
    std::optional<Refusal> Send(const std::string& matchId, const Member& member, int op,
                                std::shared_ptr<const std::string> envelope);
    void Leave(const std::string& matchId, const Member& member);
    // The member's socket closed.
    void Dropped(const Member& member);
    // Closes rooms whose away seats ran out and forgets rooms nobody uses.
    void Sweep();

    size_t RoomCount();

  private:
    struct Seat {
        Member member;
        std::shared_ptr<SocketChannel> channel;  // none while away
        std::int64_t awaySince = 0;
    };
    struct Room {
        std::string id;
        std::string code;
        bool pub = false;
        bool started = false;
        std::int64_t idleSince = 0;  // when it last had no seat
        std::string opener;          // the player it was opened for
        std::vector<Seat> seats;
    };

    // Nullptr when no free code turned up.
    std::shared_ptr<Room> NewRoom(bool pub, const std::string& opener);
    // Gives up the player's seats and the room opened for them, except in `keep`.
    void LeaveOthers(const std::string& userId, const std::string& keep);
    void Forget(const Room& room);
    std::shared_ptr<Room> FindRoom(const std::string& matchId);
    static int SeatOf(const Room& room, const std::string& userId);
    static int LiveSeatOf(const Room& room, const Member& member);
    void SendLobby(const Room& room);
    void SendTo(const Seat& seat, std::shared_ptr<const std::string> text);
    void Close(Room& room, const std::string& reason);
    void RemoveSeat(Room& room, int seat);
    std::int64_t Now() const { return engine::UnixSeconds(clock_.Now()); }

    const engine::Clock& clock_;
    int codeLength_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<Room>> rooms_;  // by match id
    std::map<std::string, std::string> codes_;            // code -> match id
    std::map<std::string, std::string> opened_;           // user id -> match id of the room opened for them
};

}  // namespace server
