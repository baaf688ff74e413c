/*
 * Joins the lead with the service's status, or a sign-in hint when signed out.
 */
#include "menus/online_only.h"

namespace menus {

std::string OnlineOnlyMessage(const std::string& lead, const online::NakamaClient& client) {
    return lead + " " + (client.SignedIn() ? client.Status() : std::string("Sign in from Online & Settings"));
}

}  // namespace menus
