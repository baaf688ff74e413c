#pragma once
// Rooms across nodes. A player's socket may land on any node; each match belongs to the node named at
// the end of its id, which keeps its seats, host and lobby. Another node forwards its members' join,
// data, leave and lost-socket notices to the owner over Redis publish/subscribe, and the owner's
// messages for them come back the same way, addressed to their socket. Each node holds a short lease
// in Redis and renews it; when a node's lease stays missing (it died) or it comes back as a new
// process, the others drop its members from their rooms and close its rooms, with the closed message,
// for their members still connected. A missing lease condemns a node only when it stays missing for a
// whole lease while this node reaches Redis: a Redis that stalls or restarts loses every lease at once,
// and each node renews its own as soon as Redis answers again, so no live node is judged by the gap.
//
// A room's text for several members on one node crosses to that node once, naming their sessions, and
// that node hands it to each. The owner also tells each such node who of the room is there (the route)
// before each change of the room, and the node relays among its own members what the room's rules let
// it: a command to a host there goes to it alone and never crosses, and the host's state and end go to
// the members there at once and to the owner once, which keeps them and sends them to the rest. A
// node's lease says whether it reads these messages; one whose lease does not (an older build, during
// a rolling upgrade), or whose lease has not been read yet, gets each text once per member and no route,
// as before.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/core/throttled_warning.h"
#include "server/net/redis_client.h"
#include "server/relay/realtime_socket.h"
#include "server/relay/rooms.h"

namespace server {

class NodeBus final : public SharedCodes, public OtherNodes, public MemberNodes {
  public:
    // How often a node renews its lease, and how long a lease lasts.
    static constexpr std::chrono::milliseconds Beat{250};
    static constexpr std::chrono::milliseconds Lease{1500};
    // How long a command may wait for Redis before it fails: a request that needs Redis is answered
    // in time, and a stalled Redis is told from a dead node.
    static constexpr std::chrono::milliseconds CommandTimeout{2000};
    // Bytes waiting to be published before messages are dropped (and the log says so).
    static constexpr std::size_t QueueLimit = 64 << 20;

    NodeBus(const RedisAddress& address, std::string node, RoomHub& rooms);
    ~NodeBus() override;

    // Connects and subscribes; throws std::runtime_error when Redis cannot be reached.
    void Start();
    // Closes this node's rooms with the closed message for every member, here and elsewhere; a node
    // stopping in order does so before it closes its sockets.
    void CloseRooms();
    void Stop();

    bool Owns(const std::string& matchId) const override { return NodeOfMatch(matchId) == node_; }
    bool Reaches(const std::string& matchId) override;
    // Whether Redis answered the last renewal of this node's lease and the requests since.
    bool Reachable() const { return reachable_; }

    // This node's sockets.
    void Opened(const Member& member, std::shared_ptr<SocketChannel> channel) override;
    void Closed(const Member& member) override;
    // A member's envelopes for a room another node owns.
    void Join(const std::string& matchId, const std::string& cid, const Member& member) override;
    void Send(const std::string& matchId, const std::string& cid, const Member& member, int op,
              const std::string& envelope) override;
    void Leave(const std::string& matchId, const Member& member) override;

    // SharedCodes.
    std::optional<bool> Reserve(const std::string& code, const std::string& matchId) override;
    void Release(const std::string& code, const std::string& matchId) override;
    std::optional<std::string> Lookup(const std::string& code) override;
    void ListQuick(const std::string& matchId, const std::string& code, int seats) override;
    std::optional<OpenRoom> FullestQuick() override;

    // A text for a socket on `node`, and one for several there.
    void Deliver(const std::string& node, const std::string& session, const std::string& text);
    void Deliver(const std::string& node, const std::vector<std::string>& sessions,
                 const std::string& text) override;
    void SetRoute(const std::string& node, const std::string& matchId, const Route& route) override;

  private:
    // What this node knows of another: the process it heard from, and since when its lease is missing
    // while Redis answers.
    struct Watched {
        std::string incarnation;
        std::optional<std::chrono::steady_clock::time_point> missingSince;
        bool fansOut = false;  // its lease says it hands one text to several of its sockets
    };
    struct Local {
        std::weak_ptr<SocketChannel> channel;
        std::vector<std::string> remoteRooms;  // the other nodes' rooms it joined lately
    };
    // What a member's message became here.
    enum class Relayed { No, Here, HereAndOwner };

    void Publish(const std::string& node, std::string message);
    void Queue(std::vector<std::string> command);
    void Watch(const std::string& node);
    void Handle(const std::string& message);
    // A text for sessions here.
    void HandOut(const std::vector<std::string_view>& sessions, std::string_view text);
    void Routed(const std::vector<std::string_view>& fields);
    // A member's data message for another node's room, relayed here as far as the room's route allows.
    Relayed RelayHere(const std::string& matchId, const Member& member, int op, const std::string& envelope);
    bool FansOut(const std::string& node);
    // Under lock_: the live channel of a session here.
    std::shared_ptr<SocketChannel> LiveChannel(std::string_view session);
    void Gone(const std::string& node);
    void Publishing();
    void Subscribing();
    bool Subscribe(RedisConnection& connection);
    // Under queryLock_: a command on the requests' connection; nullopt when Redis is away.
    std::optional<RedisReply> Query(const std::vector<std::string>& command);
    // Renews the lease and checks the watched nodes'.
    void Heartbeat(RedisConnection& connection);
    void Republish();
    // Under lock_: whether the watched node is known gone, given the lease Redis holds for it now.
    bool KnownGone(Watched& node, const RedisReply& lease, std::chrono::steady_clock::time_point now);

    const RedisAddress address_;
    const std::string node_;
    const std::string incarnation_;  // this process, as against an earlier one of the same name
    RoomHub& rooms_;

    std::mutex queryLock_;  // the connection for calls from request threads
    RedisConnection query_;
    RedisConnection subscriber_;

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::vector<std::string>> outgoing_;
    std::size_t outgoingBytes_ = 0;
    std::unordered_map<std::string, Local> locals_;                        // by session id
    std::map<std::string, std::map<std::string, Member>> visitors_;       // node -> session -> member
    std::map<std::string, Watched> watched_;                               // by node name
    std::unordered_map<std::string, Route> routes_;  // other nodes' rooms with members here, by match id
    std::chrono::steady_clock::time_point droppedWarned_;

    std::thread publisher_;
    std::thread subscriberThread_;
    std::atomic<bool> subscriberDone_{false};
    std::atomic<bool> reachable_{true};
    ThrottledWarning lostWarning_;
    ThrottledWarning queryWarning_;
};

}  // namespace server
