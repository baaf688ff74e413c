/*
 * Turns the bytes a client sends into messages, pings and closes, and builds the headers and
 * control frames the server sends. Read checks each header before touching the payload, unmasks
 * whole frames in place and hands them to FrameEvents, while fragments and the open message's type
 * stay in the reader between calls. A broken rule ends in Fail, after which the reader takes
 * nothing more. The caller keeps the bytes Read did not count and offers them again with more
 * behind them.
 */
#include "server/net/websocket_frames.h"

#include <cstdint>
#include <cstring>

#include "engine/utf8.h"

namespace server::transport {
namespace {

bool IsControl(unsigned op) {
    return op >= 8;
}

// 3 to 7 and 11 to 15 are reserved by the protocol.
bool IsKnown(unsigned op) {
    return op <= 2 || (op >= 8 && op <= 10);
}

// Codes a peer may send in a close frame: the registered ones and the ranges left to libraries and
// applications. 1005 and 1006 only ever describe a close, they are never sent.
bool IsSendableCloseCode(unsigned code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Clients mask every frame with a 4-byte key; undone eight bytes at a time.
void Unmask(char* data, std::size_t size, const unsigned char key[4]) {
    std::uint32_t key32;
    std::memcpy(&key32, key, 4);
    // The key is doubled to cover a word. It and the data are loaded in the same byte order, so
    // the result is the same on any machine; memcpy allows for unaligned payloads.
    std::uint64_t key64 = (static_cast<std::uint64_t>(key32) << 32) | key32;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        word ^= key64;
        std::memcpy(data + i, &word, 8);
    }
    // i is a multiple of 8 here, so the key starts over at its first byte: of 11 bytes, the last
    // three take key[0], key[1] and key[2].
    for (; i < size; ++i) data[i] = static_cast<char>(data[i] ^ key[i % 4]);
}

// The body is empty or starts with a two-byte code, high byte first: 0x03 0xE8 is 1000. A single
// byte is half a code.
bool IsValidClose(std::string_view payload) {
    if (payload.empty()) return true;
    if (payload.size() == 1) return false;
    unsigned code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
    return IsSendableCloseCode(code) && engine::IsValidUtf8(payload.substr(2));
}

}  // namespace

std::size_t FrameReader::Fail(int code, std::size_t consumed) {
    failure_ = code;
    finished_ = true;
    return consumed;
}

void FrameReader::ReleaseIdleMemory() {
    // Swapping with an empty string gives the memory back, where clear() would keep the capacity.
    if (!inMessage_) std::string().swap(fragments_);
}

std::size_t FrameReader::Read(char* bytes, std::size_t size, FrameEvents& events) {
    std::size_t at = 0;
    while (!finished_ && size - at >= 2) {
        auto* head = reinterpret_cast<unsigned char*>(bytes + at);
        bool fin = head[0] & 0x80;
        unsigned op = head[0] & 0x0F;
        std::uint64_t length = head[1] & 0x7F;
        // No extension was agreed, so the reserved bits must be clear; and clients must mask.
        if ((head[0] & 0x70) || !IsKnown(op) || !(head[1] & 0x80)) return Fail(close_code::ProtocolError, at);
        // Control frames may not be split, and 126 and 127 announce a longer length field, so both
        // exceed the limit of 125.
        if (IsControl(op) && (!fin || length > 125)) return Fail(close_code::ProtocolError, at);
        // Two fixed bytes, the longer length if any, and the 4-byte mask key: a payload of 300
        // bytes has a header of 2 + 2 + 4 = 8.
        std::size_t headSize = 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + 4;
        if (size - at < headSize) break;
        if (length == 126) {
            length = (std::uint64_t{head[2]} << 8) | head[3];
            if (length < 126) return Fail(close_code::ProtocolError, at);  // lengths use the shortest form
        } else if (length == 127) {
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | head[2 + i];
            // The eight-byte form is only for lengths from 65536 up, and its top bit must be zero.
            if (length < 0x10000 || (length >> 63)) return Fail(close_code::ProtocolError, at);
        }
        // A continuation needs an open message, and a new text or binary frame must not start
        // inside one. Control frames may come between fragments.
        if (op == static_cast<unsigned>(FrameOp::Continuation) ? !inMessage_ : (!IsControl(op) && inMessage_))
            return Fail(close_code::ProtocolError, at);
        // Refused from the header alone, before its payload is waited for.
        if (!IsControl(op) && length > limit_ - std::min(limit_, fragments_.size()))
            return Fail(close_code::TooBig, at);
        // Nothing has been changed yet, so the frame can be read again from its start. Unmasking
        // part of it now would mask those bytes again on the next read.
        if (size - at - headSize < length) break;

        char* payload = bytes + at + headSize;
        Unmask(payload, length, head + headSize - 4);
        std::string_view body(payload, length);
        at += headSize + length;
        ++frames_;
        if (op == static_cast<unsigned>(FrameOp::Ping)) {
            events.OnPing(body);
        } else if (op == static_cast<unsigned>(FrameOp::Close)) {
            if (!IsValidClose(body)) return Fail(close_code::ProtocolError, at);
            finished_ = true;
            events.OnClose(body);
        } else if (op == static_cast<unsigned>(FrameOp::Pong)) {
        } else {
            // Continuations do not repeat the type, so the first frame's is kept for the whole
            // message.
            if (op != static_cast<unsigned>(FrameOp::Continuation)) messageIsText_ = op == static_cast<unsigned>(FrameOp::Text);
            std::string_view message = body;
            // A message in one frame is passed on as a view of the caller's buffer, without a
            // copy. A fragmented one is a view of fragments_, cleared right after OnMessage, so
            // the handler must copy what it wants to keep.
            if (!fin || inMessage_) {
                fragments_.append(body);
                inMessage_ = !fin;
                if (!fin) continue;
                message = fragments_;
            }
            // Checked on the whole message, because a fragment may end in the middle of a
            // character.
            if (messageIsText_ && !engine::IsValidUtf8(message)) return Fail(close_code::BadPayload, at);
            events.OnMessage(message);
            fragments_.clear();
        }
    }
    return at;
}

// Uses the shortest length form, high byte first: 300 gives 126, 0x01, 0x2C and a header of 4
// bytes. The longest form, 2 + 8 bytes, just fills the array.
std::size_t FrameHead(FrameOp op, std::size_t size, std::array<unsigned char, 10>& head) {
    head[0] = static_cast<unsigned char>(0x80 | static_cast<unsigned>(op));  // final frame
    if (size < 126) {
        head[1] = static_cast<unsigned char>(size);
        return 2;
    }
    int lengthBytes = size <= 0xffff ? 2 : 8;
    head[1] = lengthBytes == 2 ? 126 : 127;
    for (int i = 0; i < lengthBytes; ++i)
        head[2 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(size) >> (8 * (lengthBytes - 1 - i)));
    return 2 + lengthBytes;
}

// The payload must stay within the protocol's 125 bytes for control frames; one that came through
// OnPing already does.
std::string ControlFrame(FrameOp op, std::string_view payload) {
    std::array<unsigned char, 10> head;
    std::size_t headSize = FrameHead(op, payload.size(), head);
    std::string frame(reinterpret_cast<const char*>(head.data()), headSize);
    return frame.append(payload);
}

std::string CloseFrame(int code) {
    // The code goes high byte first: 1002 becomes 0x03 0xEA.
    const char body[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return ControlFrame(FrameOp::Close, std::string_view(body, 2));
}

}  // namespace server::transport
