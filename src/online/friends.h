#pragma once
// The player's friends: the invite code, the invite rewards, adding by code and removing, each one
// server function with its records ("records/social_records.h").
#include <functional>
#include <string>

#include "engine/routine.h"
#include "online/nakama_client.h"

namespace records {
struct FriendInfo;
struct FriendAdded;
}  // namespace records

namespace online {

class Friends {
  public:
    using TextFn = std::function<void(const std::string&)>;

    explicit Friends(NakamaClient& client) : client(client) {}

    // The player's invite code, invite rewards and friends.
    void GetFriends(std::function<void(records::FriendInfo)> onOk, TextFn onFail);
    // Befriends the owner of an invite code, sent as given (the Friends screen cleans it first).
    void AddFriend(const std::string& code, std::function<void(records::FriendAdded)> onOk, TextFn onFail);
    void RemoveFriend(const std::string& id, std::function<void()> onOk, TextFn onFail);

  private:
    NakamaClient& client;
    engine::RoutineGroup routines;
};

}  // namespace online
