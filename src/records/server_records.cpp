/*
 * Gives the server-call records their JSON form: each RECORD_JSON entry expands to the to_json and
 * from_json that the header declares for that type. Writing starts from a fresh object and adds
 * the listed fields in turn, while reading leaves the record untouched when the JSON is not an
 * object. A nested record, such as the vars of EmailAuthBody, is written through its own to_json.
 */
#include "records/server_records.h"

#include "records/record_fields.h"

namespace records {

// The member's name becomes the wire key, so renaming a member changes the JSON that server and
// game exchange unless RECORD_KEY keeps the old key. A struct member missing from its list still
// compiles but is neither written nor read.
RECORD_JSON(Session, RECORD_FIELD(token), RECORD_FIELD(refresh_token), RECORD_FIELD(created))
RECORD_JSON(RefreshBody, RECORD_FIELD(token))
RECORD_JSON(LogoutBody, RECORD_FIELD(token), RECORD_FIELD(refresh_token))
RECORD_JSON(RpcResponse, RECORD_FIELD(id), RECORD_FIELD(payload))
RECORD_JSON(RpcError, RECORD_FIELD(error), RECORD_FIELD(code), RECORD_FIELD(message), RECORD_FIELD(refusal))
RECORD_JSON(AuthBody, RECORD_FIELD(id))
RECORD_JSON(GoogleBody, RECORD_FIELD(token))
RECORD_JSON(EmailVars, RECORD_FIELD(step), RECORD_FIELD(code))
RECORD_JSON(EmailAuthBody, RECORD_FIELD(id), RECORD_FIELD(vars))
RECORD_JSON(AccountUser, RECORD_FIELD(id), RECORD_FIELD(username), RECORD_FIELD(display_name),
            RECORD_FIELD(google_id))
RECORD_JSON(AccountReply, RECORD_FIELD(user))
RECORD_JSON(GoogleReply, RECORD_FIELD(email), RECORD_FIELD(name))
RECORD_JSON(ProfilePayload, RECORD_FIELD(name), RECORD_FIELD(email), RECORD_FIELD(device_id),
            RECORD_FIELD(device_model), RECORD_FIELD(device_type), RECORD_FIELD(os), RECORD_FIELD(platform),
            RECORD_FIELD(language), RECORD_FIELD(timezone), RECORD_FIELD(app_version), RECORD_FIELD(country),
            RECORD_FIELD(region), RECORD_FIELD(utc_offset_minutes))
RECORD_JSON(ProfileReply, RECORD_FIELD(ok), RECORD_FIELD(name), RECORD_FIELD(name_taken))
RECORD_JSON(SaveEnvelope, RECORD_FIELD(data))
RECORD_JSON(RunPayload, RECORD_FIELD(name), RECORD_FIELD(total_points), RECORD_FIELD(points_held),
            RECORD_FIELD(core_sectors), RECORD_FIELD(level), RECORD_FIELD(holdings))
RECORD_JSON(SeasonInfo, RECORD_FIELD(season), RECORD_FIELD(days_left), RECORD_FIELD(ends_at),
            RECORD_FIELD(now), RECORD_FIELD(core_sector_limit), RECORD_FIELD(online), RECORD_FIELD(inbox))

}  // namespace records
