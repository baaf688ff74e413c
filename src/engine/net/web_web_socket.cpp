// The match socket through the browser's WebSocket (emscripten's WebSocket API). The browser does the
// upgrade, TLS and keep-alive; each event it delivers between frames waits for the network's poll, so
// handlers run inside Poll as on a desktop.
#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include "engine/log.h"
#include "engine/net/web_network_impl.h"
#include "engine/net/web_socket.h"

namespace engine::net {

// The browser's socket and what it owes its owner. It keeps itself alive (`self`) until the browser
// reports the close, since the browser calls back with its address until then; `owner` is cleared when
// the owner goes, so those calls reach nobody.
struct WebSocket::Impl {
    Network::Impl* net = nullptr;
    WebSocket* owner = nullptr;
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    std::shared_ptr<Impl> self;
    DoneFn connected;
    bool open = false;
    bool finished = false;

    // Runs `step` at the next poll, unless the owner has gone by then.
    void Later(std::function<void(Impl&)> step) {
        net->Post([keep = self, step = std::move(step)] {
            if (keep->owner) step(*keep);
        });
    }

    // Tells the owner once: the connect callback when the socket never opened, else OnClose.
    void Finish(std::string error) {
        if (finished) return;
        finished = true;
        open = false;
        Later([error = std::move(error)](Impl& impl) {
            if (auto done = std::exchange(impl.connected, {})) {
                done(error.empty() ? "the server closed the socket" : error);
                return;
            }
            if (impl.owner->OnClose) impl.owner->OnClose(error);
        });
    }

    void Close() {
        if (socket) emscripten_websocket_close(socket, 1000, "");
    }
};

namespace {

using Impl = WebSocket::Impl;

EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void* data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->finished) return EM_TRUE;
    impl->open = true;
    impl->Later([](Impl& self) {
        if (auto done = std::exchange(self.connected, {})) done("");
    });
    return EM_TRUE;
}

EM_BOOL Received(int, const EmscriptenWebSocketMessageEvent* event, void* data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->finished || !event->isText) return EM_TRUE;
    // A text arrives with its terminating zero.
    const std::size_t size = event->numBytes > 0 ? event->numBytes - 1 : 0;
    if (size > WebSocket::MaxMessageBytes) {
        Log::Warn("the server sent a socket message over " + std::to_string(WebSocket::MaxMessageBytes) +
                  " bytes; closing the socket");
        impl->Close();
        impl->Finish("an incoming message was too large");
        return EM_TRUE;
    }
    impl->Later([text = std::string(reinterpret_cast<const char*>(event->data), size)](Impl& self) mutable {
        if (!self.finished && self.owner->OnText) self.owner->OnText(std::move(text));
    });
    return EM_TRUE;
}

EM_BOOL Failed(int, const EmscriptenWebSocketErrorEvent*, void* data) {
    // The browser tells no reason (a page may not learn why a connection failed); the close follows.
    static_cast<Impl*>(data)->Finish("the connection failed");
    return EM_TRUE;
}

EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent* event, void* data) {
    auto* impl = static_cast<Impl*>(data);
    impl->Finish(event->wasClean ? "" : "the connection was lost (code " + std::to_string(event->code) + ")");
    emscripten_websocket_delete(impl->socket);
    impl->socket = 0;
    // The last call the browser makes for this socket: it may go once the handlers queued above ran.
    impl->net->Post([keep = std::move(impl->self)] {});
    return EM_TRUE;
}

void TimedOut(void* data) {
    auto* weak = static_cast<std::weak_ptr<Impl>*>(data);
    if (auto impl = weak->lock(); impl && !impl->open && !impl->finished) {
        impl->Close();
        impl->Finish("Operation timed out");
    }
    delete weak;
}

}  // namespace

WebSocket::WebSocket(Network& network) : network_(network) {}

WebSocket::~WebSocket() {
    if (!impl_) return;
    impl_->owner = nullptr;
    impl_->Close();
}

void WebSocket::Connect(const std::string& address, DoneFn done, double timeoutSeconds) {
    Network::Impl& net = network_.Internals();
    const bool socketAddress = address.starts_with("wss://") || address.starts_with("ws://");
    std::string refusal = impl_ ? "the socket was already used" : !socketAddress ? "not a ws or wss address" : "";
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    if (refusal.empty()) {
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = address.c_str();
        socket = emscripten_websocket_new(&attributes);
        if (socket <= 0) refusal = "the browser refused the socket address";
    }
    if (!refusal.empty()) {
        net.Post([done = std::move(done), refusal] {
            if (done) done(refusal);
        });
        return;
    }
    impl_ = std::make_shared<Impl>();
    impl_->net = &net;
    impl_->owner = this;
    impl_->socket = socket;
    impl_->self = impl_;
    impl_->connected = std::move(done);
    emscripten_websocket_set_onopen_callback(socket, impl_.get(), Opened);
    emscripten_websocket_set_onmessage_callback(socket, impl_.get(), Received);
    emscripten_websocket_set_onerror_callback(socket, impl_.get(), Failed);
    emscripten_websocket_set_onclose_callback(socket, impl_.get(), Closed);
    emscripten_set_timeout(TimedOut, timeoutSeconds * 1000, new std::weak_ptr<Impl>(impl_));
}

bool WebSocket::IsOpen() const {
    return impl_ && impl_->open && !impl_->finished;
}

void WebSocket::Send(std::string text) {
    if (!IsOpen()) return;
    // The browser queues what it cannot send yet, in order; it fails only on a socket already closing.
    if (emscripten_websocket_send_utf8_text(impl_->socket, text.c_str()) != EMSCRIPTEN_RESULT_SUCCESS) {
        impl_->Close();
        impl_->Later([](Impl& self) {
            if (self.owner->OnSendFailed) self.owner->OnSendFailed("the socket could not send");
        });
    }
}

}  // namespace engine::net
