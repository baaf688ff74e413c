// The relay's fast reader of data envelopes: it takes only the plain form clients write and leaves
// everything else to the full parser, eight bytes at a time or one by one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "server/relay/socket_envelopes.h"

namespace servertest {
namespace {

// Runs one table of messages through ScanPlainDataSend. A case carries the text of a message and
// either the three strings the scan must hand back or nullopt, when it must decline. The single
// test walks the table in order, first compares taken or declined, then the strings, and puts the
// case's name on a failure.
struct Parts {
    std::string matchId, opCode, data;
};

struct ScanCase {
    const char* name;
    std::string text;
    std::optional<Parts> parts;  // nullopt: left to the full parser
};

// Puts the fields inside the two objects as they stand, with nothing checked or escaped, so a case
// can pass broken JSON: fields that end in a comma come out as ,}} and reach the scan that way.
std::string Send(const std::string& fields) {
    return R"({"match_data_send":{)" + fields + "}}";
}

TEST(ScanPlainDataSendTest, TakesThePlainFormAndLeavesTheRest) {
    const std::string id = "0f3c9a1e-5b7d-4c2a-9e8f-1a2b3c4d5e6f.brakmoor";
    // Neither long string has a multiple of eight bytes: 203 is 25 times 8 plus 3, and the 45 of
    // the id are 5 times 8 plus 5.
    const std::string longData(203, 'A');
    const ScanCase cases[] = {
        {"the form clients write", Send(R"("match_id":"m1","op_code":"3","data":"AAEC")"), Parts{"m1", "3", "AAEC"}},
        {"any order", Send(R"("data":"QQ==","op_code":"12","match_id":"m2")"), Parts{"m2", "12", "QQ=="}},
        {"white space between the tokens",
         " \t{ \"match_data_send\" :\r\n{ \"match_id\" : \"m\" , \"op_code\":\"1\",\n\"data\" : \"\" } }\n ",
         Parts{"m", "1", ""}},
        {"long strings read eight bytes at a time",
         Send(R"("match_id":")" + id + R"(","op_code":"123456789","data":")" + longData + R"(")"),
         Parts{id, "123456789", longData}},
        // The closing quote at each place in an eight-byte word.
        {"seven bytes", Send(R"("match_id":"abcdefg","op_code":"1","data":"")"), Parts{"abcdefg", "1", ""}},
        {"eight bytes", Send(R"("match_id":"abcdefgh","op_code":"1","data":"")"), Parts{"abcdefgh", "1", ""}},
        {"nine bytes", Send(R"("match_id":"abcdefghi","op_code":"1","data":"")"), Parts{"abcdefghi", "1", ""}},
        {"an escape", Send(R"("match_id":"m\u0031","op_code":"1","data":"")"), std::nullopt},
        {"an escaped quote deep in a long string", Send(R"("match_id":"abcdefghijkl\"m","op_code":"1","data":"")"),
         std::nullopt},
        {"an escaped key", Send(R"("match\u005fid":"m","op_code":"1","data":"")"), std::nullopt},
        {"a number for the op code", Send(R"("match_id":"m","op_code":3,"data":"")"), std::nullopt},
        {"a key the relay does not know", Send(R"("match_id":"m","op_code":"1","data":"","x":"y")"), std::nullopt},
        {"a correlation id", R"({"cid":"4","match_data_send":{"match_id":"m","op_code":"1","data":""}})", std::nullopt},
        {"a second message beside it",
         R"({"match_data_send":{"match_id":"m","op_code":"1","data":""},"ping":{}})", std::nullopt},
        {"a key twice", Send(R"("match_id":"m","match_id":"n","op_code":"1","data":"")"), std::nullopt},
        {"a key missing", Send(R"("match_id":"m","op_code":"1")"), std::nullopt},
        {"a byte outside ASCII", Send("\"match_id\":\"m\xc3\xa9\",\"op_code\":\"1\",\"data\":\"\""), std::nullopt},
        {"a control byte in a long string",
         Send(std::string("\"match_id\":\"abcdefghij\x01k\",\"op_code\":\"1\",\"data\":\"\"")), std::nullopt},
        {"a delete byte", Send("\"match_id\":\"abcdefgh\x7fijk\",\"op_code\":\"1\",\"data\":\"\""), std::nullopt},
        {"another message", R"({"match_join":{"match_id":"m"}})", std::nullopt},
        {"text after the object", Send(R"("match_id":"m","op_code":"1","data":"")") + "x", std::nullopt},
        {"a brace missing", R"({"match_data_send":{"match_id":"m","op_code":"1","data":""})", std::nullopt},
        {"a trailing comma", Send(R"("match_id":"m","op_code":"1","data":"",)"), std::nullopt},
        {"a string that never ends", R"({"match_data_send":{"match_id":"abcdefghijklmnop)", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const ScanCase& c : cases) {
        auto scanned = server::ScanPlainDataSend(c.text);
        // ASSERT ends the test at the first mismatch, since the lines below read both optionals
        // and one of them would be empty. Past it, an empty scan means the case expected none.
        ASSERT_EQ(scanned.has_value(), c.parts.has_value()) << c.name;
        if (!scanned) continue;
        EXPECT_EQ(scanned->matchId, c.parts->matchId) << c.name;
        EXPECT_EQ(scanned->opCode, c.parts->opCode) << c.name;
        EXPECT_EQ(scanned->data, c.parts->data) << c.name;
    }
}

}  // namespace
}  // namespace servertest
