#include "records/server_records.h"

#include <tuple>

namespace records {
namespace {

// One table of (key, member) per record drives both directions, so a field is listed once.
template <typename Record, typename T>
struct Field {
    const char* key;
    T Record::*member;
};

template <typename Record, typename... Fields>
void WriteFields(Json& json, const Record& record, const std::tuple<Fields...>& fields) {
    json = Json::object();
    std::apply([&](const auto&... f) { ((json[f.key] = record.*(f.member)), ...); }, fields);
}

template <typename Record, typename... Fields>
void ReadFields(const Json& json, Record& record, const std::tuple<Fields...>& fields) {
    if (!json.is_object()) return;
    std::apply([&](const auto&... f) { (engine::ReadField(json, f.key, record.*(f.member)), ...); }, fields);
}

}  // namespace

#define BRAKMOOR_FIELDS(Type, ...)                   \
    namespace {                                      \
    auto Type##Fields() {                            \
        using R = Type;                              \
        return std::make_tuple(__VA_ARGS__);         \
    }                                                \
    }                                                \
    void to_json(Json& json, const Type& record) {   \
        WriteFields(json, record, Type##Fields());   \
    }                                                \
    void from_json(const Json& json, Type& record) { \
        ReadFields(json, record, Type##Fields());    \
    }

#define F(name)                   \
    Field<R, decltype(R::name)> { \
#name, &R::name           \
    }

BRAKMOOR_FIELDS(Session, F(token), F(refresh_token), F(created))
BRAKMOOR_FIELDS(RefreshBody, F(token))
BRAKMOOR_FIELDS(LogoutBody, F(token), F(refresh_token))
BRAKMOOR_FIELDS(RpcResponse, F(id), F(payload))
BRAKMOOR_FIELDS(RpcError, F(error), F(code), F(message))
BRAKMOOR_FIELDS(AuthBody, F(id))
BRAKMOOR_FIELDS(GoogleBody, F(token))
BRAKMOOR_FIELDS(EmailVars, F(step), F(code))
BRAKMOOR_FIELDS(EmailAuthBody, F(id), F(vars))
BRAKMOOR_FIELDS(AccountUser, F(id), F(username), F(display_name), F(google_id))
BRAKMOOR_FIELDS(AccountReply, F(user))
BRAKMOOR_FIELDS(GoogleReply, F(email), F(name))
BRAKMOOR_FIELDS(ProfilePayload, F(name), F(email), F(device_id), F(device_model), F(device_type), F(os),
                F(platform), F(language), F(timezone), F(app_version), F(country), F(region),
                F(utc_offset_minutes))
BRAKMOOR_FIELDS(ProfileReply, F(ok), F(name), F(name_taken))
BRAKMOOR_FIELDS(SaveEnvelope, F(data))
BRAKMOOR_FIELDS(RunPayload, F(name), F(total_points), F(points_held), F(core_sectors), F(level), F(holdings))
BRAKMOOR_FIELDS(SeasonInfo, F(season), F(days_left), F(ends_at), F(now), F(core_sector_limit), F(online),
                F(inbox))

#undef F
#undef BRAKMOOR_FIELDS

}  // namespace records
