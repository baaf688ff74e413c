/*
 * Keeps at most one open relay connection and one being dialled, with a queue of texts in front of
 * them. Open fills `dialing`, a successful connect moves that socket into `ws`, and Pump then
 * empties the queue. Closed clears the connection and tells the owner.
 */
#include "online/relay_socket.h"

#include <utility>

#include "engine/log.h"
#include "engine/net/web_socket.h"

namespace online {

RelaySocket::RelaySocket() = default;

RelaySocket::~RelaySocket() {
    ws.reset();
    dialing.reset();
}

bool RelaySocket::IsOpen() const {
    return ws && ws->IsOpen();
}

void RelaySocket::Open(const std::string& url, std::function<void(bool)> done) {
    if (IsOpen()) return done(true);
    dialWaiters.push_back(std::move(done));
    if (dialing) return;  // the socket being opened answers every waiter
    dialing = std::make_unique<engine::net::WebSocket>();
    engine::net::WebSocket* socket = dialing.get();
    socket->OnText = [this](std::string text) {
        if (OnText) OnText(text);
    };
    socket->OnClose = [this, socket](const std::string& error) { Closed(socket, error); };
    socket->OnSendFailed = [](const std::string& error) { engine::Log::Warn("Socket send failed: " + error); };
    socket->Connect(url, [this](const std::string& error) {
        const bool ok = error.empty();
        if (ok) {
            // The move keeps the same object, so the pointer OnClose captured now equals ws.get()
            // and Closed will treat its end as a loss.
            ws = std::move(dialing);
        } else {
            engine::Log::Warn("Socket connect failed: " + error);
            dialing.reset();
        }
        dialing.reset();
        // Texts already queued go out before anything a waiter sends.
        if (ok) Pump();
        // The list is emptied before the calls, so a waiter may call Open again.
        for (auto& waiter : std::exchange(dialWaiters, {})) waiter(ok);
    });
}

void RelaySocket::Send(std::string text) {
    outbox.push_back(std::move(text));
    Pump();
}

// The socket writes one text at a time and keeps the rest in order; here they only wait for a socket.
void RelaySocket::Pump() {
    while (!outbox.empty() && IsOpen()) {
        ws->Send(std::move(outbox.front()));
        outbox.pop_front();
    }
}

void RelaySocket::Closed(engine::net::WebSocket* socket, const std::string& error) {
    if (!error.empty()) engine::Log::Warn("Socket closed: " + error);
    if (ws.get() != socket) return;
    ws.reset();
    // Cleared before OnLost, so a text sent from that handler stays queued for the next socket.
    outbox.clear();
    if (OnLost) OnLost();
}

}  // namespace online
