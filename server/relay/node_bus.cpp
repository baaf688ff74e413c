#include "server/relay/node_bus.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/base64.h"
#include "engine/log.h"
#include "records/match_messages.h"
#include "server/core/crypto.h"
#include "server/core/log_text.h"

namespace server {
namespace {

const char* const kOwnerGone = "The room's server stopped";
const std::string kPrefix = "brakmoor:";

std::string ChannelOf(const std::string& node) {
    return kPrefix + "node:" + node;
}
std::string LeaseOf(const std::string& node) {
    return kPrefix + "alive:" + node;
}
std::string CodeKey(const std::string& code) {
    return kPrefix + "code:" + code;
}
std::string CodesOf(const std::string& node) {
    return kPrefix + "codes:" + node;
}
// Open quick rooms of every node, as "code match-id" scored by their seats.
const std::string kQuick = kPrefix + "quick";
// Ends the lease of a node that reads one text for several of its sockets ("F" below); the lease is
// otherwise only compared whole, so older nodes take it as any other process's mark.
const std::string kFansOut = " fan-out";

// A code held by a room of a node whose lease ran out is free again. A claim sent again (its answer was
// lost with the connection) finds the code its own.
const char* const kReserve = R"(
local held = redis.call('GET', KEYS[1])
if held == ARGV[1] then return 1 end
if held then
  local owner = string.match(held, '^[^%.]*%.(.*)$')
  if owner and redis.call('EXISTS', ARGV[2] .. owner) == 1 then return 0 end
end
redis.call('SET', KEYS[1], ARGV[1])
redis.call('SADD', ARGV[3], ARGV[4])
return 1)";

const char* const kRelease = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
redis.call('SREM', ARGV[2], ARGV[3])
return 1)";

// A node that starts again under its name gives up the codes its earlier process left behind.
const char* const kForgetCodes = R"(
local codes = redis.call('SMEMBERS', KEYS[1])
for _, code in ipairs(codes) do
  local key = ARGV[1] .. code
  local held = redis.call('GET', key)
  if held and string.match(held, '^[^%.]*%.(.*)$') == ARGV[2] then redis.call('DEL', key) end
end
redis.call('DEL', KEYS[1])
for _, open in ipairs(redis.call('ZRANGE', ARGV[3], 0, -1)) do
  if string.match(open, '^[^ ]* [^%.]*%.(.*)$') == ARGV[2] then redis.call('ZREM', ARGV[3], open) end
end
return #codes)";

// The bus's messages: fields, each as its length in decimal, a colon and its bytes.
void Append(std::string& out, std::string_view field) {
    out.append(std::to_string(field.size())).append(":").append(field);
}

std::string Pack(std::initializer_list<std::string_view> fields) {
    std::string out;
    for (std::string_view field : fields) Append(out, field);
    return out;
}

std::optional<std::vector<std::string_view>> Unpack(std::string_view text) {
    constexpr size_t MaxFields = 16;
    std::vector<std::string_view> fields;
    while (!text.empty() && fields.size() < MaxFields) {
        size_t colon = text.find(':');
        size_t size = 0;
        if (colon == std::string_view::npos) return std::nullopt;
        auto [end, ec] = std::from_chars(text.data(), text.data() + colon, size);
        if (ec != std::errc() || end != text.data() + colon || size > text.size() - colon - 1) return std::nullopt;
        fields.push_back(text.substr(colon + 1, size));
        text.remove_prefix(colon + 1 + size);
    }
    if (!text.empty()) return std::nullopt;
    return fields;
}

// A member travels as four fields: user id, session id, user name, commander name.
Member MemberAt(const std::vector<std::string_view>& fields, size_t at) {
    return {{std::string(fields[at]), std::string(fields[at + 1]), std::string(fields[at + 2])},
            std::string(fields[at + 3])};
}

std::string ClosedEnvelope(const std::string& matchId) {
    std::string json = records::ToJsonText(records::ClosedMsg{kOwnerGone});
    return MatchDataEnvelope(matchId, "", records::OpClosed, engine::Base64Encode(json));
}

