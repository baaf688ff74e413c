#pragma once
// Leaderboards, seasons, friends, the Market, the inbox and the rooms with their relay socket, wired
// into the server's function registry and socket hook, with their own housekeeping thread.
#include <condition_variable>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>

#include "engine/clock.h"
#include "server/config.h"
#include "server/core/function_registry.h"
#include "server/core/presence.h"
#include "server/core/rate_limit.h"
#include "server/relay/node_bus.h"
#include "server/relay/realtime_socket.h"
#include "server/relay/rooms.h"
#include "server/social/friends.h"
#include "server/social/inbox.h"
#include "server/social/leaderboards.h"
#include "server/social/market.h"
#include "server/social/season_archive.h"
#include "server/storage/server_database.h"
#include "server/storage/social_storage.h"
#include "server/storage/storage.h"

namespace server {

class Api;

class SocialServices {
  public:
    SocialServices(const ServerConfig& config, Storage& accounts, SocialStorage& storage, SharedWork& shared,
                   Presence& presence, const SeasonCalendar& seasons, const engine::Clock& clock);
    ~SocialServices();

    // Adds the functions (and wraps `submit_run`, which may pay an invite reward) and the socket hook.
    void Register(FunctionRegistry& functions, Api& api);
    // Throws when the Redis of several nodes cannot be reached.
    void Start();
    // Before the sockets close: with several nodes, members elsewhere learn at once that the rooms
    // here are gone, rather than when this node's lease runs out.
    void CloseRooms();
    void Stop();
    // With several nodes: whether this node reaches Redis now (nullopt with one node, which needs none).
    std::optional<bool> RedisReachable() const;

    // One housekeeping pass: away seats, and (on one node at a time) season roll-over, Market caps and
    // payouts. The thread runs it every few seconds; tests call it after moving their clock.
    void Housekeep();

    RoomHub& Rooms() { return rooms_; }
    Market& TheMarket() { return market_; }

  private:
    void Run();

    Storage& accounts_;
    SocialStorage& storage_;
    SharedWork& shared_;
    Market market_;
    Inbox inbox_;
    Leaderboards boards_;
    SeasonArchive archive_;
    Friends friends_;
    RoomHub rooms_;
    std::unique_ptr<NodeBus> bus_;  // several nodes only
    RateLimiter roomCalls_;
    RateLimiter roomFinds_;  // by client address
    SocketLimits socketLimits_;

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread worker_;
};

MarketRules MarketRulesOf(const ServerConfig& config);

}  // namespace server
