#pragma once
#include <memory>

#include "battle/game_controller.h"
#include "battle/online_match_link.h"
#include "engine/key_value_store.h"
#include "engine/ui/stage.h"
#include "menus/game_ui.h"
#include "online/ads_service.h"
#include "online/match_service.h"
#include "online/online_services.h"
#include "progression/rally_service.h"
#include "progression/save_data.h"

namespace app {

// The start-up object: loads the save, prepares sound and effects, creates the services, the battle
// controller and the interface, wires them together and builds the first campaign level behind the
// title, then starts the intro video over everything when `intro` is set (tests and scripts that drive
// the title from its first frame go without). It owns them all for the whole run. `store` and `stage`
// outlive it.
class GameBootstrap {
  public:
    // `server` is what the command line said about the game server.
    GameBootstrap(engine::KeyValueStore& store, engine::ui::Stage& stage, bool intro = false,
                  const online::ServerOverrides& server = {});
    GameBootstrap(const GameBootstrap&) = delete;

    // One frame of battle time (the scaled step), the quick room's automatic start, and the server
    // client's queued results.
    void Update(float gameDt);
    // After the frame's updates: the interface refreshes.
    void LateUpdate();
    // The window went to the background or came back: the ad network hears of both. Going, the progress
    // is stored and a solo battle pauses; coming back, the server client catches up and the player resumes
    // from the pause screen.
    void OnBackground(bool background);
    // Writes the save record now: on a trip to the background and when the game ends, whichever way;
    // false when the settings store could not be written.
    bool StoreProgress();

    progression::SaveData& Save() { return *save; }
    online::OnlineServices& Net() { return *net; }
    online::MatchService& Match() { return *match; }
    battle::GameController& Game() { return *game; }
    menus::GameUI& Ui() { return *ui; }

  private:
    // Tells the player once when their progress stops reaching the disk, and again after it recovers.
    void WarnWhenUnsaved();
    bool toldUnsaved = false;

    // In the order of creation; destroyed in reverse.
    std::unique_ptr<progression::SaveData> save;
    std::unique_ptr<online::OnlineServices> net;
    std::unique_ptr<online::MatchService> match;
    std::unique_ptr<progression::RallyService> rally;
    std::unique_ptr<online::AdsService> ads;
    std::unique_ptr<menus::GameUI> ui;
    std::unique_ptr<battle::GameController> game;
    std::unique_ptr<battle::OnlineMatchLink> matchLink;
};

}  // namespace app