// A seat's way back to a member on another node.
class RemoteChannel final : public SocketChannel {
  public:
    RemoteChannel(NodeBus& bus, std::string node, std::string session)
        : bus_(bus), node_(std::move(node)), session_(std::move(session)) {}
    using SocketChannel::Send;
    void Send(std::shared_ptr<const std::string> text) override { bus_.Deliver(node_, session_, *text); }
    void Close() override {}

  private:
    NodeBus& bus_;
    std::string node_, session_;
};

}  // namespace

NodeBus::NodeBus(const RedisAddress& address, std::string node, RoomHub& rooms)
    : address_(address),
      node_(std::move(node)),
      incarnation_(RandomHex(8) + kFansOut),
      rooms_(rooms),
      query_(address, CommandTimeout),
      subscriber_(address) {}

NodeBus::~NodeBus() {
    Stop();
}

void NodeBus::Start() {
    RedisConnection setup(address_, CommandTimeout);
    auto forgot = setup.Command({"EVAL", kForgetCodes, "1", CodesOf(node_), kPrefix + "code:", node_, kQuick});
    if (!forgot || forgot->kind == RedisReply::Kind::Error)
        throw std::runtime_error("Redis at " + address_.host + ":" + std::to_string(address_.port) + ": " +
                                 (forgot ? forgot->text : setup.Error()));
    Heartbeat(setup);
    if (!Subscribe(subscriber_)) throw std::runtime_error("cannot subscribe on Redis: " + subscriber_.Error());
    publisher_ = std::thread([this] { Publishing(); });
    subscriberThread_ = std::thread([this] { Subscribing(); });
}

void NodeBus::CloseRooms() {
    rooms_.CloseAll(kOwnerGone);
}

