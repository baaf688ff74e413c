/*
 * Builds the social services over one storage and clock, publishes them as named server functions,
 * and keeps them tidy from a background thread. A call passes through the Function adapter, which
 * parses the payload and writes the reply, and room calls pass a rate limit on the way. With Redis
 * configured, a NodeBus links the rooms of several nodes; without it `bus_` stays null, and the
 * code here tests for that. Register hands out closures that hold `this`, so the object has to
 * outlive their use. Start launches the thread, and Stop ends it before stopping the bus.
 */
#include "server/social_services.h"

#include <stdexcept>

#include "engine/log.h"
#include "server/api/api.h"

namespace server {
namespace {

const ApiError kNotAnObject = Invalid("payload must be a JSON object");

// A function that reads its request record and answers with a record ("{}" for a plain success).
template <typename Request, typename Reply>
ServerFunction Function(std::function<Result<Reply>(const Caller&, const Request&)> body) {
    // The closure keeps its own copy of `body`, since it is called long after this function
    // returns. An empty payload is read as "{}", so a function without arguments can be called
    // with none. A payload that does not parse never reaches `body`, and an error from `body` is
    // passed on unchanged. For a bool reply the value itself is dropped: success alone gives "{}".
    return [body](const Caller& caller, const std::string& payload) -> Result<std::string> {
        auto request = records::FromJsonText<Request>(payload.empty() ? "{}" : payload);
        if (!request) return kNotAnObject;
        Result<Reply> reply = body(caller, *request);
        if (!reply.Ok()) return reply.Error();
        if constexpr (std::is_same_v<Reply, bool>)
            return std::string("{}");
        else
            return records::ToJsonText(reply.Value());
    };
}

// Stands in for the request of functions that take none, so they can use the same adapter; its
// from_json reads no field.
struct NoRequest {};
void from_json(const records::Json&, NoRequest&) {}

}  // namespace

MarketRules MarketRulesOf(const ServerConfig& c) {
    MarketRules rules;
    rules.valueDays = static_cast<int>(c.market_value_days);
    rules.periodDays = static_cast<int>(c.market_period_days);
    rules.payoutTarget = static_cast<int>(c.market_payout_target);
    rules.payoutPercent = static_cast<int>(c.market_payout_percent);
    rules.firstPercent = static_cast<int>(c.market_first_percent);
    rules.secondPercent = static_cast<int>(c.market_second_percent);
    rules.thirdPercent = static_cast<int>(c.market_third_percent);
    rules.restPercent = static_cast<int>(c.market_rest_percent);
    rules.sellerListings = static_cast<int>(c.market_seller_listings);
    rules.maxQuantity = static_cast<int>(c.market_max_quantity);
    return rules;
}

// Members are built in the order the class declares them, not the order of this list. `market_`
// must stay declared before `boards_`, which receives it, and `rooms_` before `bus_`, so that the
// bus is destroyed while the rooms it refers to still exist.
SocialServices::SocialServices(const ServerConfig& config, Storage& accounts, SocialStorage& storage,
                               SharedWork& shared, Presence& presence, const SeasonCalendar& seasons,
                               const engine::Clock& clock)
    : accounts_(accounts),
      storage_(storage),
      shared_(shared),
      market_(storage_, MarketRulesOf(config), clock),
      inbox_(storage_),
      boards_(storage_, market_, seasons, clock),
      archive_(storage_, seasons, clock),
      friends_(storage_, presence, {static_cast<int>(config.friends_max)}, clock),
      rooms_(clock),
      roomCalls_({static_cast<double>(config.room_rate), static_cast<double>(config.room_burst)}, clock),
      roomFinds_({static_cast<double>(config.room_finds_per_address_minute),
                  static_cast<double>(config.room_finds_per_address_minute)},
                 clock),
      socketLimits_{static_cast<double>(config.socket_rate), static_cast<double>(config.socket_burst),
                    static_cast<std::size_t>(config.socket_message_limit)} {
    if (config.redis.empty()) return;
    auto redis = ParseRedisUrl(config.redis);
    // Throwing here leaves no thread behind, because the worker is launched by Start and not by
    // the constructor.
    if (!redis) throw std::runtime_error("redis: '" + config.redis + "' is no redis://[:password@]host[:port][/db]");
    bus_ = std::make_unique<NodeBus>(*redis, config.node, rooms_);
    // The rooms and the bus refer to each other, so the link back can only be set once the bus
    // exists. The one bus fills both roles that SetNode asks for.
    rooms_.SetNode(config.node, bus_.get(), bus_.get());
}

// Destroying a std::thread that is still joinable ends the process, so the worker is joined here
// even if nobody called Stop.
SocialServices::~SocialServices() {
    Stop();
}

void SocialServices::Register(FunctionRegistry& functions, Api& api) {
    using namespace records;
    functions.Add("get_leaderboard",
                  Function<BoardRequest, BoardResult>(
                      [this](const Caller& c, const BoardRequest& r) { return boards_.Get(c, r); }));
    functions.Add("season_archive",
                  Function<NoRequest, ArchiveResult>([this](const Caller& c, const NoRequest&) {
                      return Result<ArchiveResult>(archive_.List(c));
                  }));
    functions.Add("friend_info", Function<NoRequest, FriendInfo>(
                                     [this](const Caller& c, const NoRequest&) { return friends_.Info(c); }));
    functions.Add("friend_add",
                  Function<CodeRequest, FriendAdded>(
                      [this](const Caller& c, const CodeRequest& r) { return friends_.Add(c, r); }));
    functions.Add("friend_remove", Function<IdRequest, bool>([this](const Caller& c, const IdRequest& r) {
                      return friends_.Remove(c, r);
                  }));
    functions.Add("market_info", Function<NoRequest, MarketInfo>(
                                     [this](const Caller& c, const NoRequest&) { return market_.Info(c); }));
    functions.Add("market_browse",
                  Function<NoRequest, ListingResult>(
                      [this](const Caller& c, const NoRequest&) { return market_.Browse(c); }));
    functions.Add("market_list", Function<ListRequest, bool>([this](const Caller& c, const ListRequest& r) {
                      return market_.List(c, r);
                  }));
    functions.Add("market_buy",
                  Function<BuyRequest, TradeResult>(
                      [this](const Caller& c, const BuyRequest& r) { return market_.Buy(c, r); }));
    functions.Add("market_cancel",
                  Function<IdRequest, TradeResult>(
                      [this](const Caller& c, const IdRequest& r) { return market_.Cancel(c, r); }));
    functions.Add("inbox_claim", Function<NoRequest, InboxResult>(
                                     [this](const Caller& c, const NoRequest&) { return inbox_.Claim(c); }));
    // Each room call may open a room or test a code, so one player's calls are limited together.
    auto rooms = [this](auto call) {
        // The three room functions draw on one allowance per user id, so switching from
        // room_create to room_find gains no extra calls. A refused call never reaches the rooms.
        return [this, call](const Caller& c, const auto& request) -> Result<RoomReply> {
            if (!roomCalls_.Take(c.userId))
                return ApiError{Code::ResourceExhausted, "Too many room requests, please wait a moment"};
            return call(c, request);
        };
    };
    functions.Add("room_quick", Function<NoRequest, RoomReply>(rooms(
                                    [this](const Caller& c, const NoRequest&) { return rooms_.Quick(c.userId); })));
    functions.Add("room_create", Function<NoRequest, RoomReply>(rooms(
                                     [this](const Caller& c, const NoRequest&) { return rooms_.Create(c.userId); })));
    // The player's allowance is taken first, then the address's, so a call refused for the player
    // does not use up the address's share.
    functions.Add("room_find", Function<CodeRequest, RoomReply>(rooms([this](const Caller& c, const CodeRequest& r) {
                      // Codes are few enough to guess with many accounts: the address counts them too.
                      if (!roomFinds_.Take(c.clientAddress))
                          return Result<RoomReply>(
                              ApiError{Code::ResourceExhausted, "Too many room requests, please wait a moment"});
                      return rooms_.Find(c.userId, r.code);
                  })));

    // A run that reaches the reward level pays a pending invite reward.
    if (const ServerFunction* submit = functions.Find("submit_run")) {
        // Copied before Add registers the wrapper under the same name, so the wrapper calls the
        // earlier function and does not depend on a pointer into the registry. `submit_run` must
        // therefore be registered before this runs; if it is not found, no wrapper is added.
        ServerFunction original = *submit;
        functions.Add("submit_run", [this, original](const Caller& caller, const std::string& payload) {
            Result<std::string> reply = original(caller, payload);
            // Only an accepted run counts towards the reward, and the caller gets the original
            // reply either way.
            if (reply.Ok()) friends_.RunSubmitted(caller.userId);
            return reply;
        });
    }

    api.SetSocketHook([this](const Caller& caller) -> std::shared_ptr<SocketSession> {
        auto account = accounts_.GetAccount(caller.userId);
        // An account that is missing or has an empty display name appears under the caller's
        // username.
        std::string name =
            account && !account->display_name.empty() ? account->display_name : caller.username;
        return std::make_shared<RealtimeSession>(caller, name, rooms_, socketLimits_, bus_.get());
    });
}

void SocialServices::Start() {
    // The bus starts first: if it throws, the worker does not exist yet and nothing has to be
    // undone.
    if (bus_) bus_->Start();
    worker_ = std::thread([this] { Run(); });
}

std::optional<bool> SocialServices::RedisReachable() const {
    if (!bus_) return std::nullopt;
    return bus_->Reachable();
}

void SocialServices::CloseRooms() {
    if (bus_) bus_->CloseRooms();
}

void SocialServices::Stop() {
    {
        // The flag is set under the lock so that the worker cannot miss the wake-up between
        // testing it and going to sleep. The lock is released before the join, because the worker
        // needs it to leave its loop.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A second Stop, or one without a Start, finds nothing to join. The bus stops after the join,
    // so no housekeeping pass is still running by then.
    if (worker_.joinable()) worker_.join();
    if (bus_) bus_->Stop();
}

void SocialServices::Housekeep() {
    // Swept outside RunAlone because the rooms live in this process, while the work below is on
    // the shared database.
    rooms_.Sweep();
    // An exception that left the worker thread would end the process. It is logged instead, and
    // the next pass tries again; if the roll-over throws, market upkeep waits for that pass too.
    try {
        shared_.RunAlone([this] {
            archive_.RollOver();
            market_.Maintain();
        });
    } catch (const std::exception& e) {
        engine::Log::Warn(std::string("social housekeeping failed: ") + e.what());
    }
}

void SocialServices::Run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        // The pass runs without the lock, so Stop can set the flag at once instead of waiting for
        // database work. The flag is tested again before sleeping.
        guard.unlock();
        Housekeep();
        guard.lock();
        // The five seconds count from the end of a pass, so slow passes do not pile up; the
        // predicate ends the wait early on Stop.
        wake_.wait_for(guard, std::chrono::seconds(5), [this] { return stopping_; });
    }
}

}  // namespace server
