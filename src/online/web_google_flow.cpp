// The browser build's side of Google sign-in. The desktop's flow listens on a loopback port for the
// provider's redirect, which a page cannot do; until the page's own redirect flow exists, a sign-in
// ends at once with the reason, never as a success.
#include "online/google_desktop_flow.h"

namespace online {

std::function<bool(const std::string& url)> GoogleDesktopFlow::OpenBrowser;
double GoogleDesktopFlow::WaitSeconds = 300;

void GoogleDesktopFlow::Start(const ServerConfig&, ResultFn done) {
    if (done) done("", "", "Google sign-in is not available in the browser yet");
}

void GoogleDesktopFlow::StopAll() {}

}  // namespace online
