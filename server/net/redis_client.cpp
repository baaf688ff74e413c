/*
 * Keeps one blocking hiredis connection that opens when it is first needed. Command goes through
 * Pipeline, which connects if necessary, queues the commands and reads one reply for each. Connect
 * sends its own AUTH and SELECT through Pipeline too, once the context is set. A failed read or
 * connect ends in Failed, which keeps the reason and frees the context, so the next command starts
 * on a new link. Receive never connects, because a new link would carry no subscription.
 */
#include "server/net/redis_client.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>

namespace server {
namespace {

// from_chars stops happily at the first non-digit, so the end is compared too: "6379" passes,
// "6379x" and an empty text do not.
bool Whole(std::string_view text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Copies everything out of the hiredis reply, lists recursively, so callers can free it right
// after. Texts are taken by length, since they may hold zero bytes.
RedisReply Convert(const redisReply* reply) {
    RedisReply out;
    switch (reply->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            out.kind = RedisReply::Kind::Text;
            out.text.assign(reply->str, reply->len);
            break;
        case REDIS_REPLY_ERROR:
            out.kind = RedisReply::Kind::Error;
            out.text.assign(reply->str, reply->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.kind = RedisReply::Kind::Number;
            out.number = reply->integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.kind = RedisReply::Kind::List;
            for (size_t i = 0; i < reply->elements; ++i) out.list.push_back(Convert(reply->element[i]));
            break;
        // Nil, and any type not named above, keeps the default Kind::Nil.
        default:
            break;
    }
    return out;
}

// The microseconds hold only the part below a second: 2500 ms becomes 2 s and 500000 us.
timeval TimeOf(std::chrono::milliseconds span) {
    return {static_cast<time_t>(span.count() / 1000), static_cast<suseconds_t>(span.count() % 1000 * 1000)};
}

// Only fills hiredis's output buffer; the bytes go out when the first reply is asked for. The
// pointers borrow from args, which suffices because hiredis formats the command before it returns.
void Append(redisContext* context, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    redisAppendCommandArgv(context, static_cast<int>(args.size()), argv.data(), lengths.data());
}

}  // namespace

std::optional<RedisAddress> ParseRedisUrl(const std::string& url) {
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    RedisAddress address;
    if (size_t slash = rest.find('/'); slash != std::string::npos) {
        if (!Whole(std::string_view(rest).substr(slash + 1), address.database) || address.database < 0)
            return std::nullopt;
        rest.resize(slash);
    }
    // The last '@' divides, so a password may contain one itself.
    if (size_t at = rest.rfind('@'); at != std::string::npos) {
        std::string user = rest.substr(0, at);
        // Only a password: Redis before 6 knows no user names, and "default" is the one user after.
        size_t colon = user.find(':');
        address.password = colon == std::string::npos ? user : user.substr(colon + 1);
        rest = rest.substr(at + 1);
    }
    if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
        if (!Whole(std::string_view(rest).substr(colon + 1), address.port) || address.port <= 0 ||
            address.port > 65535)
            return std::nullopt;
        rest.resize(colon);
    }
    // The host has to be written out; the default in RedisAddress does not stand in for it here.
    if (rest.empty()) return std::nullopt;
    address.host = rest;
    return address;
}

RedisConnection::RedisConnection(RedisAddress address, std::optional<std::chrono::milliseconds> commandTimeout)
    : address_(std::move(address)), commandTimeout_(commandTimeout) {}

RedisConnection::~RedisConnection() {
    Drop();
}

// The number is withdrawn before redisFree closes the descriptor, since the system may soon give
// the same number to another socket.
void RedisConnection::Drop() {
    socket_ = -1;
    if (context_) redisFree(context_);
    context_ = nullptr;
}

// Reads errno first, before other calls can change it, and copies errstr before Drop frees the
// context holding it. A command that timed out leaves linkLost_ false, so Command does not send it
// again. Returns false so that Connect can pass it straight on.
bool RedisConnection::Failed(const char* what) {
    int cause = errno;
    linkLost_ = context_ && (context_->err == REDIS_ERR_EOF ||
                             (context_->err == REDIS_ERR_IO && (cause == ECONNRESET || cause == EPIPE)));
    error_ = std::string(what) + ": " + (context_ && context_->err ? context_->errstr : "no answer");
    Drop();
    return false;
}

bool RedisConnection::Connect(std::chrono::milliseconds timeout) {
    if (context_) return true;
    context_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, TimeOf(timeout));
    if (!context_ || context_->err) return Failed("cannot reach Redis");
    // 0: no limit.
    if (redisSetTimeout(context_, TimeOf(commandTimeout_.value_or(std::chrono::milliseconds(0)))) != REDIS_OK)
        return Failed("cannot set the Redis timeout");
    // Set before the handshake below, so Interrupt can also wake a thread waiting for the answer
    // to AUTH or SELECT.
    socket_ = context_->fd;
    // Pipeline calls Connect again, which returns at once because context_ is already set.
    auto answer = [this](const std::vector<std::string>& args) {
        auto reply = Pipeline({args});
        return reply && reply->front().kind != RedisReply::Kind::Error;
    };
    // AUTH comes first, as a Redis that demands a password refuses SELECT until it has one.
    if (!address_.password.empty() && !answer({"AUTH", address_.password})) {
        error_ = "Redis refused the password";
        Drop();
        return false;
    }
    // A new connection starts in database 0, so that one needs no SELECT.
    if (address_.database != 0 && !answer({"SELECT", std::to_string(address_.database)})) {
        error_ = "Redis has no database " + std::to_string(address_.database);
        Drop();
        return false;
    }
    return true;
}

std::optional<RedisReply> RedisConnection::Command(const std::vector<std::string>& args) {
    // Noted before Pipeline, which may open the connection itself. Only a link that was open
    // beforehand can have gone stale while idle; a failure on a fresh one is reported without a
    // second try.
    bool wasOpen = context_ != nullptr;
    auto replies = Pipeline({args});
    if (!replies && wasOpen && linkLost_) replies = Pipeline({args});
    if (!replies) return std::nullopt;
    return std::move(replies->front());
}

std::optional<std::vector<RedisReply>> RedisConnection::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
    if (!Connect()) return std::nullopt;
    for (const auto& args : commands) Append(context_, args);
    std::vector<RedisReply> replies;
    replies.reserve(commands.size());
    // Replies carry no id and match their commands by order alone, so exactly as many are read as
    // were queued. An error reply from Redis counts as an answer and takes its place in the list.
    for (size_t i = 0; i < commands.size(); ++i) {
        void* reply = nullptr;
        if (redisGetReply(context_, &reply) != REDIS_OK || !reply) {
            Failed("Redis connection failed");
            return std::nullopt;
        }
        replies.push_back(Convert(static_cast<redisReply*>(reply)));
        freeReplyObject(reply);
    }
    return replies;
}

std::optional<RedisReply> RedisConnection::Receive() {
    if (!context_) return std::nullopt;
    void* reply = nullptr;
    if (redisGetReply(context_, &reply) != REDIS_OK || !reply) {
        Failed("Redis subscription failed");
        return std::nullopt;
    }
    RedisReply out = Convert(static_cast<redisReply*>(reply));
    freeReplyObject(reply);
    return out;
}

void RedisConnection::Interrupt() {
    // shutdown ends the blocked read but leaves the descriptor open; the thread using the
    // connection frees it through Failed. The atomic is read once, so the test and the call see
    // the same number.
    if (int socket = socket_; socket >= 0) shutdown(socket, SHUT_RDWR);
}

}  // namespace server