void NodeBus::Stop() {
    if (!publisher_.joinable()) return;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    publisher_.join();
    // Again until it notices: it may be connecting anew while Redis is away.
    while (!subscriberDone_) {
        subscriber_.Interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    subscriberThread_.join();
}

bool NodeBus::Subscribe(RedisConnection& connection) {
    auto reply = connection.Command({"SUBSCRIBE", ChannelOf(node_)});
    return reply && reply->kind == RedisReply::Kind::List;
}

void NodeBus::Publish(const std::string& node, std::string message) {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    if (outgoingBytes_ + message.size() > QueueLimit) {
        auto now = std::chrono::steady_clock::now();
        if (now - droppedWarned_ > std::chrono::minutes(1)) {
            engine::Log::Warn("Redis is not keeping up: dropping messages for other nodes");
            droppedWarned_ = now;
        }
        return;
    }
    outgoingBytes_ += message.size();
    outgoing_.push_back({"PUBLISH", ChannelOf(node), std::move(message)});
    if (outgoing_.size() == 1) wake_.notify_one();
}

void NodeBus::Watch(const std::string& node) {
    std::lock_guard guard(lock_);
    watched_.try_emplace(node);
}

void NodeBus::Deliver(const std::string& node, const std::string& session, const std::string& text) {
    Publish(node, Pack({"T", session, text}));
}

bool NodeBus::FansOut(const std::string& node) {
    std::lock_guard guard(lock_);
    auto it = watched_.find(node);
    return it != watched_.end() && it->second.fansOut;
}

void NodeBus::Deliver(const std::string& node, const std::vector<std::string>& sessions, const std::string& text) {
    if (sessions.size() == 1 || !FansOut(node)) {
        for (const std::string& session : sessions) Deliver(node, session, text);
        return;
    }
    std::string message = Pack({"F", text});
    for (const std::string& session : sessions) Append(message, session);
    Publish(node, std::move(message));
}

// Without a route a node relays nothing itself, which an older one never does.
void NodeBus::SetRoute(const std::string& node, const std::string& matchId, const Route& route) {
    if (!FansOut(node)) return;
    std::string message = Pack({"R", matchId, route.started ? "1" : "", route.host});
    for (const std::string& session : route.sessions) Append(message, session);
    Publish(node, std::move(message));
}

void NodeBus::Opened(const Member& member, std::shared_ptr<SocketChannel> channel) {
    std::lock_guard guard(lock_);
    locals_[member.presence.session_id].channel = std::move(channel);
}

void NodeBus::Closed(const Member& member) {
    std::vector<std::string> owners;
    {
        std::lock_guard guard(lock_);
        auto it = locals_.find(member.presence.session_id);
        if (it == locals_.end()) return;
        for (const std::string& room : it->second.remoteRooms) owners.push_back(NodeOfMatch(room));
        locals_.erase(it);
    }
    const auto& p = member.presence;
    for (const std::string& owner : owners)
        Publish(owner, Pack({"D", node_, p.user_id, p.session_id, p.username, member.name}));
}

void NodeBus::Join(const std::string& matchId, const std::string& cid, const Member& member) {
    std::string owner = NodeOfMatch(matchId);
    {
        std::lock_guard guard(lock_);
        // A player holds one room at a time, so a few recent ones cover it.
        constexpr size_t Kept = 4;
        auto& rooms = locals_[member.presence.session_id].remoteRooms;
        std::erase(rooms, matchId);
        if (rooms.size() >= Kept) rooms.erase(rooms.begin());
        rooms.push_back(matchId);
        watched_.try_emplace(owner);
    }
    const auto& p = member.presence;
    Publish(owner, Pack({"J", node_, p.user_id, p.session_id, p.username, member.name, matchId, cid}));
}

void NodeBus::Send(const std::string& matchId, const std::string& cid, const Member& member, int op,
                   const std::string& envelope) {
    Relayed relayed = RelayHere(matchId, member, op, envelope);
    if (relayed == Relayed::Here) return;
    const auto& p = member.presence;
    Publish(NodeOfMatch(matchId), Pack({relayed == Relayed::HereAndOwner ? "P" : "S", node_, p.user_id, p.session_id,
                                        p.username, member.name, matchId, cid, std::to_string(op), envelope}));
}

// Under the same lock as the owner's texts are handed out with, so the members here get a relayed
// message after every change of the room that came before it, as the owner would send it.
NodeBus::Relayed NodeBus::RelayHere(const std::string& matchId, const Member& member, int op,
                                    const std::string& envelope) {
    std::lock_guard guard(lock_);
    auto it = routes_.find(matchId);
    if (it == routes_.end()) return Relayed::No;
    const Route& route = it->second;
    const std::string& sender = member.presence.session_id;
    if (std::find(route.sessions.begin(), route.sessions.end(), sender) == route.sessions.end()) return Relayed::No;
    std::vector<std::shared_ptr<SocketChannel>> to;
    Relayed relayed = Relayed::No;
    if (op == records::OpCmd && !route.host.empty() && route.host != sender) {
        if (auto host = LiveChannel(route.host)) to.push_back(std::move(host));
        relayed = to.empty() ? Relayed::No : Relayed::Here;
    } else if ((op == records::OpState || op == records::OpEnd) && route.started && route.host == sender) {
        for (const std::string& session : route.sessions)
            if (session != sender)
                if (auto channel = LiveChannel(session)) to.push_back(std::move(channel));
        relayed = Relayed::HereAndOwner;
    }
    if (to.empty()) return relayed;
    auto text = std::make_shared<const std::string>(envelope);
    for (auto& channel : to) channel->Send(text);
    return relayed;
}

std::shared_ptr<SocketChannel> NodeBus::LiveChannel(std::string_view session) {
    auto it = locals_.find(std::string(session));
    return it == locals_.end() ? nullptr : it->second.channel.lock();
}

void NodeBus::Leave(const std::string& matchId, const Member& member) {
    const auto& p = member.presence;
    Publish(NodeOfMatch(matchId), Pack({"L", node_, p.user_id, p.session_id, p.username, member.name, matchId}));
}

// Messages come from the other nodes of this deployment, through our own Redis; still, a malformed one
// is skipped rather than trusted.
void NodeBus::Handle(const std::string& message) {
    auto fields = Unpack(message);
    if (!fields || fields->empty()) return;
    const auto& f = *fields;
    std::string_view kind = f[0];
    if (kind == "T" && f.size() == 3) return HandOut({f[1]}, f[2]);
    if (kind == "F" && f.size() >= 3) return HandOut(std::vector<std::string_view>(f.begin() + 2, f.end()), f[1]);
    if (kind == "R" && f.size() >= 4) return Routed(f);
    // The rest come from a member's node: the node, the member, then the kind's own fields.
    if (f.size() < 6) return;
    std::string from(f[1]);
    Member member = MemberAt(f, 2);
    const std::string& session = member.presence.session_id;
    if (kind == "J" && f.size() == 8) {
        {
            std::lock_guard guard(lock_);
            visitors_[from][session] = member;
            watched_.try_emplace(from);
        }
        std::string cid(f[7]);
        auto refusal =
            rooms_.Join(std::string(f[6]), cid, member, std::make_shared<RemoteChannel>(*this, from, session), from);
        if (refusal) Deliver(from, session, ErrorEnvelope(cid, refusal->code, refusal->message));
    } else if ((kind == "S" || kind == "P") && f.size() == 10) {
        int op = 0;
        std::from_chars(f[8].data(), f[8].data() + f[8].size(), op);
        // P: the sender's node handed it to the members there already.
        auto refusal = rooms_.Send(std::string(f[6]), member, op, std::make_shared<const std::string>(f[9]),
                                   kind == "P" ? from : "");
        if (refusal) Deliver(from, session, ErrorEnvelope(std::string(f[7]), refusal->code, refusal->message));
    } else if (kind == "L" && f.size() == 7) {
        rooms_.Leave(std::string(f[6]), member);
    } else if (kind == "D" && f.size() == 6) {
        {
            std::lock_guard guard(lock_);
            if (auto it = visitors_.find(from); it != visitors_.end()) it->second.erase(session);
        }
        rooms_.Dropped(member);
    }
}

// Under lock_, as RelayHere; a channel's Send only queues the text for the socket's own thread.
void NodeBus::HandOut(const std::vector<std::string_view>& sessions, std::string_view text) {
    auto shared = std::make_shared<const std::string>(text);  // one copy for all of them
    std::lock_guard guard(lock_);
    for (std::string_view session : sessions)
        if (auto channel = LiveChannel(session)) channel->Send(shared);
}

// The owner's word on who of its room is here; a route naming nobody ends it.
void NodeBus::Routed(const std::vector<std::string_view>& f) {
    std::string matchId(f[1]);
    std::lock_guard guard(lock_);
    if (f.size() == 4) {
        routes_.erase(matchId);
        return;
    }
    routes_[matchId] = {f[2] == "1", std::string(f[3]), std::vector<std::string>(f.begin() + 4, f.end())};
}

void NodeBus::Gone(const std::string& node) {
    std::vector<Member> visitors;
    std::vector<std::pair<std::shared_ptr<SocketChannel>, std::string>> closed;
    {
        std::lock_guard guard(lock_);
        watched_.erase(node);
        if (auto it = visitors_.find(node); it != visitors_.end()) {
            for (auto& [session, member] : it->second) visitors.push_back(member);
            visitors_.erase(it);
        }
        std::erase_if(routes_, [&](const auto& route) { return NodeOfMatch(route.first) == node; });
        for (auto& [session, local] : locals_) {
            auto channel = local.channel.lock();
            std::erase_if(local.remoteRooms, [&](const std::string& room) {
                if (NodeOfMatch(room) != node) return false;
                if (channel) closed.emplace_back(channel, room);
                return true;
            });
        }
    }
    if (!visitors.empty() || !closed.empty())
        engine::Log::Info("node " + LogText(node) + " went away: dropping its " + std::to_string(visitors.size()) +
                          " player(s) and closing its rooms for " + std::to_string(closed.size()));
    for (const Member& member : visitors) rooms_.Dropped(member);
    for (auto& [channel, room] : closed) channel->Send(ClosedEnvelope(room));
}

void NodeBus::Heartbeat(RedisConnection& connection) {
    std::vector<std::string> nodes;
    // Whether this node's own lease was still there tells a Redis that lost it (restarted, or stalled
    // past the lease) from one that merely answers.
    constexpr size_t Watched = 2;  // the replies of the watched nodes' leases follow these two
    std::vector<std::vector<std::string>> commands = {
        {"EXISTS", LeaseOf(node_)}, {"SET", LeaseOf(node_), incarnation_, "PX", std::to_string(Lease.count())}};
    {
        std::lock_guard guard(lock_);
        for (auto& [node, seen] : watched_) {
            nodes.push_back(node);
            commands.push_back({"GET", LeaseOf(node)});
        }
    }
    auto replies = connection.Pipeline(commands);
    std::vector<std::string> gone;
    {
        std::lock_guard guard(lock_);
        if (!replies) {
            // Cut off from Redis, this node can tell nothing of the others: a lease missing later
            // counts only from when Redis answers again.
            for (auto& [node, seen] : watched_) seen.missingSince.reset();
        } else {
            auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < nodes.size(); ++i)
                if (auto it = watched_.find(nodes[i]);
                    it != watched_.end() && KnownGone(it->second, (*replies)[i + Watched], now))
                    gone.push_back(nodes[i]);
        }
    }
    if (!replies && reachable_.exchange(false))
        engine::Log::Warn("Redis: " + connection.Error() + "; rooms across nodes wait until it answers again");
    if (replies && !reachable_.exchange(true)) engine::Log::Info("Redis answers again; this node's lease is renewed");
    if (replies && replies->front().number == 0) Republish();
    for (const std::string& node : gone) Gone(node);
}

