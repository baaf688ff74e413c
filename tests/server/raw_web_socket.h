#pragma once
// Raw WebSocket frames over a plain TCP socket, for tests that break the framing rules or send what
// no well-behaved client would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace servertest {

struct FrameOptions {
    bool fin = true;
    bool mask = true;
    unsigned char reserved = 0;      // the three extension bits, as they sit in the first byte
    int lengthForm = 0;              // 0: shortest, 16 or 64: that length field whatever the size
    std::uint64_t claimed = 0;       // with lengthForm: the length written (0: the real one)
};

// A client's frame, masked as clients must mask them.
inline std::string Frame(unsigned op, const std::string& payload, FrameOptions o = {}) {
    std::string frame;
    frame += static_cast<char>((o.fin ? 0x80 : 0) | o.reserved | op);
    std::uint64_t length = o.claimed ? o.claimed : payload.size();
    int form = o.lengthForm ? o.lengthForm : length < 126 ? 7 : length <= 0xffff ? 16 : 64;
    char maskBit = o.mask ? static_cast<char>(0x80) : 0;
    if (form == 7) {
        frame += static_cast<char>(maskBit | length);
    } else {
        frame += static_cast<char>(maskBit | (form == 16 ? 126 : 127));
        for (int i = form / 8 - 1; i >= 0; --i) frame += static_cast<char>((length >> (8 * i)) & 0xff);
    }
    const unsigned char key[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (o.mask) frame.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < payload.size(); ++i)
        frame += o.mask ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return frame;
}

inline std::string Text(const std::string& payload, FrameOptions o = {}) {
    return Frame(1, payload, o);
}

// A WebSocket client that writes raw frames and reads the server's, on a plain TCP socket.
class RawSocket {
  public:
    // `headerLines`: further lines of the upgrade request, each ending in "\r\n".
    RawSocket(int port, const std::string& token, const std::string& headerLines = "") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        Write("GET /ws?lang=en&status=false&format=json&token=" + token +
              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
              headerLines + "\r\n");
        while (received_.find("\r\n\r\n") == std::string::npos && Fill()) {
        }
        size_t end = received_.find("\r\n\r\n");
        upgraded_ = received_.rfind("HTTP/1.1 101", 0) == 0 && end != std::string::npos;
        status_ = received_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(received_.c_str() + 9) : 0;
        received_.erase(0, end == std::string::npos ? received_.size() : end + 4);
    }
    ~RawSocket() { ::close(fd_); }
    bool Upgraded() const { return upgraded_; }
    int Status() const { return status_; }  // of the answer to the upgrade

    void Write(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Sends what the socket takes without waiting; false once the server has closed it.
    bool WriteSome(const std::string& bytes) {
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }
    // One byte at a time, each in a segment of its own.
    void Trickle(const std::string& bytes) {
        for (char c : bytes) {
            Write(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    struct ServerFrame {
        int op;
        std::string payload;
    };
    // The server's next frame, or nullopt once it closed the socket or sent nothing for a while.
    std::optional<ServerFrame> Next() {
        while (true) {
            if (received_.size() >= 2) {
                auto head = reinterpret_cast<const unsigned char*>(received_.data());
                size_t length = head[1] & 0x7f, at = 2;
                if (length == 126 && received_.size() >= 4) length = (head[2] << 8) | head[3], at = 4;
                if (received_.size() >= at + length && (head[1] & 0x7f) != 127) {
                    ServerFrame frame{head[0] & 0x0f, received_.substr(at, length)};
                    received_.erase(0, at + length);
                    return frame;
                }
            }
            if (!Fill()) return std::nullopt;
        }
    }
    // The next text message, skipping the server's control frames; nullopt on silence or close.
    std::optional<std::string> ReceiveText() {
        for (auto frame = Next(); frame; frame = Next())
            if (frame->op == 1) return frame->payload;
        return std::nullopt;
    }
    // True when the server has closed its end (reading finds the end of the stream).
    bool ClosedByServer() {
        while (Fill()) {
        }
        return ended_;
    }

  private:
    bool Fill() {
        char buffer[4096];
        ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got == 0) ended_ = true;
        if (got <= 0) return false;
        received_.append(buffer, static_cast<size_t>(got));
        return true;
    }
    int fd_ = -1;
    bool upgraded_ = false;
    int status_ = 0;
    bool ended_ = false;
    std::string received_;
};

}  // namespace servertest
