#pragma once
#include <string>

#include "online/nakama_client.h"

namespace menus {

// Why a screen that needs the server does not open: `lead` ("Friends are online only."), then, for a
// signed-in player, the service's words for why it does not answer ("Offline: reconnecting..."), else
// where to sign in.
std::string OnlineOnlyMessage(const std::string& lead, const online::NakamaClient& client);

}  // namespace menus
