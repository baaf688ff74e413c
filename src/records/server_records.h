#pragma once
// The records of the game server's REST calls and server functions, shared by the server and the
// game's online client. Keys are the field names, written in declaration order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_fwd.h"

namespace records {

// Reply of every authenticate and refresh call.
struct Session {
    std::string token;
    std::string refresh_token;
    bool created = false;
};

// Body of the session refresh call (and of the logout call, with the session token as well).
struct RefreshBody {
    std::string token;
};

struct LogoutBody {
    std::string token;
    std::string refresh_token;
};

// Reply of a server function: `payload` holds the function's JSON reply as a string.
struct RpcResponse {
    std::string id;
    std::string payload;
};

// Error body of any failed call; `code` is the gRPC status code, as the Nakama clients expect.
// `refusal` names a refusal the game acts on, for code to compare; `message` beside it is for
// people. The field is written only when there is one, so every other error reads as it always did.
struct RpcError {
    std::string error;
    int code = 0;
    std::string message;
    std::optional<std::string> refusal = {};
};

// The refusal of a `save_progress` that would replace newer progress: the game pulls the account's
// copy and settles both. Games from before `refusal` look for this name in the message, which
// therefore still starts with it.
inline constexpr std::string_view RefusalProgressBehind = "progress_behind";

// The answer to an e-mail authenticate of step "send": the code went out, and no session comes until
// it is typed in. Games from before `refusal` compare the whole message with this name, which
// therefore is the message too.
inline constexpr std::string_view RefusalCodeSent = "code_sent";

// Body of the device authenticate call.
struct AuthBody {
    std::string id;
};

// Body of the Google authenticate and link calls, and payload of `google_email`.
struct GoogleBody {
    std::string token;
};

// Custom-auth variables of an e-mail account: step "send" asks for a code, step "" verifies one.
struct EmailVars {
    std::string step;
    std::string code;
};

struct EmailAuthBody {
    std::string id;
    EmailVars vars;
};

struct AccountUser {
    std::string id;
    std::string username;
    std::string display_name;
    std::string google_id;
};

// Reply of GET /v2/account.
struct AccountReply {
    AccountUser user;
};

// Reply of `google_email` and `email_profile`: the account's e-mail and commander name.
struct GoogleReply {
    std::string email;
    std::string name;
};

// Payload of `register_profile`.
struct ProfilePayload {
    std::string name;
    std::string email;
    std::string device_id;
    std::string device_model;
    std::string device_type;
    std::string os;
    std::string platform;
    std::string language;
    std::string timezone;
    std::string app_version;
    std::string country;
    std::string region;
    int utc_offset_minutes = 0;
};

// Reply of `register_profile`.
struct ProfileReply {
    bool ok = false;
    std::string name;
    bool name_taken = false;
};

// Payload of `save_progress` and reply of `load_progress`: `data` is the save's whole JSON text.
struct SaveEnvelope {
    std::string data;
};

// Payload of `submit_run`: the figures the leaderboards rank.
struct RunPayload {
    std::string name;
    std::int64_t total_points = 0;
    std::int64_t points_held = 0;
    std::int64_t core_sectors = 0;
    int level = 0;
    std::string holdings;
};

// Reply of `season_info`.
struct SeasonInfo {
    int season = 0;
    int days_left = 0;
    std::int64_t ends_at = 0;
    std::int64_t now = 0;
    int core_sector_limit = 0;
    int online = 0;
    int inbox = 0;
};

#define BRAKMOOR_SERVER_RECORD(Type)              \
    void to_json(Json& json, const Type& record); \
    void from_json(const Json& json, Type& record);
BRAKMOOR_SERVER_RECORD(Session)
BRAKMOOR_SERVER_RECORD(RefreshBody)
BRAKMOOR_SERVER_RECORD(LogoutBody)
BRAKMOOR_SERVER_RECORD(RpcResponse)
BRAKMOOR_SERVER_RECORD(RpcError)
BRAKMOOR_SERVER_RECORD(AuthBody)
BRAKMOOR_SERVER_RECORD(GoogleBody)
BRAKMOOR_SERVER_RECORD(EmailVars)
BRAKMOOR_SERVER_RECORD(EmailAuthBody)
BRAKMOOR_SERVER_RECORD(AccountUser)
BRAKMOOR_SERVER_RECORD(AccountReply)
BRAKMOOR_SERVER_RECORD(GoogleReply)
BRAKMOOR_SERVER_RECORD(ProfilePayload)
BRAKMOOR_SERVER_RECORD(ProfileReply)
BRAKMOOR_SERVER_RECORD(SaveEnvelope)
BRAKMOOR_SERVER_RECORD(RunPayload)
BRAKMOOR_SERVER_RECORD(SeasonInfo)
#undef BRAKMOOR_SERVER_RECORD

}  // namespace records
