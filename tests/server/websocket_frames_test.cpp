// The server reads its clients' WebSocket frames itself: every rule a client can break, first on bytes
// alone (also cut into two reads at every point, as TCP may deliver them), then against the real
// server on loopback, frame by frame, with its keep-alive pings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "raw_web_socket.h"
#include "server/net/websocket_frames.h"
#include "server_fixture.h"

namespace servertest {
namespace {

using server::transport::FrameOp;
using server::transport::FrameReader;

// Feeds hand-built client frames to the frame reader and compares what comes out, then sends such
// frames to a running server and reads its answers. In the first half the bytes pass through Read
// into a FrameReader, whose events a Transcript turns into text, so one string comparison covers
// content, order and failure. In the second half a RawSocket carries the bytes, and a failure
// shows as a close frame with the same code, followed by the end of the connection. A close body
// is two bytes of code, high byte first, and then the reason.
std::string CloseBody(int code, const std::string& reason = "") {
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)} + reason;
}

// What the reader handed on, as one line per event.
class Transcript final : public server::transport::FrameEvents {
  public:
    // The views are copied into the text at once, because the buffer they may point into is erased
    // after each read. Text and binary messages look the same here.
    void OnMessage(std::string_view message) override { lines += "message:" + std::string(message) + "\n"; }
    void OnPing(std::string_view payload) override { lines += "ping:" + std::string(payload) + "\n"; }
    void OnClose(std::string_view payload) override { lines += "close:" + std::string(payload) + "\n"; }
    std::string lines;
};

// The reader fed as the server feeds it: whatever a read left unfinished is read again with what follows.
std::string Read(const std::string& bytes, size_t cut, size_t limit) {
    FrameReader reader(limit);
    Transcript events;
    std::string pending;
    // A cut at 0 or at the end makes one half empty, so the loop also covers the bytes arriving in
    // one piece and a read of nothing.
    for (const std::string& part : {bytes.substr(0, cut), bytes.substr(cut)}) {
        pending += part;
        // The reader returns how many bytes it is done with. Only those are dropped; an unfinished
        // rest stays in front and is offered again together with the next part.
        pending.erase(0, reader.Read(pending.data(), pending.size(), events));
    }
    // 0 means no failure. The line is added last, so messages delivered before the failure would
    // stand above it. The second part is read even after a failure in the first, so a failed
    // reader must stay failed and add no events.
    if (reader.Failure()) events.lines += "failure:" + std::to_string(reader.Failure()) + "\n";
    return events.lines;
}

// The transcript is the whole expected output, so an event too many fails as surely as a missing
// one.
struct ReaderCase {
    const char* name;
    std::string bytes;
    std::string transcript;
};

