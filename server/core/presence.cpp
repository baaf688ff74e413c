#include "server/core/presence.h"

namespace server {

void Presence::Seen(const std::string& userId, std::int64_t now) {
    std::lock_guard lock(lock_);
    auto [it, added] = lastSeen_.insert_or_assign(userId, now);
    if (added) countedAt_ = -1;
}

void Presence::SocketOpened(const std::string& userId, std::int64_t now) {
    std::lock_guard lock(lock_);
    ++sockets_[userId];
    if (lastSeen_.insert_or_assign(userId, now).second) countedAt_ = -1;
}

void Presence::SocketClosed(const std::string& userId) {
    std::lock_guard lock(lock_);
    auto it = sockets_.find(userId);
    if (it == sockets_.end() || --it->second > 0) return;
    // The game's last socket went with it: the player left now. A game still running is seen again at its
    // next call; one that went silent without closing keeps its socket until the server times it out.
    sockets_.erase(it);
    lastSeen_.erase(userId);
    countedAt_ = -1;
}

void Presence::Forget(const std::string& userId) {
    std::lock_guard lock(lock_);
    lastSeen_.erase(userId);
    countedAt_ = -1;
}

int Presence::Online(std::int64_t now) {
    std::lock_guard lock(lock_);
    if (countedAt_ == now) return count_;
    int count = 0;
    for (auto it = lastSeen_.begin(); it != lastSeen_.end();) {
        if (sockets_.count(it->first)) it->second = now;
        // The edge is exclusive: at 1000, a player seen at 700 is dropped and one seen at 701
        // counts.
        if (it->second <= now - Window) {
            it = lastSeen_.erase(it);
        } else {
            ++count;
            ++it;
        }
    }
    countedAt_ = now;
    return count_ = count;
}

bool Presence::IsOnline(const std::string& userId, std::int64_t now) {
    std::lock_guard lock(lock_);
    auto it = lastSeen_.find(userId);
    return it != lastSeen_.end() && (it->second > now - Window || sockets_.count(userId) > 0);
}

}  // namespace server
