/*
 * Describes the player and the machine to the server and reports whether the chosen name is free.
 * Send builds the record from the save and the engine's device calls, and the reply comes back
 * through Answered, which tells the listener and the caller. A done(true) means only that no clash
 * was reported: being offline, a failed call or an unreadable reply all end that way.
 */
#include "online/player_profile.h"

#include "engine/clock.h"
#include "engine/device.h"
#include "engine/log.h"
#include "engine/text.h"
#include "records/json_io.h"

#ifndef BRAKMOOR_APP_VERSION
#define BRAKMOOR_APP_VERSION "0.1"
#endif

namespace online {

using records::FromJsonText;
using records::ToJsonText;

PlayerProfile::PlayerProfile(NakamaClient& client, progression::SaveData& save, engine::KeyValueStore& store)
    : client(client), save(save), store(store) {}

records::ProfilePayload PlayerProfile::Build() {
    records::ProfilePayload profile;
    profile.name = save.playerName;
    profile.email = save.email;
    profile.device_id = DeviceId();
    profile.device_model = engine::DeviceModel();
    profile.device_type = engine::DeviceType();
    profile.os = engine::OperatingSystem();
    profile.platform = engine::PlatformName();
    profile.language = engine::SystemLanguage();
    profile.timezone = engine::TimeZoneId();
    profile.app_version = BRAKMOOR_APP_VERSION;
    profile.country = engine::SimCountry();
    profile.region = engine::RegionCode();
    const engine::Clock& clock = engine::DefaultClock();
    profile.utc_offset_minutes = clock.UtcOffsetMinutes(clock.Now());
    return profile;
}

void PlayerProfile::Send(DoneFn done) {
    if (!client.Online()) {
        if (done) done(true);
        return;
    }
    routines.Start(client.RpcRoutine(
                       "register_profile", ToJsonText(Build()),
                       [this, done](const std::string& answer) { Answered(answer, done); },
                       [done](const std::string& message) {
                           engine::Log::Warn("register_profile failed: " + message);
                           if (done) done(true);
                       }),
                   "profile");
}

void PlayerProfile::Answered(const std::string& answer, const DoneFn& done) {
    auto reply = FromJsonText<records::ProfileReply>(answer);
    if (reply && reply->name_taken) {
        // NameTaken runs before done, so the listener has already been told when the caller hears
        // false.
        if (NameTaken) NameTaken(save.playerName);
        if (done) done(false);
        return;
    }
    if (done) done(true);
}

std::string PlayerProfile::DeviceId() {
    std::string platform = engine::DeviceId();
    // An id needs at least ten characters to count, so a short placeholder falls through to the
    // stored id.
    if (!platform.empty() && platform != "n/a" && platform.size() > 9) return platform;
    std::string stored = store.GetString(DeviceIdKey);
    if (!stored.empty()) return stored;
    std::string made = engine::NewGuid();
    store.SetString(DeviceIdKey, made);
    // Flushed at once, because a lost id would make the next start generate a different one.
    store.Flush();
    return made;
}

}  // namespace online
