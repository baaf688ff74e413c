#include "server/api/game_functions.h"

#include <algorithm>
#include <string>

#include "engine/text.h"
#include "engine/utf8.h"
#include "records/json_io.h"
#include "records/server_records.h"
#include "server/core/commander_names.h"
#include "server/social/save_rules.h"
#include "server/social/save_summary.h"

namespace server {
namespace {

const ApiError kNotAnObject = Invalid("payload must be a JSON object");
const ApiError kNoAccount{Code::NotFound, "User account not found."};

// Device facts are shown to nobody; a few hundred bytes hold every real one.
void CutToLimit(std::string& text) {
    if (text.size() <= ProfileFieldLimit) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut never splits a character.
    // With a three-byte character at bytes 255 to 257, text[256] is a continuation byte, end moves
    // to 255 and the whole character is dropped. Reading text[end] is in bounds because the text
    // is longer than the limit here.
    size_t end = ProfileFieldLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

// Shortens the fields in place. The name is left out because CleanName has already bounded it, and
// a name that is too long is refused rather than cut.
void LimitProfile(records::ProfilePayload& p) {
    for (std::string* field : {&p.email, &p.device_id, &p.device_model, &p.device_type, &p.os, &p.platform,
                               &p.language, &p.timezone, &p.app_version, &p.country, &p.region})
        CutToLimit(*field);
}

// The save's envelope. The game writes it as {"data":"..."}: that spelling is read by decoding its one
// string at memory speed (the save is most of the request); any other goes through the general parser,
// which reads every spelling the same way.
std::optional<records::SaveEnvelope> ReadSaveEnvelope(std::string_view payload) {
    auto take = [](std::string_view& text, std::string_view token) {
        text = engine::SkipJsonSpace(text);
        if (!text.starts_with(token)) return false;
        text.remove_prefix(token.size());
        text = engine::SkipJsonSpace(text);
        return true;
    };
    std::string_view text = payload;
    if (take(text, "{") && take(text, "\"data\"") && take(text, ":"))
        if (auto data = engine::ReadJsonStringAt(text)) {
            std::string_view rest = data->second;
            if (take(rest, "}") && rest.empty()) return records::SaveEnvelope{std::move(data->first)};
        }
    return records::FromJsonText<records::SaveEnvelope>(payload);
}

// Each function reads its record from the payload and answers with a record, both as JSON text.
class GameFunctions {
  public:
    GameFunctions(Storage& storage, Presence& presence, const SeasonCalendar& seasons, GameLimits limits,
                  const engine::Clock& clock)
        : storage_(storage), presence_(presence), seasons_(seasons), limits_(limits), clock_(clock) {}

    Result<std::string> SeasonInfo(const Caller& caller, const std::string&) {
        // One reading of the clock serves the season, the days left and the online count, so the
        // reply cannot mix two seasons when one ends during the call.
        std::int64_t now = Now();
        SeasonCalendar::Season season = seasons_.At(now);
        // The inbox count was read when the session was authenticated and travels in the Caller,
        // so it needs no storage call here.
        records::SeasonInfo info{season.number,
                                 SeasonCalendar::DaysLeft(season, now),
                                 season.ends,
                                 now,
                                 limits_.coreSectorLimit,
                                 presence_.Online(now),
                                 caller.unclaimedInbox};
        return records::ToJsonText(info);
    }

    Result<std::string> RegisterProfile(const Caller& caller, const std::string& payload) {
        auto profile = records::FromJsonText<records::ProfilePayload>(payload);
        if (!profile) return kNotAnObject;
        std::string name = CleanName(profile->name);
        if (name.empty() && !engine::Trim(profile->name).empty())
            return Invalid("commander names have 1 to 20 characters, a letter among them, and no control or "
                           "invisible characters");
        profile->name = name;
        LimitProfile(*profile);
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
        // An account with no save yet gets an envelope with empty data rather than an error.
        return records::ToJsonText(records::SaveEnvelope{storage_.LoadSave(caller.userId).value_or("")});
    }

    Result<std::string> SaveProgress(const Caller& caller, const std::string& payload) {
        auto envelope = ReadSaveEnvelope(payload);
        if (!envelope) return kNotAnObject;
        if (static_cast<std::int64_t>(envelope->data.size()) > limits_.saveLimit)
            return Invalid("save is larger than " + std::to_string(limits_.saveLimit) + " bytes");
        // The one parse of the upload, whose checks and figures all come from it. The Market and the
        // inbox rewrite the stored copy later, so it must be a document they can write.
        auto upload = engine::ParseObject(envelope->data);
        if (!upload) return Invalid("save data must be a JSON object");
        if (!FiguresInRange(*upload))
            return Invalid("points, totalPoints and level must be whole numbers from 0 to 2147483647");
        SaveSummary save = SummarizeSave(*upload);
        std::int64_t now = Now();
        UploadCheck check = UploadCheck::Accepted;
        auto rule = [&](const std::string& storedText, std::int64_t storedAt) {
            // A stored copy that cannot be read any more gives way to any readable upload.
            auto stored = engine::ParseObject(storedText);
            check = stored ? CheckUpload(*stored, *upload, now - storedAt) : UploadCheck::Accepted;
            return check == UploadCheck::Accepted;
        };
        if (storage_.StoreSave(caller.userId, envelope->data, save.totalPoints, save.level, now, rule) ==
            SaveOutcome::Stored)
            return std::string("{}");
        // Behind is answered so that an honest game pulls; a save ahead of any play is no honest game's.
        if (check == UploadCheck::TooFar)
            return Invalid("save claims more levels, points or loot than the play since the last save can bring");
        const std::string behind(records::RefusalProgressBehind);
        return ApiError{Code::FailedPrecondition, behind + ": the server holds newer progress", behind};
    }

    Result<std::string> SubmitRun(const Caller& caller, const std::string& payload) {
        auto run = records::FromJsonText<records::RunPayload>(payload);
        if (!run) return kNotAnObject;
        // A figure the record could not read (2^63, 1.5) would otherwise count as absent.
        auto figures = engine::ParseObject(payload);
        if (!figures || !FiguresInRange(*figures, {"total_points", "points_held", "core_sectors", "level"}))
            return Invalid("total_points, points_held, core_sectors and level must be whole numbers from 0 to "
                           "2147483647");
        if (!engine::JsonDepthWithin(run->holdings)) return Invalid("holdings must be a JSON object");
        // The boards value every row's holdings on each request: only what exists, in counts a save holds.
        auto parsed = engine::ParseObject(run->holdings);
        auto holdings = parsed ? KnownHoldings(*parsed) : std::optional<engine::Json>(engine::Json::object());
        if (!holdings) return Invalid("holdings must give each asset a count from 0 to 2147483647");
        auto account = storage_.GetAccount(caller.userId);
        if (!account) return kNoAccount;
        // The boards show the account's registered name, not whatever name the run carries.
        records::RunPayload standing = *run;
        standing.name = account->display_name;
        standing.holdings = holdings->dump();
        std::int64_t now = Now();
        storage_.SubmitStanding(caller.userId, seasons_.At(now).number, standing, now);
        return std::string("{}");
    }

    Result<std::string> DeleteAccount(const Caller& caller, const std::string&) {
        // Storage goes first, so presence is forgotten only once an account was really deleted.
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

void AddGameFunctions(FunctionRegistry& registry, Storage& storage, Presence& presence,
                      const SeasonCalendar& seasons, GameLimits limits, const engine::Clock& clock) {
    // Each registered lambda holds a copy of this shared_ptr, so the object lives as long as any
    // of the functions does. It keeps only references to storage, presence, seasons and clock,
    // which must therefore outlive the registry's functions.
    auto functions = std::make_shared<GameFunctions>(storage, presence, seasons, limits, clock);
    auto add = [&](const char* id,
                   Result<std::string> (GameFunctions::*method)(const Caller&, const std::string&)) {
        // The method pointer is captured by value because add and its parameters are gone by the
        // time the function is called.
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