// Redis lost what this node had written (it restarted empty): the room codes and the open quick rooms
// go back, so players still find the rooms by code. A code another node took meanwhile stays theirs.
void NodeBus::Republish() {
    for (const RoomHub::Listing& room : rooms_.Listings()) {
        Queue({"EVAL", kReserve, "1", CodeKey(room.code), room.matchId, kPrefix + "alive:", CodesOf(node_), room.code});
        if (room.quickSeats >= 0) ListQuick(room.matchId, room.code, room.quickSeats);
    }
}

bool NodeBus::KnownGone(Watched& node, const RedisReply& lease, std::chrono::steady_clock::time_point now) {
    if (lease.kind == RedisReply::Kind::Text) {
        // Another process under the same name lost everything the one before held.
        if (!node.incarnation.empty() && node.incarnation != lease.text) return true;
        node.incarnation = lease.text;
        node.fansOut = lease.text.ends_with(kFansOut);
        node.missingSince.reset();
        return false;
    }
    if (!node.missingSince) node.missingSince = now;
    return now - *node.missingSince >= Lease;
}

void NodeBus::Publishing() {
    RedisConnection connection(address_, CommandTimeout);
    auto nextBeat = std::chrono::steady_clock::now();
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait_until(guard, nextBeat, [this] { return stopping_ || !outgoing_.empty(); });
        std::vector<std::vector<std::string>> batch(std::make_move_iterator(outgoing_.begin()),
                                                    std::make_move_iterator(outgoing_.end()));
        outgoing_.clear();
        outgoingBytes_ = 0;
        bool stopping = stopping_;
        guard.unlock();
        if (!batch.empty() && !connection.Pipeline(batch))
            lostWarning_.Report("Redis: lost " + std::to_string(batch.size()) + " message(s) for other nodes: " +
                                connection.Error());
        if (stopping) {
            connection.Command({"DEL", LeaseOf(node_)});
            return;
        }
        if (std::chrono::steady_clock::now() >= nextBeat) {
            Heartbeat(connection);
            nextBeat = std::chrono::steady_clock::now() + Beat;
        }
        guard.lock();
    }
}

