#pragma once
// The relay socket's texts, as the realtime protocol writes them: what the game sends (joins, data,
// leaves) and how it finds the op code of what comes in.
#include <optional>
#include <string>
#include <string_view>

#include "records/room_records.h"

namespace online {

// A relayed message: its op code and its payload text ("{}" when it carried none).
struct RelayedData {
    int op = 0;
    std::string payload;
};
// The relayed message of an incoming text whose envelope holds `data`; none when the text names no op
// code or the data is not Base64.
std::optional<RelayedData> ReadRelayed(std::string_view text, const records::MatchData& data);

// Joins a match; the correlation id names the server's answer.
std::string JoinEnvelope(const std::string& cid, const std::string& matchId);
// A payload with an op code for the match.
std::string DataEnvelope(const std::string& matchId, int op, const std::string& payloadJson);
// A data envelope the server answers with an error when it refuses it: the correlation id names the
// refusal, as it does for a join.
std::string AnsweredDataEnvelope(const std::string& cid, const std::string& matchId, int op,
                                 const std::string& payloadJson);
std::string LeaveEnvelope(const std::string& matchId);

}  // namespace online
