#pragma once
// The online client's parts, built in the order they rest on each other and destroyed the other way
// round, so no part outlives one it calls or awaits. A screen takes the part it uses; the start-up
// object holds them all.
#include "engine/key_value_store.h"
#include "online/accounts.h"
#include "online/cloud_sync.h"
#include "online/connection.h"
#include "online/friends.h"
#include "online/leaderboards.h"
#include "online/market.h"
#include "online/nakama_client.h"
#include "online/player_profile.h"
#include "online/server_config.h"
#include "progression/save_data.h"

namespace online {

struct OnlineServices {
    // `store` holds the sign-in, the device id and the agreed copies; `config` where the server is.
    OnlineServices(progression::SaveData& save, engine::KeyValueStore& store,
                   ServerConfig config = ServerConfig::Build());
    OnlineServices(const OnlineServices&) = delete;
    OnlineServices& operator=(const OnlineServices&) = delete;

    // Once a frame: runs the sign-in results other threads queued.
    void Update();
    // The app came back to the foreground.
    void OnForeground();

    progression::SaveData& Save;
    online::NakamaClient Client;
    online::PlayerProfile Profile;
    online::CloudSync Sync;
    online::Connection Connection;
    online::Accounts Accounts;
    online::Leaderboards Leaderboards;
    online::Friends Friends;
    online::Market Market;
};

}  // namespace online
