/*
 * Joins the online parts around one client and passes app events to the part concerned.
 */
#include "online/online_services.h"

namespace online {

// Members are built in the header's order, not this list's, so Sync must stay declared above
// Market, which takes its copies.
OnlineServices::OnlineServices(progression::SaveData& save, engine::KeyValueStore& store, ServerConfig config)
    : Save(save),
      Client(save, store, std::move(config)),
      Profile(Client, save, store),
      Sync(Client, save, store),
      Connection(Client, Sync, Profile),
      Accounts(Client, Connection, Sync, Profile, save),
      Leaderboards(Client),
      Friends(Client),
      Market(Client, Sync.Copies()) {}

void OnlineServices::Update() {
    Accounts.Update();
}

void OnlineServices::OnForeground() {
    Connection.OnForeground();
}

}  // namespace online
