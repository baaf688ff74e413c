#pragma once
#include <string>

namespace menus {

// The help screen's document, built from the game's own constants so its numbers never drift.
class HowToPlay {
  public:
    static constexpr int InviteReward = 200;
    static constexpr int WelcomeReward = 100;
    static constexpr int MaxInviteRewards = 20;
    // The campaign level a new player reaches (two battles won) before the server pays an invite reward.
    static constexpr int InviteRewardLevel = 3;

    // The whole rich-text help, built once.
    static const std::string& Text();

  private:
    static std::string Build();
};

}  // namespace menus
