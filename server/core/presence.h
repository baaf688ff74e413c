#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// Who has been active lately: every authenticated call and open socket marks its player as seen.
class Presence {
  public:
    static constexpr std::int64_t Window = 5 * 60;

    void Seen(const std::string& userId, std::int64_t now);
    // An open socket keeps its player online however quiet it is, until it closes; the close of a
    // player's last socket is the player leaving.
    void SocketOpened(const std::string& userId, std::int64_t now);
    void SocketClosed(const std::string& userId);
    // The player is offline now (signed out, deleted), unless a socket of theirs is still open.
    void Forget(const std::string& userId);
    // Players seen within the last five minutes; counted at most once a second.
    int Online(std::int64_t now);
    // Whether one player was seen within the last five minutes.
    bool IsOnline(const std::string& userId, std::int64_t now);

  private:
    std::mutex lock_;
    std::unordered_map<std::string, std::int64_t> lastSeen_;
    std::unordered_map<std::string, int> sockets_;  // open sockets by player
    std::int64_t countedAt_ = -1;
    int count_ = 0;
};

}  // namespace server
