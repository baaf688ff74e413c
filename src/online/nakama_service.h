#pragma once
#include <optional>
#include <string>

#include "progression/save_data.h"
#include "records/server_records.h"

namespace online {

// The game server client as an offline game sees it: no session, no stored sign-in, nothing sent.
// The interface asks it the same questions it will ask the real client.
class NakamaService {
  public:
    explicit NakamaService(progression::SaveData& save) : Save(save) {}

    progression::SaveData& Save;
    // Last season figures from the server; none until the server has answered.
    std::optional<records::SeasonInfo> Season;

    // A session token is held.
    bool Online() const { return false; }
    // A sign-in is stored.
    bool SignedIn() const { return false; }
    // The last connection status while offline; "Online as " + name while online.
    std::string Status() const;

    // Leaderboard figures and the cloud copy of the save: nothing to send to while offline.
    void SubmitRun() {}
    void CloudSave() {}

  private:
    std::string status = "Offline";
};

}  // namespace online
