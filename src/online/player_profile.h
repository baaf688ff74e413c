#pragma once
// The player's profile on the server: the name and the device facts `register_profile` carries, and
// what the server says of the name.
#include <functional>
#include <string>

#include "engine/key_value_store.h"
#include "engine/routine.h"
#include "online/nakama_client.h"
#include "progression/save_data.h"
#include "records/server_records.h"

namespace online {

class PlayerProfile {
  public:
    using DoneFn = std::function<void(bool)>;
    static constexpr const char* DeviceIdKey = "bm_device_id";

    // `store` keeps the generated device id of a machine without one.
    PlayerProfile(NakamaClient& client, progression::SaveData& save, engine::KeyValueStore& store);

    // Called with the player's name when the server finds it taken.
    std::function<void(const std::string&)> NameTaken;

    records::ProfilePayload Build();
    // Sends the profile again (after a rename); done(nameFree). Offline, done(true) at once.
    void Send(DoneFn done);
    // The server's answer to a sent profile: NameTaken and done(false) when the name is taken.
    void Answered(const std::string& answer, const DoneFn& done);
    // The platform's device id, else the stored generated one (made on first use).
    std::string DeviceId();

  private:
    NakamaClient& client;
    progression::SaveData& save;
    engine::KeyValueStore& store;
    engine::RoutineGroup routines;
};

}  // namespace online
