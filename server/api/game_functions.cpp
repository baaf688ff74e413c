#include "server/api/game_functions.h"

#include "engine/text.h"
#include "engine/utf8.h"
#include "records/json_io.h"
#include "records/server_records.h"
#include "server/social/save_summary.h"

namespace server {
namespace {

const ApiError kNotAnObject = Invalid("payload must be a JSON object");
const ApiError kNoAccount{Code::NotFound, "User account not found."};

// Each function reads its record from the payload and answers with a record, both as JSON text.
class GameFunctions {
  public:
    GameFunctions(Storage& storage, Presence& presence, const SeasonCalendar& seasons, GameLimits limits,
                  const engine::Clock& clock)
        : storage_(storage), presence_(presence), seasons_(seasons), limits_(limits), clock_(clock) {}

    Result<std::string> SeasonInfo(const Caller& caller, const std::string&) {
        std::int64_t now = Now();
        SeasonCalendar::Season season = seasons_.At(now);
        records::SeasonInfo info{season.number,
                                 SeasonCalendar::DaysLeft(season, now),
                                 season.ends,
                                 now,
                                 limits_.coreSectorLimit,
                                 presence_.Online(now),
                                 storage_.UnclaimedInbox(caller.userId)};
        return records::ToJsonText(info);
    }

    Result<std::string> RegisterProfile(const Caller& caller, const std::string& payload) {
        auto profile = records::FromJsonText<records::ProfilePayload>(payload);
        if (!profile) return kNotAnObject;
        std::string name = CleanName(profile->name);
        if (name.empty() && !engine::Trim(profile->name).empty())
            return Invalid("commander names have 1 to 20 characters and no control characters");
        profile->name = name;
        switch (storage_.SaveProfile(caller.userId, name, records::ToJsonText(*profile), Now())) {
            case NameOutcome::Saved:
                return records::ToJsonText(records::ProfileReply{true, name, false});
            case NameOutcome::Taken:
                return records::ToJsonText(records::ProfileReply{false, name, true});
            case NameOutcome::NoAccount:
                break;
        }
        return kNoAccount;
    }

    // google_email and email_profile both answer with the account's e-mail and commander name.
    Result<std::string> WhoAmI(const Caller& caller, const std::string&) {
        auto account = storage_.GetAccount(caller.userId);
        if (!account) return kNoAccount;
        return records::ToJsonText(records::GoogleReply{account->email, account->display_name});
    }

    Result<std::string> LoadProgress(const Caller& caller, const std::string&) {
        return records::ToJsonText(records::SaveEnvelope{storage_.LoadSave(caller.userId).value_or("")});
    }

    Result<std::string> SaveProgress(const Caller& caller, const std::string& payload) {
        auto envelope = records::FromJsonText<records::SaveEnvelope>(payload);
        if (!envelope) return kNotAnObject;
        if (static_cast<std::int64_t>(envelope->data.size()) > limits_.saveLimit)
            return Invalid("save is larger than " + std::to_string(limits_.saveLimit) + " bytes");
        auto save = SummarizeSave(envelope->data);
        if (!save) return Invalid("save data must be a JSON object");
        if (storage_.StoreSave(caller.userId, envelope->data, save->totalPoints, save->level, Now()) ==
            SaveOutcome::Behind)
            return ApiError{Code::FailedPrecondition, "progress_behind: the server holds newer progress"};
        return std::string("{}");
    }

    Result<std::string> SubmitRun(const Caller& caller, const std::string& payload) {
        auto run = records::FromJsonText<records::RunPayload>(payload);
        if (!run) return kNotAnObject;
        auto account = storage_.GetAccount(caller.userId);
        if (!account) return kNoAccount;
        if (run->total_points < 0 || run->points_held < 0 || run->core_sectors < 0 || run->level < 0)
            return Invalid("figures must not be negative");
        auto holdings = engine::ParseObject(run->holdings);
        // The boards show the account's registered name, not whatever name the run carries.
        records::RunPayload standing = *run;
        standing.name = account->display_name;
        standing.holdings = holdings ? holdings->dump() : "{}";
        std::int64_t now = Now();
        storage_.SubmitStanding(caller.userId, seasons_.At(now).number, standing, now);
        return std::string("{}");
    }

    Result<std::string> DeleteAccount(const Caller& caller, const std::string&) {
        if (!storage_.DeleteAccount(caller.userId)) return kNoAccount;
        presence_.Forget(caller.userId);
        return std::string("{}");
    }

  private:
    std::int64_t Now() const { return engine::UnixSeconds(clock_.Now()); }

    Storage& storage_;
    Presence& presence_;
    const SeasonCalendar& seasons_;
    GameLimits limits_;
    const engine::Clock& clock_;
};

}  // namespace

std::string CleanName(const std::string& name) {
    std::string cleaned = engine::Trim(engine::SanitizeUtf8(name));
    if (cleaned.empty() || engine::CodePointCount(cleaned) > 20) return "";
    for (unsigned char c : cleaned)
        if (c < 0x20 || c == 0x7f) return "";
    return cleaned;
}

void AddGameFunctions(FunctionRegistry& registry, Storage& storage, Presence& presence,
                      const SeasonCalendar& seasons, GameLimits limits, const engine::Clock& clock) {
    auto functions = std::make_shared<GameFunctions>(storage, presence, seasons, limits, clock);
    auto add = [&](const char* id,
                   Result<std::string> (GameFunctions::*method)(const Caller&, const std::string&)) {
        registry.Add(id, [functions, method](const Caller& caller, const std::string& payload) {
            return ((*functions).*method)(caller, payload);
        });
    };
    add("season_info", &GameFunctions::SeasonInfo);
    add("register_profile", &GameFunctions::RegisterProfile);
    add("google_email", &GameFunctions::WhoAmI);
    add("email_profile", &GameFunctions::WhoAmI);
    add("load_progress", &GameFunctions::LoadProgress);
    add("save_progress", &GameFunctions::SaveProgress);
    add("submit_run", &GameFunctions::SubmitRun);
    add("delete_account", &GameFunctions::DeleteAccount);
}

}  // namespace server
