#pragma once
// A blocking connection to Redis over hiredis, for the nodes' shared room codes and their
// publish/subscribe bus. One connection serves one thread at a time.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace server {

// Where Redis listens: "redis://[:password@]host[:port][/db]".
struct RedisAddress {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string password;
    int database = 0;
};
// Nullopt when the text is no Redis URL of that form.
std::optional<RedisAddress> ParseRedisUrl(const std::string& url);

// One answer: a text (bulk string or status), a number, nil, an error, or a list of answers.
struct RedisReply {
    enum class Kind { Nil, Text, Number, Error, List } kind = Kind::Nil;
    std::string text;
    long long number = 0;
    std::vector<RedisReply> list;
};

class RedisConnection {
  public:
    // With `commandTimeout`, a command Redis does not answer in time fails (and the connection with
    // it); without, a command waits as long as it takes, as a subscription waits for messages.
    explicit RedisConnection(RedisAddress address,
                             std::optional<std::chrono::milliseconds> commandTimeout = std::nullopt);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Connects (again, after a failure) when not connected; false with the reason in Error().
    bool Connect(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // One command; nullopt when the connection failed (it is then closed and reconnects on next use).
    // A connection that sat idle through a restart of Redis fails at its first command: that one is
    // sent once more on a new connection, so commands given this way must do no harm run twice.
    std::optional<RedisReply> Command(const std::vector<std::string>& args);
    // Several commands in one round trip; the answers in order, or nullopt when the connection failed.
    std::optional<std::vector<RedisReply>> Pipeline(const std::vector<std::vector<std::string>>& commands);
    // The next message pushed on a subscribed connection; nullopt when it failed or was interrupted.
    std::optional<RedisReply> Receive();
    // Wakes a thread blocked in Receive or a command from another thread; the connection then fails.
    void Interrupt();
    const std::string& Error() const { return error_; }

  private:
    bool Failed(const char* what);
    void Drop();

    RedisAddress address_;
    std::optional<std::chrono::milliseconds> commandTimeout_;
    redisContext* context_ = nullptr;
    bool linkLost_ = false;  // the last failure was the link closing, not a late answer
    std::atomic<int> socket_{-1};  // for Interrupt, which another thread calls
    std::string error_;
};

}  // namespace server
