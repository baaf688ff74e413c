#pragma once
// The server's side of WebSocket framing once the handshake is done: the client's frames read into
// whole messages and control frames, and the server's own frames written. It knows nothing of
// sockets, so every rule a client can break is tried on bytes alone.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace server::transport {

enum class FrameOp : unsigned char { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// The close codes the server sends when a client breaks the rules.
namespace close_code {
constexpr int ProtocolError = 1002;
constexpr int BadPayload = 1007;  // a text message that is not UTF-8
constexpr int PolicyViolation = 1008;  // more frames or bytes than a socket may send
constexpr int TooBig = 1009;
}  // namespace close_code

// What a read hands on besides bytes. Pongs only show the client is there.
class FrameEvents {
  public:
    virtual ~FrameEvents() = default;
    virtual void OnMessage(std::string_view message) = 0;  // a whole text or binary message
    virtual void OnPing(std::string_view payload) = 0;
    // A valid close frame's body (empty, or the code and a UTF-8 reason), to be echoed back.
    virtual void OnClose(std::string_view payload) = 0;
};

class FrameReader {
  public:
    explicit FrameReader(std::size_t messageLimit) : limit_(messageLimit) {}

    // Reads the whole frames at the start of `bytes`, unmasking them in place, and returns how many
    // bytes they took; what is left is the start of a frame to read again once more bytes follow it.
    // After a close frame or a broken rule it reads nothing more; Failure() then holds the close code
    // to answer a broken rule with.
    std::size_t Read(char* bytes, std::size_t size, FrameEvents& events);
    int Failure() const { return failure_; }
    bool Finished() const { return finished_; }
    // Every frame read so far, of every kind.
    std::size_t Frames() const { return frames_; }
    // An unfinished frame or message holds on to its bytes; between messages nothing is kept.
    void ReleaseIdleMemory();

  private:
    std::size_t Fail(int code, std::size_t consumed);

    std::size_t limit_;
    std::string fragments_;  // the frames of a fragmented message so far
    bool inMessage_ = false;
    bool messageIsText_ = false;
    bool finished_ = false;
    int failure_ = 0;
    std::size_t frames_ = 0;
};

// The header of a server frame (servers never mask) holding a whole message or control frame;
// returns its length.
std::size_t FrameHead(FrameOp op, std::size_t size, std::array<unsigned char, 10>& head);
// A whole control frame: a ping, a pong or a close.
std::string ControlFrame(FrameOp op, std::string_view payload);
std::string CloseFrame(int code);

}  // namespace server::transport
