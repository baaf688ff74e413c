// HTTP calls through the browser's fetch (emscripten's Fetch API): the browser resolves, connects,
// checks certificates and applies the page's CORS rules itself.
#include <emscripten/fetch.h>

#include <cstring>

#include "engine/log.h"
#include "engine/net/http_client.h"
#include "engine/net/web_network_impl.h"

namespace engine::net {
namespace {

// Headers a page may not set: the browser sets them itself and refuses the request otherwise.
bool BrowserOwned(const std::string& name) {
    for (const char* owned : {"host", "user-agent", "content-length", "connection"})
        if (strcasecmp(name.c_str(), owned) == 0) return true;
    return false;
}

// What one request needs until it is answered: the browser may read the method, headers and body after
// emscripten_fetch returns.
struct Call {
    Network::Impl* net;
    std::function<void(HttpReply)> done;
    HttpRequest request;
    std::vector<const char*> headers;
};

HttpReply ReplyOf(const emscripten_fetch_t* fetch) {
    HttpReply reply;
    reply.status = fetch->status;
    if (fetch->status == 0) {
        reply.error = "the server could not be reached";
        return reply;
    }
    if (static_cast<std::size_t>(fetch->numBytes) > MaxReplyBytes) {
        reply.status = 0;
        reply.error = "the answer was over " + std::to_string(MaxReplyBytes) + " bytes";
        return reply;
    }
    reply.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    if (!reply.Ok()) reply.error = "HTTP " + std::to_string(reply.status) + " " + fetch->statusText;
    return reply;
}

void Finished(emscripten_fetch_t* fetch) {
    auto* call = static_cast<Call*>(fetch->userData);
    HttpReply reply = ReplyOf(fetch);
    emscripten_fetch_close(fetch);
    call->net->Post([net = call->net, done = std::move(call->done), reply = std::move(reply)]() mutable {
        --net->inFlight;
        if (done) done(std::move(reply));
    });
    delete call;
}

}  // namespace

void Send(HttpRequest request, std::function<void(HttpReply)> done, Network& network) {
    Network::Impl& net = network.Internals();
    if (!Url::Parse(request.url)) {
        // Answered through the poll like every other failure, never from inside Send.
        net.Post([done = std::move(done), error = "not an http or https address: " + request.url] {
            if (done) done(HttpReply{0, "", error});
        });
        return;
    }
    auto* call = new Call{&net, std::move(done), std::move(request), {}};
    const HttpRequest& r = call->request;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, r.method.c_str(), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(r.timeoutSeconds * 1000);
    for (const auto& [name, value] : r.headers) {
        if (BrowserOwned(name)) continue;
        call->headers.push_back(name.c_str());
        call->headers.push_back(value.c_str());
    }
    call->headers.push_back(nullptr);
    attr.requestHeaders = call->headers.data();
    attr.requestData = r.body.data();
    attr.requestDataSize = r.body.size();
    attr.onsuccess = Finished;
    attr.onerror = Finished;
    attr.userData = call;
    ++net.inFlight;
    emscripten_fetch(&attr, r.url.c_str());
}

}  // namespace engine::net
