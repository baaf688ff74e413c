#pragma once
#include <string>

namespace server {

// The signed-in player behind a request, from a verified session token.
struct Caller {
    std::string userId;
    std::string username;
    std::string sessionId;
    // Inbox records waiting unclaimed when the session was checked, a moment before the call ran.
    int unclaimedInbox = 0;
    std::string clientAddress = "";  // the request's connection, for limits per client address
};

}  // namespace server