void NodeBus::Subscribing() {
    bool subscribed = true;
    while (true) {
        {
            std::lock_guard guard(lock_);
            if (stopping_) break;
        }
        if (!subscribed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            subscribed = Subscribe(subscriber_);
            continue;
        }
        auto pushed = subscriber_.Receive();
        if (!pushed) {
            subscribed = false;
            continue;
        }
        if (pushed->kind == RedisReply::Kind::List && pushed->list.size() == 3 && pushed->list[0].text == "message")
            Handle(pushed->list[2].text);
    }
    subscriberDone_ = true;
}

// Requests take turns on one connection; while Redis is known to be away each is answered at once
// rather than after its own wait for Redis behind all the others' (the heartbeat finds it back).
std::optional<RedisReply> NodeBus::Query(const std::vector<std::string>& command) {
    if (!reachable_) return std::nullopt;
    auto reply = query_.Command(command);
    if (!reply) reachable_ = false;
    return reply;
}

std::optional<bool> NodeBus::Reserve(const std::string& code, const std::string& matchId) {
    std::lock_guard guard(queryLock_);
    auto reply = Query({"EVAL", kReserve, "1", CodeKey(code), matchId, kPrefix + "alive:", CodesOf(node_), code});
    if (!reply || reply->kind == RedisReply::Kind::Error) {
        queryWarning_.Report("Redis: cannot reserve a room code: " + (reply ? reply->text : query_.Error()));
        return std::nullopt;
    }
    return reply->number == 1;
}

