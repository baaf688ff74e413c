// The relay's wire output, byte for byte, for a table of data envelopes: the quick scan and the full
// parser must send exactly what the relay has always sent, so neither the official client nor the
// game can tell which one ran. Expected texts name the room as $M and the two players' presences as
// $H (host) and $G (guest).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base64.h"
#include "engine/clock.h"
#include "engine/json.h"
#include "records/room_records.h"
#include "server/relay/realtime_socket.h"
#include "server/relay/rooms.h"

namespace servertest {
namespace {

using server::Caller;
using server::RealtimeSession;
using server::RoomHub;

// A socket end that keeps what the room sends it.
class Captured final : public server::SocketChannel {
  public:
    // The text is copied out of the shared pointer, so rows are compared by content and the list
    // keeps nothing of the sender's buffer.
    void Send(std::shared_ptr<const std::string> text) override { texts.push_back(*text); }
    // Closing leaves no trace here, so a row of the table can't tell whether the server asked for
    // the socket to be closed.
    void Close() override {}
    // In the order sent. Room empties it once the joins are done, so what a case then finds is the
    // answer to its own envelope.
    std::vector<std::string> texts;
};

// One player's end of the relay. The channel exists as soon as the Side does, and the test shares
// ownership of it, so the texts can be read whatever the session does with its own pointer.
struct Side {
    std::shared_ptr<Captured> channel = std::make_shared<Captured>();
    std::unique_ptr<RealtimeSession> session;
};

// Replaces every occurrence. `from` must not be empty: an empty string is found at any position,
// so the loop would never end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a `to` that contains `from` isn't expanded
    // again. With "$M/$M" and "ab" for "$M", the first match is at 0, the search goes on from 2,
    // finds the next at 3 and ends with "ab/ab".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One envelope and everything it causes. An empty list is a check too: that player must receive
// nothing at all.
struct Case {
    const char* name;
    // Picks the session that is handed the envelope. The same op code can be relayed from one side
    // and refused from the other, as op 4 is.
    bool fromHost;
    std::string envelope;             // with $M for the room
    // Compared as a whole list, so the number and order of the texts count as well as their bytes.
    std::vector<std::string> toHost;  // what the host's socket receives
    std::vector<std::string> toGuest;
};

// A room with a host and a guest, both joined, their join answers and first lobby already read.
// Lobby texts carry the room's random code; expected texts write their data as B64(...) with $C for it.
class Room {
  public:
    // The steps depend on each other: the room must exist before its id can be joined, both
    // sockets must be open before the joins, and the presences can be read only from an answer
    // given after both have joined.
    Room() {
        // The creator's id is the one the host's session is opened with below, and the lobby texts
        // of the table expect it as "host".
        auto reply = rooms.Create("u-host").Value();
        match = reply.match_id;
        code = reply.code;
        // The lobby rows expect the seats to be called "Ada" and "Bo", which are the names handed
        // to the session, not the "Host" and "Guest" in the caller.
        Open(host, {"u-host", "Host", ""}, "Ada");
        Open(guest, {"u-guest", "Guest", ""}, "Bo");
        // The host joins first, which gives it the first seat; reading presences[0] as the host's
        // below relies on this order.
        host.session->OnText(R"({"match_join":{"match_id":")" + match + R"("}})");
        guest.session->OnText(R"({"match_join":{"match_id":")" + match + R"("}})");
        // The guest's join answer lists both presences, in seat order.
        auto joined = engine::ParseObject(guest.channel->texts.at(0)).value();
        // Kept as serialised text, because it is pasted into the expected messages. It has to
        // equal, byte for byte, the way the relay writes a presence, key order included.
        hostPresence = joined["match"]["presences"][0].dump();
        guestPresence = joined["match"]["presences"][1].dump();
        // Must come after the presences are read, since this throws away the join answer they are
        // taken from. Without it every case would also see the join answers and lobby texts.
        host.channel->texts.clear();
        guest.channel->texts.clear();
    }
    // Turns a row's texts into what this room should send; the ids and the code belong to one
    // Room, so the result can't be reused for another.
    std::vector<std::string> Expected(const std::vector<std::string>& texts) const {
        std::vector<std::string> out;
        for (const auto& t : texts) out.push_back(Filled(t));
        return out;
    }
    // Today's texts in the table's form, for writing new rows.
    std::string Named(std::string text) const {
        // Matches only a message whose op code is 1 with the data right behind it, which is the
        // form of the lobby texts. Relayed messages with other op codes keep their data as it is.
        const std::string lobbyData = R"("op_code":"1","data":")";
        if (size_t at = text.find(lobbyData); at != std::string::npos) {
            // Moves from the start of the prefix to the first character of the data. Base64 has no
            // quotation mark, so the next one closes the value.
            at += lobbyData.size();
            size_t end = text.find('"', at);
            // Data that doesn't decode shows up as B64(?) in the printed row instead of stopping
            // the run.
            std::string json = engine::Base64Decode(text.substr(at, end - at)).value_or("?");
            // The room's code has to be replaced in the decoded JSON, as it can't be found in the
            // Base64 form.
            text.replace(at, end - at, "B64(" + Replaced(json, code, "$C") + ")");
        }
        // The reverse of the last step of Filled, so a printed row can be pasted into the table
        // and filled in again for another room.
        return Replaced(Replaced(Replaced(text, match, "$M"), hostPresence, "$H"), guestPresence, "$G");
    }
    // Puts this room's values in place of the markers, for envelopes and expected texts alike.
    // Only the first B64(...) of a text is encoded, and only $C is replaced inside it; another
    // marker there would be encoded as it stands.
    std::string Filled(std::string text) const {
        if (size_t at = text.find("B64("); at != std::string::npos) {
            // The end is a bracket followed by a quotation mark, so a bracket alone inside the
            // JSON doesn't end it. For B64({})" at 0 the end is 6: two characters from 4 on are
            // the JSON, and seven are replaced, leaving the quotation mark in place.
            size_t end = text.find(")\"", at);
            std::string json = Replaced(text.substr(at + 4, end - at - 4), "$C", code);
            text.replace(at, end + 1 - at, engine::Base64Encode(json));
        }
        // $E is the room's id with its first character written as a JSON escape.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(match[0]));
        // Runs for every text, with or without $E, so the match id must not be empty: substr(1)
        // would throw.
        text = Replaced(text, "$E", escaped + match.substr(1));
        return Replaced(Replaced(Replaced(text, "$M", match), "$H", hostPresence), "$G", guestPresence);
    }

