// The browser build's side of Google sign-in. A page cannot listen on a loopback port, so the provider
// sends its answer to a page of the game's own origin (google-redirect.html) in a popup window, which
// posts it to this page; the page takes it only from that window, from that origin, and with this
// sign-in's state. The code is then exchanged as on a desktop, but without a client secret: anything in
// the page is public, and the PKCE verifier, which never leaves this page, proves the exchange is ours.
#include <emscripten.h>

#include "online/google_desktop_flow.h"
#include "online/google_oauth.h"

namespace online {
namespace {

EM_JS(void, BrowserRandomBytes, (unsigned char* out, int count), {
    crypto.getRandomValues(HEAPU8.subarray(out, out + count));
});

// The redirect page beside the game's page, without the page's own query; the bytes written, or 0 when
// the address does not fit.
EM_JS(int, RedirectPageAddress, (char* out, int size), {
    var page = new URL("google-redirect.html", location.href);
    page.search = "";
    page.hash = "";
    var bytes = lengthBytesUTF8(page.href);
    if (bytes >= size) return 0;
    stringToUTF8(page.href, out, size);
    return bytes;
});

// Opens the provider's page in a popup and waits for the redirect page's message, the popup's closing or
// the time allowed, whichever comes first; then calls brakmoor_google_answered(flow). Whether the
// popup opened (a browser may block it).
EM_JS(int, OpenSignInWindow, (const char* urlText, const char* stateText, int flow, double waitMs), {
    var url = UTF8ToString(urlText), state = UTF8ToString(stateText);
    var popup = window.open(url, "brakmoor-google", "popup,width=480,height=640");
    if (!popup) return 0;
    var waiting = {code: "", error: ""};
    Module.brakmoorGoogle = waiting;
    function finish(code, error) {
        if (waiting.done) return;
        waiting.done = true;
        waiting.code = code;
        waiting.error = error;
        window.removeEventListener("message", onMessage);
        clearInterval(closedCheck);
        clearTimeout(giveUp);
        try { popup.close(); } catch (e) {}
        _brakmoor_google_answered(flow);
    }
    function onMessage(event) {
        // Any page may post to this one: only our redirect page in the window we opened, answering
        // this sign-in, counts.
        if (event.origin !== location.origin || event.source !== popup) return;
        var data = event.data;
        if (!data || data.brakmoorGoogle !== 1 || data.state !== state) return;
        finish(typeof data.code === "string" ? data.code : "", typeof data.error === "string" ? data.error : "");
    }
    window.addEventListener("message", onMessage);
    // The redirect page leaves the closing to this page, so a closed window is the player's own.
    var closedCheck = setInterval(function () { if (popup.closed) finish("", "cancelled"); }, 250);
    var giveUp = setTimeout(function () { finish("", "cancelled"); }, waitMs);
    waiting.giveUp = function () { finish("", "cancelled"); };
    return 1;
});

EM_JS(void, GiveUpSignInWindow, (), {
    if (Module.brakmoorGoogle && Module.brakmoorGoogle.giveUp) Module.brakmoorGoogle.giveUp();
});

// The answer's code (`which` 0) or error (1); "" when it does not fit, which the exchange then refuses.
EM_JS(void, SignInWindowAnswer, (int which, char* out, int size), {
    var text = which === 0 ? Module.brakmoorGoogle.code : Module.brakmoorGoogle.error;
    stringToUTF8(lengthBytesUTF8(text) < size ? text : "", out, size);
});

std::string RandomToken() {
    unsigned char bytes[32];
    BrowserRandomBytes(bytes, sizeof bytes);
    return OAuthToken(bytes);
}

std::string Answer(int which) {
    char text[4096];
    SignInWindowAnswer(which, text, sizeof text);
    return text;
}

// The one sign-in that may be waiting: the page has one thread, so this is all it needs.
struct Waiting {
    int flow = 0;
    bool open = false;
    ServerConfig config;
    GoogleDesktopFlow::ResultFn done;
    std::string redirectUri, verifier, state, nonce;
};

Waiting& Current() {
    static Waiting waiting;
    return waiting;
}

void Finish(std::string idToken, std::string email, std::string error) {
    Waiting& waiting = Current();
    waiting.open = false;
    GoogleDesktopFlow::ResultFn done = std::move(waiting.done);
    if (done) done(std::move(idToken), std::move(email), std::move(error));
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void brakmoor_google_answered(int flow) {
    Waiting& waiting = Current();
    if (!waiting.open || flow != waiting.flow) return;
    const std::string code = Answer(0), error = Answer(1);
    if (code.empty())
        return Finish("", "", error == "access_denied" || error == "cancelled" || error.empty()
                                  ? "cancelled"
                                  : "Google sign-in failed: " + error);
    engine::net::Send(TokenRequest(waiting.config, code, waiting.redirectUri, waiting.verifier, ""),
                      [flow](engine::net::HttpReply reply) {
                          if (flow != Current().flow) return;
                          TokenAnswer answer = ReadTokenAnswer(reply, Current().nonce);
                          Finish(std::move(answer.idToken), std::move(answer.email), std::move(answer.error));
                      });
}

// Not used in a page: the popup is the page's own window.
std::function<bool(const std::string& url)> GoogleDesktopFlow::OpenBrowser;
double GoogleDesktopFlow::WaitSeconds = 300;

void GoogleDesktopFlow::Start(const ServerConfig& config, ResultFn done) {
    GiveUpSignInWindow();
    char page[2048];
    if (RedirectPageAddress(page, sizeof page) == 0) {
        if (done) done("", "", "Google sign-in failed: the page's address is too long");
        return;
    }
    Waiting& waiting = Current();
    if (waiting.open) Finish("", "", "cancelled");  // its code, still being exchanged, is dropped
    waiting = Waiting{waiting.flow + 1, true, config, std::move(done), page, RandomToken(), RandomToken(),
                      RandomToken()};
    const std::string url =
        AuthorizeUrl(config, waiting.redirectUri, waiting.verifier, waiting.state, waiting.nonce);
    if (!OpenSignInWindow(url.c_str(), waiting.state.c_str(), waiting.flow, WaitSeconds * 1000))
        Finish("", "", "Google sign-in failed: the browser did not open the sign-in window (allow pop-ups for this page)");
}

void GoogleDesktopFlow::StopAll() {
    GiveUpSignInWindow();
}

}  // namespace online
