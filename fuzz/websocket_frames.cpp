// A client's bytes after the WebSocket handshake, as the server's frame reader takes them: cut into
// reads wherever TCP may cut them. Whatever the cuts, the reader must hand on what it hands on when the
// same bytes come in one read, and fail with the same code.
//
// The input: one byte choosing the message limit, one byte giving the number of cuts, that many bytes
// each giving the length of the next read; the rest are the bytes on the socket (the last read takes
// what the others left).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/net/websocket_frames.h"

namespace {

using server::transport::FrameReader;

// What the reader handed on, one line per event, so two reads of the same bytes can be compared.
class Transcript final : public server::transport::FrameEvents {
  public:
    explicit Transcript(std::size_t limit) : limit_(limit) {}
    void OnMessage(std::string_view message) override {
        if (message.size() > limit_) std::abort();
        Add('m', message);
    }
    void OnPing(std::string_view payload) override { Add('p', payload); }
    void OnClose(std::string_view payload) override { Add('c', payload); }
    std::string lines;

  private:
    void Add(char kind, std::string_view payload) {
        lines += kind;
        lines += std::to_string(payload.size());
        lines += ':';
        lines.append(payload);
    }
    std::size_t limit_;
};

// The server's own way of feeding the reader (http_session.h): a read with nothing pending is read in
// place, what it leaves is kept and the next read appended to it; once nothing is pending the reader
// lets go of its idle memory. Each read sits in a buffer of its own size, so the sanitizer sees any
// byte read past it.
std::string Feed(std::size_t limit, const std::vector<std::string_view>& reads) {
    FrameReader reader(limit);
    Transcript events(limit);
    std::string pending;
    for (std::string_view read : reads) {
        std::vector<char> bytes(read.begin(), read.end());
        std::size_t used;
        if (pending.empty()) {
            used = reader.Read(bytes.data(), bytes.size(), events);
            if (used > bytes.size()) std::abort();
            pending.assign(bytes.data() + used, bytes.size() - used);
        } else {
            pending.append(bytes.data(), bytes.size());
            used = reader.Read(pending.data(), pending.size(), events);
            if (used > pending.size()) std::abort();
            pending.erase(0, used);
        }
        if (pending.empty()) reader.ReleaseIdleMemory();
        if (reader.Failure() && !reader.Finished()) std::abort();
    }
    events.lines += "failure:" + std::to_string(reader.Failure());
    return events.lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The server's 64 KiB among them; the small ones let short inputs reach the limit's rules.
    static const std::size_t limits[] = {0, 1, 125, 126, 300, 65535, 64 * 1024, 1 << 20};
    if (size < 2) return 0;
    std::size_t limit = limits[data[0] % std::size(limits)];
    std::size_t cuts = data[1] % 16, at = 2 + std::min<std::size_t>(cuts, size - 2);
    std::string_view stream(reinterpret_cast<const char*>(data) + at, size - at);
    std::vector<std::string_view> reads;
    std::size_t start = 0;
    for (std::size_t i = 0; i < cuts && 2 + i < size; ++i) {
        std::size_t length = std::min<std::size_t>(data[2 + i], stream.size() - start);
        reads.push_back(stream.substr(start, length));
        start += length;
    }
    reads.push_back(stream.substr(start));
    if (Feed(limit, reads) != Feed(limit, {stream})) std::abort();
    return 0;
}
