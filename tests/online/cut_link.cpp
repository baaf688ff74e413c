/*
 * Forwards loopback TCP connections to a server port in a way that lets a caller drop them at
 * will. Each accepted connection becomes a Pipe, which connects to the target and then runs two
 * copy loops, one for each direction. The sockets and the list of pipes are worked on by one io
 * thread once it has started. Cut() and the destructor therefore post their work to it, while the
 * refusing flag and the counter are atomics that other threads use directly.
 */
#include "cut_link.h"

#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <array>
#include <boost/asio.hpp>
#include <future>
#include <list>
#include <thread>

namespace onlinetest {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// One connection through the link: the client's side and the server's, each copied to the other.
struct Pipe : std::enable_shared_from_this<Pipe> {
    // The parameter hides the member and has been moved from by the time server is built, so the
    // executor is taken from this->client. That needs client declared before server.
    explicit Pipe(tcp::socket client) : client(std::move(client)), server(this->client.get_executor()) {}

    void Start(const tcp::endpoint& target) {
        auto self = shared_from_this();
        server.async_connect(target, [self](error_code ec) {
            if (ec) return self->Close();
            Copy(self, self->client, self->server, self->up);
            Copy(self, self->server, self->client, self->down);
        });
    }
    // One read is followed by a full write and then the next read, so the buffer is not refilled
    // while its bytes are still going out. The captured self keeps the Pipe alive while an
    // operation is pending. An error on either side closes both sockets, which ends the other
    // direction too.
    static void Copy(const std::shared_ptr<Pipe>& self, tcp::socket& from, tcp::socket& to,
                     std::array<char, 16384>& buffer) {
        from.async_read_some(asio::buffer(buffer), [self, &from, &to, &buffer](error_code ec, std::size_t n) {
            if (ec) return self->Close();
            asio::async_write(to, asio::buffer(buffer.data(), n),
                              [self, &from, &to, &buffer](error_code ec, std::size_t) {
                                  if (ec) return self->Close();
                                  Copy(self, from, to, buffer);
                              });
        });
    }
    void Close() {
        error_code ignored;
        client.close(ignored);
        server.close(ignored);
    }

    tcp::socket client, server;
    std::array<char, 16384> up{}, down{};
};

}  // namespace

struct CutLink::Impl {
    asio::io_context io{1};
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    tcp::endpoint target;
    // Weak pointers let a finished Pipe go away by itself. Its expired entry stays here until
    // Cut() clears the list, hence the lock() before each use.
    std::list<std::weak_ptr<Pipe>> pipes;
    std::atomic<bool> refusing{false};
    std::atomic<int> taken{0};
    std::thread thread;

    void Accept() {
        acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec) return;
            ++taken;
            if (refusing) {
                socket.close(ec);
            } else {
                auto pipe = std::make_shared<Pipe>(std::move(socket));
                pipes.push_back(pipe);
                pipe->Start(target);
            }
            Accept();
        });
    }
};

CutLink::CutLink(int serverPort) : impl_(std::make_unique<Impl>()) {
    impl_->target =
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(serverPort));
    // The first accept is queued before the thread starts, because run() returns at once when it
    // has no work.
    impl_->Accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

CutLink::~CutLink() {
    asio::post(impl_->io, [impl = impl_.get()] {
        error_code ignored;
        impl->acceptor.close(ignored);
        for (auto& pipe : impl->pipes)
            if (auto live = pipe.lock()) live->Close();
    });
    impl_->thread.join();
}

int CutLink::Port() const {
    return impl_->acceptor.local_endpoint().port();
}

// Waits until the io thread has closed the pipes, so the caller finds them cut on return. Calling
// this on the io thread itself would wait forever.
void CutLink::Cut() {
    std::promise<void> done;
    asio::post(impl_->io, [impl = impl_.get(), &done] {
        for (auto& pipe : impl->pipes)
            if (auto live = pipe.lock()) live->Close();
        impl->pipes.clear();
        done.set_value();
    });
    done.get_future().wait();
}

// This affects connections accepted from now on. Pipes already open carry on until Cut().
void CutLink::Refuse(bool refuse) {
    impl_->refusing = refuse;
}

int CutLink::Taken() const {
    return impl_->taken;
}

}  // namespace onlinetest