TEST(FrameReaderTest, EveryRuleInEverySplit) {
    // Chosen so that one message of 200 bytes fits but two fragments of 200 do not, since 400 is
    // over 300. 200 is also above 125, the most a short length can state, so it needs the 16-bit
    // form.
    const size_t limit = 300;
    const std::string big(200, 'b');
    // Options such as claimed and lengthForm make a header that does not agree with its payload.
    // UTF-8 is judged over the whole message: "caf" with the first byte of a two-byte character
    // fails alone but passes when the next fragment brings the second byte. Failures are 1002 for
    // broken framing, 1007 for bad text and 1009 for size; a bad close reason counts as 1002.
    const ReaderCase cases[] = {
        {"a text message", Text("hello"), "message:hello\n"},
        {"two messages back to back", Text("one") + Text("two"), "message:one\nmessage:two\n"},
        {"a 16-bit length", Text(big), "message:" + big + "\n"},
        {"exactly the limit", Text(std::string(limit, 'x')), "message:" + std::string(limit, 'x') + "\n"},
        {"a fragmented message with a ping between its frames",
         Text("hel", {.fin = false}) + Frame(9, "are you there") + Frame(0, "lo"),
         "ping:are you there\nmessage:hello\n"},
        {"binary data need not be UTF-8", Frame(2, "\xff\xfe"), "message:\xff\xfe\n"},
        {"a pong only shows the client is there", Frame(10, "x") + Text("after"), "message:after\n"},
        {"a close with a code and reason, then nothing more is read",
         Frame(8, CloseBody(1000, "bye")) + Text("late"), "close:" + CloseBody(1000, "bye") + "\n"},
        {"an empty close", Frame(8, ""), "close:\n"},
        {"an unmasked frame", Text("hi", {.mask = false}), "failure:1002\n"},
        {"a reserved bit", Text("hi", {.reserved = 0x40}), "failure:1002\n"},
        {"an unknown op code", Frame(3, "hi"), "failure:1002\n"},
        {"a continuation with no message begun", Frame(0, "lo"), "failure:1002\n"},
        {"a new message inside a fragmented one", Text("a", {.fin = false}) + Text("b"), "failure:1002\n"},
        {"a fragmented control frame", Frame(9, "x", {.fin = false}), "failure:1002\n"},
        {"a control frame over 125 bytes", Frame(9, std::string(126, 'p')), "failure:1002\n"},
        {"a length not in its shortest form", Text("short", {.lengthForm = 16}), "failure:1002\n"},
        {"a 64-bit length with its top bit set", Text("", {.lengthForm = 64, .claimed = 1ull << 63}),
         "failure:1002\n"},
        // Refused from the header alone: the payload is never waited for.
        {"over the limit", Text("", {.claimed = limit + 1}), "failure:1009\n"},
        {"fragments over the limit together", Text(big, {.fin = false}) + Frame(0, big), "failure:1009\n"},
        {"a text that is not UTF-8", Text("caf\xc3"), "failure:1007\n"},
        {"an overlong form", Text("\xc0\xaf"), "failure:1007\n"},
        {"fragments that are UTF-8 only together", Text("caf\xc3", {.fin = false}) + Frame(0, "\xa9"),
         "message:caf\xc3\xa9\n"},
        {"a close of one byte", Frame(8, "x"), "failure:1002\n"},
        {"a close code that is never sent", Frame(8, CloseBody(1005)), "failure:1002\n"},
        {"a close reason that is not UTF-8", Frame(8, CloseBody(1000, "\xff")), "failure:1002\n"},
    };
    // Runs from 0 up to and including the full length: a masked "hello" is 2 + 4 + 5 = 11 bytes
    // and so gets 12 cuts, among them some inside the header and the mask.
    for (const ReaderCase& c : cases)
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
            ASSERT_EQ(Read(c.bytes, cut, limit), c.transcript) << c.name << ", cut after " << cut << " bytes";
}

// The socket's budget counts frames, not messages: pongs, pings and every fragment cost one each.
TEST(FrameReaderTest, EveryFrameIsCounted) {
    // Seven frames: two pongs, a ping, three fragments, one of them empty, and a whole message.
    // They yield only three events, so a count of events would come out too low.
    std::string bytes = Frame(10, "") + Frame(10, "") + Frame(9, "x") + Text("ab", {.fin = false}) + Frame(0, "", {.fin = false}) +
                        Frame(0, "c") + Text("whole");
    FrameReader reader(1024);
    Transcript events;
    EXPECT_EQ(reader.Read(bytes.data(), bytes.size(), events), bytes.size());
    EXPECT_EQ(reader.Frames(), 7u);
    EXPECT_EQ(events.lines, "ping:x\nmessage:abc\nmessage:whole\n");
}

TEST(FrameReaderTest, ServerFramesUseTheShortestLength) {
    // Ten bytes is the longest head: two fixed bytes and eight of length. Server frames carry no
    // mask.
    std::array<unsigned char, 10> head;
    // Sizes on both sides of each change of form: 125 is the last to fit in one byte, 126 starts
    // the 16-bit form and 65536 the 64-bit one. Expected heads with a zero byte need an explicit
    // length, or the string would stop there.
    const std::pair<size_t, std::string> cases[] = {
        {0, std::string("\x81\x00", 2)}, {125, "\x81\x7d"}, {126, std::string("\x81\x7e\x00\x7e", 4)},
        {65535, "\x81\x7e\xff\xff"}, {65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)}};
    for (const auto& [size, expected] : cases) {
        size_t length = server::transport::FrameHead(FrameOp::Text, size, head);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.data()), length), expected) << size;
    }
    // 1009 is 0x03f1, so after the close op and a length of 2 come the bytes 03 and f1.
    EXPECT_EQ(server::transport::CloseFrame(1009), "\x88\x02\x03\xf1");
}

