#pragma once
// For .cpp files only, like network_impl.h: it pulls in Beast.
#include <poll.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace engine::net {

// Connections whose last answer was read whole and that the server kept open, for the next request to
// the same scheme, host and port (HTTP/1.1 keep-alive). A TLS connection checked its certificate for its
// own host when it was made, so the key holds the host as the request named it. Few are kept and none
// for long: the server closes an idle connection after 60 s by default, and one it closes while we
// reach for it costs a resend.
class ConnectionPool {
  public:
    static constexpr std::size_t MaxIdle = 4;
    static constexpr std::chrono::seconds IdleLimit{20};
    using Clock = std::chrono::steady_clock;
    using PlainStream = boost::beast::tcp_stream;
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    // The idle connection for `key`, or none. Sends may start on another thread than the one that
    // runs the network, hence the lock.
    template <typename Stream>
    std::unique_ptr<Stream> Take(const std::string& key, Clock::time_point now = Clock::now()) {
        std::lock_guard lock(mutex_);
        DropExpired(now);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            auto* stream = std::get_if<std::unique_ptr<Stream>>(&it->stream);
            if (it->key != key || !stream) continue;
            auto taken = std::move(*stream);
            idle_.erase(it);
            return Quiet(*taken) ? std::move(taken) : nullptr;
        }
        return nullptr;
    }

    // Keeps `stream` for `key`, in place of an older one for the same key; the oldest goes when full.
    template <typename Stream>
    void Put(const std::string& key, std::unique_ptr<Stream> stream, Clock::time_point now = Clock::now()) {
        std::lock_guard lock(mutex_);
        DropExpired(now);
        std::erase_if(idle_, [&](const Idle& idle) { return idle.key == key; });
        if (idle_.size() >= MaxIdle) idle_.erase(idle_.begin());
        idle_.push_back(Idle{key, now, std::move(stream)});
    }

    // Closes the connections idle for longer than IdleLimit (called once a frame on the main network).
    void CloseExpired(Clock::time_point now = Clock::now()) {
        std::lock_guard lock(mutex_);
        DropExpired(now);
    }

    std::size_t IdleCount() {
        std::lock_guard lock(mutex_);
        return idle_.size();
    }

  private:
    // Anything to read on an idle connection is the server closing it (or an answer nobody asked for):
    // such a connection is not for another request.
    template <typename Stream>
    static bool Quiet(Stream& stream) {
        pollfd waiting{boost::beast::get_lowest_layer(stream).socket().native_handle(), POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 0;
    }

    struct Idle {
        std::string key;
        Clock::time_point since;
        std::variant<std::unique_ptr<PlainStream>, std::unique_ptr<TlsStream>> stream;
    };
    // Oldest first: entries are only ever appended.
    void DropExpired(Clock::time_point now) {
        while (!idle_.empty() && now - idle_.front().since >= IdleLimit) idle_.erase(idle_.begin());
    }

    std::mutex mutex_;
    std::vector<Idle> idle_;
};

}  // namespace engine::net