void NodeBus::Queue(std::vector<std::string> command) {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    outgoing_.push_back(std::move(command));
    if (outgoing_.size() == 1) wake_.notify_one();
}

void NodeBus::Release(const std::string& code, const std::string& matchId) {
    Queue({"EVAL", kRelease, "1", CodeKey(code), matchId, CodesOf(node_), code});
}

void NodeBus::ListQuick(const std::string& matchId, const std::string& code, int seats) {
    std::string member = code + " " + matchId;
    if (seats < 0) return Queue({"ZREM", kQuick, member});
    Queue({"ZADD", kQuick, std::to_string(seats), member});
}

std::optional<SharedCodes::OpenRoom> NodeBus::FullestQuick() {
    constexpr int Looked = 8;  // the fullest few; a dead node's rooms among them are skipped and forgotten
    std::lock_guard guard(queryLock_);
    auto fullest = Query({"ZREVRANGE", kQuick, "0", std::to_string(Looked - 1), "WITHSCORES"});
    if (!fullest || fullest->kind != RedisReply::Kind::List) return std::nullopt;
    for (size_t i = 0; i + 1 < fullest->list.size(); i += 2) {
        const std::string& member = fullest->list[i].text;
        size_t space = member.find(' ');
        if (space == std::string::npos) continue;
        OpenRoom room{member.substr(space + 1), member.substr(0, space), std::atoi(fullest->list[i + 1].text.c_str())};
        std::string owner = NodeOfMatch(room.matchId);
        if (owner == node_) continue;  // this node's own are in its hub
        auto lease = Query({"EXISTS", LeaseOf(owner)});
        if (!lease) return std::nullopt;
        if (lease->number == 1) return room;
        Queue({"ZREM", kQuick, member});
    }
    return std::nullopt;
}

bool NodeBus::Reaches(const std::string& matchId) {
    std::string owner = NodeOfMatch(matchId);
    if (!IsNodeName(owner)) return false;
    {
        std::lock_guard guard(lock_);
        if (auto it = watched_.find(owner); it != watched_.end() && !it->second.incarnation.empty()) return true;
    }
    std::lock_guard guard(queryLock_);
    auto lease = Query({"EXISTS", LeaseOf(owner)});
    return lease && lease->number == 1;
}

std::optional<std::string> NodeBus::Lookup(const std::string& code) {
    std::lock_guard guard(queryLock_);
    auto held = Query({"GET", CodeKey(code)});
    if (!held || held->kind != RedisReply::Kind::Text) return std::nullopt;
    std::string owner = NodeOfMatch(held->text);
    if (owner == node_) return held->text;
    auto lease = Query({"EXISTS", LeaseOf(owner)});
    if (!lease || lease->number != 1) return std::nullopt;
    return held->text;
}

}  // namespace server
