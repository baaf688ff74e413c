#pragma once
#include <functional>
#include <string>

#include "battle/game_controller.h"
#include "engine/ui/sprite.h"
#include "engine/ui/text.h"
#include "online/cloud_sync.h"
#include "presentation/palette.h"
#include "presentation/screens/screen_framework.h"
#include "progression/save_data.h"

namespace menus {

// Spends points on Troop Speed-up levels, Builder Slots and heroes, forges heroes from shards, and shows
// the collection of banners and relics with the drop odds. Works offline: every purchase changes the
// local save at once.
class ShopScreen {
  public:
    using ToastFn = std::function<void(const std::string& message, presentation::Color color)>;

    ShopScreen(presentation::ScreenFramework& screens, battle::GameController& game,
               progression::SaveData& save, online::CloudSync& sync, ToastFn toast);

    // Rebuilds every row from the save.
    void RefreshShop();

    presentation::Screen GetScreen() const { return screen; }
    engine::ui::Text* PointsText() const { return shopPoints; }
    // The rows, in list order.
    engine::ui::Node* List() const { return shopList; }

  private:
    void Build();
    void ShopRow(const std::string& title, const std::string& desc, presentation::Color accent, int cost,
                 engine::ui::SpritePtr icon, std::function<void()> buy);
    void Buy(const std::string& title, int cost, const std::function<void()>& buy);
    void HeroRows();
    void Forge(progression::Hero hero);
    void CollectionRows();
    // Stores the save, syncs it and recomputes the battle rules: the end of every purchase.
    void AfterPurchase();

    presentation::ScreenFramework& screens;
    battle::GameController& game;
    progression::SaveData& save;
    online::CloudSync& sync;
    ToastFn toast;

    presentation::Screen screen = nullptr;
    engine::ui::Text* shopPoints = nullptr;
    engine::ui::Node* shopList = nullptr;
};

}  // namespace menus