    // The order of these members matters. The hub is built from the clock, and the sessions are
    // given the hub; as members are destroyed in reverse, the sessions go first, then the hub,
    // then the clock.
    engine::FixedClock clock;
    RoomHub rooms{clock};
    Side host, guest;
    // Filled in by the constructor and constant afterwards; Named and Filled translate between
    // these values and the markers.
    std::string match, code, hostPresence, guestPresence;

  private:
    // Opens the socket only; the constructor sends the join itself. The session gets the same
    // channel the test reads from, and default limits.
    void Open(Side& side, const Caller& caller, const std::string& name) {
        side.session = std::make_unique<RealtimeSession>(caller, name, rooms, server::SocketLimits{});
        side.session->OnOpen(side.channel);
    }
};

// Declared ahead so that the test can stand before the long table.
const std::vector<Case>& Cases();

// Feeds each envelope to its sender's session and compares both sockets, so a text sent to the
// wrong player fails just as a changed one does.
TEST(RelayWire, EveryOpCodeAndOddEnvelopeGoesOutAsItAlwaysHas) {
    for (const Case& c : Cases()) {
        // A new room for each case, because some envelopes change it: "guest bye" leaves one seat
        // and "host start" marks the battle as started, which would show in the lobby texts of
        // later rows.
        Room room;
        (c.fromHost ? room.host : room.guest).session->OnText(room.Filled(c.envelope));
        // Any value turns printing on, even an empty one, as only the variable's presence is
        // tested. Nothing is compared in this mode, so a pass then says nothing about the relay.
        if (std::getenv("RELAY_PRINT")) {
            std::printf("ROW %s\n", c.name);
            // The line's first letter tells whose list the text belongs in: H for toHost, G for
            // toGuest.
            for (auto& t : room.host.channel->texts) std::printf("H %s\n", room.Named(t).c_str());
            for (auto& t : room.guest.channel->texts) std::printf("G %s\n", room.Named(t).c_str());
            continue;
        }
        // EXPECT rather than ASSERT, so one run reports every row that differs, each by its name.
        EXPECT_EQ(room.host.channel->texts, room.Expected(c.toHost)) << c.name;
        EXPECT_EQ(room.guest.channel->texts, room.Expected(c.toGuest)) << c.name;
    }
}

// The length is a multiple of four (60000 = 4 * 15000), so this is well-formed Base64 without
// padding. The same holds for the longer text below; otherwise its row would meet the Base64
// refusal instead of the length one.
const std::string kBig(60000, 'A');
// Within the server's cap on what it takes in, but not once the sender's presence is added.
const std::string kTooBig(65400, 'A');

// Rows fall into relayed op codes, refused ones, odd op codes and ids, odd data, sizes, and odd
// JSON. A refusal goes to the sender alone, repeating its cid if there was one, while relayed data
// is rewritten in one fixed form: "004" and the number 4 both leave as "4", and of two data keys
// the last counts.
const std::vector<Case>& Cases() {
    // Expected texts use R"x(...)x" because B64(...)" contains the bracket and quotation mark that
    // would end a plain raw string. Rows that need a real tab, line break or invalid byte are
    // ordinary strings, since a raw one would pass the backslash on to the JSON parser.
    static const std::vector<Case> cases = {
        {"host state",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"host end",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"5","data":"ZW5k"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"5","data":"ZW5k"}})x"}},
        {"guest command",
         false,
         R"({"match_data_send":{"match_id":"$M","op_code":"3","data":"Y21k"}})",
         {R"x({"match_data":{"match_id":"$M","presence":$G,"op_code":"3","data":"Y21k"}})x"},
         {}},
        {"host command goes to itself",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"3","data":"Y21k"}})",
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"3","data":"Y21k"}})x"},
         {}},
        {"host start",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"2","data":""}})",
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"2","data":""}})x",
          R"x({"match_data":{"match_id":"$M","op_code":"1","data":"B64({"code":"$C","pub":"","host":"u-host","started":true,"seats":[{"user_id":"u-host","name":"Ada","away":false},{"user_id":"u-guest","name":"Bo","away":false}]})"}})x"},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"2","data":""}})x",
          R"x({"match_data":{"match_id":"$M","op_code":"1","data":"B64({"code":"$C","pub":"","host":"u-host","started":true,"seats":[{"user_id":"u-host","name":"Ada","away":false},{"user_id":"u-guest","name":"Bo","away":false}]})"}})x"}},
        {"guest start",
         false,
         R"({"match_data_send":{"match_id":"$M","op_code":"2","data":""}})",
         {},
         {R"x({"error":{"code":3,"message":"Only the host can start the battle"}})x"}},
        {"guest state",
         false,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC"}})",
         {},
         {R"x({"error":{"code":3,"message":"Only the host sends the battle state"}})x"}},
        {"guest bye",
         false,
         R"({"match_data_send":{"match_id":"$M","op_code":"7","data":""}})",
         {R"x({"match_data":{"match_id":"$M","op_code":"1","data":"B64({"code":"$C","pub":"","host":"u-host","started":false,"seats":[{"user_id":"u-host","name":"Ada","away":false}]})"}})x"},
         {}},
        {"host bye",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"7","data":""}})",
         {},
         {R"x({"match_data":{"match_id":"$M","op_code":"1","data":"B64({"code":"$C","pub":"","host":"u-guest","started":false,"seats":[{"user_id":"u-guest","name":"Bo","away":false}]})"}})x"}},
        {"server ops cannot be sent",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"1","data":""}})",
         {R"x({"error":{"code":3,"message":"Op code 1 cannot be sent"}})x"},
         {}},
        {"closed op",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"6","data":""}})",
         {R"x({"error":{"code":3,"message":"Op code 6 cannot be sent"}})x"},
         {}},
        {"op zero",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"0","data":""}})",
         {R"x({"error":{"code":3,"message":"Op code 0 cannot be sent"}})x"},
         {}},
        {"op eight",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"8","data":""}})",
         {R"x({"error":{"code":3,"message":"Op code 8 cannot be sent"}})x"},
         {}},
        {"leading zeros",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"004","data":"AAEC"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"ten digits",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"0000000004","data":"AAEC"}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"op as number",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":4,"data":"AAEC"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"op with sign",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"+4","data":"AAEC"}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"no op",
         true,
         R"({"match_data_send":{"match_id":"$M","data":"AAEC"}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"escape in match id",
         true,
         R"({"match_data_send":{"match_id":"$E","op_code":"4","data":"AAEC"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"escaped slash in data",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AA\/C"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AA/C"}})x"}},
        {"missing data",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":""}})x"}},
        {"data as number",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":12}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"unpadded",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"QQ"}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"padding inside",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"QQ=A"}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"three pads",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"Q==="}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"stray bits",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"QR=="}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"QR=="}})x"}},
        {"white space in data",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AA EC"}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"url alphabet",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AA-_"}})",
         {R"x({"error":{"code":3,"message":"A data message needs an op code and Base64 data"}})x"},
         {}},
        {"large data",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":")" + kBig + R"("}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":")x" + kBig + R"x("}})x"}},
        {"data too long to relay",
         false,
         R"({"match_data_send":{"match_id":"$M","op_code":"3","data":")" + kTooBig + R"("}})",
         {},
         {R"x({"error":{"code":3,"message":"That message is too long to relay"}})x"}},
        {"keys reordered",
         true,
         R"({"match_data_send":{"data":"AAEC","op_code":"4","match_id":"$M"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"white space around",
         true,
         " {\n \"match_data_send\" : { \"match_id\" : \"$M\" ,\t\"op_code\":\"4\", \"data\":\"AAEC\" } }\r\n",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"extra key",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC","x":[1,{"y":null}]}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"duplicate data",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC","data":"ZW5k"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"ZW5k"}})x"}},
        {"with cid",
         true,
         R"({"cid":"7","match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC"}})",
         {},
         {R"x({"match_data":{"match_id":"$M","presence":$H,"op_code":"4","data":"AAEC"}})x"}},
        {"refused with cid",
         false,
         R"({"cid":"8","match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC"}})",
         {},
         {R"x({"cid":"8","error":{"code":3,"message":"Only the host sends the battle state"}})x"}},
        {"other room",
         true,
         R"({"match_data_send":{"match_id":"nope","op_code":"4","data":"AAEC"}})",
         {R"x({"error":{"code":3,"message":"You are not in that room"}})x"},
         {}},
        {"non-ASCII match id",
         true,
         R"({"match_data_send":{"match_id":"$M\u00e9","op_code":"4","data":"AAEC"}})",
         {R"x({"error":{"code":3,"message":"You are not in that room"}})x"},
         {}},
        {"not an object inside",
         true,
         R"({"match_data_send":"x"})",
         {R"x({"error":{"code":1,"message":"Unrecognised message"}})x"},
         {}},
        {"trailing text",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC"}} x)",
         {R"x({"error":{"code":1,"message":"Messages must be JSON objects"}})x"},
         {}},
        {"cut short",
         true,
         R"({"match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC")",
         {R"x({"error":{"code":1,"message":"Messages must be JSON objects"}})x"},
         {}},
        {"raw control in data",
         true,
         "{\"match_data_send\":{\"match_id\":\"$M\",\"op_code\":\"4\",\"data\":\"AA\tC\"}}",
         {R"x({"error":{"code":1,"message":"Messages must be JSON objects"}})x"},
         {}},
        {"invalid UTF-8",
         true,
         "{\"match_data_send\":{\"match_id\":\"$M\xff\",\"op_code\":\"4\",\"data\":\"AAEC\"}}",
         {R"x({"error":{"code":1,"message":"Messages must be JSON objects"}})x"},
         {}},
        {"join beside data",
         true,
         R"({"match_join":{"match_id":"$M"},"match_data_send":{"match_id":"$M","op_code":"4","data":"AAEC"}})",
         {R"x({"match":{"match_id":"$M","authoritative":true,"label":"","size":2,"presences":[$H,$G],"self":$H}})x",
          R"x({"match_data":{"match_id":"$M","op_code":"1","data":"B64({"code":"$C","pub":"","host":"u-host","started":false,"seats":[{"user_id":"u-host","name":"Ada","away":false},{"user_id":"u-guest","name":"Bo","away":false}]})"}})x"},
         {R"x({"match_data":{"match_id":"$M","op_code":"1","data":"B64({"code":"$C","pub":"","host":"u-host","started":false,"seats":[{"user_id":"u-host","name":"Ada","away":false},{"user_id":"u-guest","name":"Bo","away":false}]})"}})x"}},
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays good for the whole loop over it.
    return cases;
}

}  // namespace
}  // namespace servertest