// --- against the real server -------------------------------------------------------------------------

class WebSocketFramesTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Set before the start so that the server runs with it; the session comes after, since it
        // needs a server to answer.
        config.socket_idle_timeout = 2;
        StartServer();
        token = NewDeviceSession("frames-device-1").token;
    }
    std::string token;
};

struct WireCase {
    const char* name;
    std::string sent;
    bool trickled;
    int op;               // of the server's one answer
    std::string payload;  // its payload; a close also ends the socket
};

TEST_F(WebSocketFramesTest, TheServerAnswersEveryFrameAsTheRulesSay) {
    const std::string ping = R"({"cid":"7","ping":{}})";
    const std::string pong = R"({"cid":"7","pong":{}})";
    // The size case claims one byte more than 64 KiB and sends no payload, so the close has to
    // come from the header alone.
    const WireCase cases[] = {
        {"an envelope", Text(ping), false, 1, pong},
        {"an envelope one byte at a time", Text(ping), true, 1, pong},
        {"an envelope in fragments", Text(ping.substr(0, 5), {.fin = false}) + Frame(0, ping.substr(5)), true, 1,
         pong},
        {"a ping's payload comes back in the pong", Frame(9, "still here?"), false, 10, "still here?"},
        {"a close is answered with its own code and reason", Frame(8, CloseBody(1000, "bye")), false, 8,
         CloseBody(1000, "bye")},
        {"an unmasked frame", Text(ping, {.mask = false}), false, 8, CloseBody(1002)},
        {"a message over the limit", Text("", {.claimed = 64 * 1024 + 1}), false, 8, CloseBody(1009)},
        {"a text that is not UTF-8", Text("{\"cid\":\"\xff\"}"), false, 8, CloseBody(1007)},
    };
    for (const WireCase& c : cases) {
        // A new socket for each case, because those that end in a close leave nothing to send the
        // next one on.
        RawSocket socket(port, token);
        ASSERT_TRUE(socket.Upgraded()) << c.name;
        c.trickled ? socket.Trickle(c.sent) : socket.Write(c.sent);
        auto answer = socket.Next();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->op, c.op) << c.name;
        EXPECT_EQ(answer->payload, c.payload) << c.name;
        if (c.op == 8) {
            EXPECT_TRUE(socket.ClosedByServer()) << c.name;
        }
    }
}

// With a two-second idle time: a ping after a second of silence, and the socket shut when the ping
// goes unanswered; a client that answers keeps its socket.
TEST_F(WebSocketFramesTest, KeepAlivePingsFindSilentClients) {
    RawSocket silent(port, token), answering(port, token);
    ASSERT_TRUE(silent.Upgraded() && answering.Upgraded());
    // Three pings about a second apart outlast the two-second idle time, so the answering client
    // is still connected only because its pongs count as a sign of life.
    for (int round = 0; round < 3; ++round) {
        auto ping = answering.Next();
        ASSERT_TRUE(ping && ping->op == 9) << "round " << round;
        answering.Write(Frame(10, ping->payload));
    }
    // The silent client reads its ping but sends nothing back, and the server must then end the
    // connection.
    auto ping = silent.Next();
    ASSERT_TRUE(ping && ping->op == 9);
    EXPECT_TRUE(silent.ClosedByServer());
    answering.Write(Text(R"({"cid":"1","ping":{}})"));
    auto pong = answering.Next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->payload, R"({"cid":"1","pong":{}})");
}

}  // namespace
}  // namespace servertest
