#include "menus/online_only.h"

namespace menus {

std::string OnlineOnlyMessage(const std::string& lead, const online::NakamaService& net) {
    return lead + " " + (net.SignedIn() ? net.Status() : std::string("Sign in from Online & Settings"));
}

}  // namespace menus
