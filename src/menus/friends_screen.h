#pragma once
#include <functional>
#include <string>

#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "online/friends.h"
#include "online/nakama_client.h"
#include "presentation/palette.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"
#include "records/social_records.h"

namespace menus {

// What the Friends screen asks of the rest of the interface.
struct FriendsLinks {
    std::function<void(const std::string& message, presentation::Color color)> Toast;
    // The name gate of the title (true: the player may go on).
    std::function<bool()> CommitName;
    // Collects what the server holds for the player (a welcome bonus that was just paid).
    std::function<void()> ClaimInbox;
};

// The player's invite code to share or copy, the invite rewards, adding a friend by code and the list
// of friends with who is online and a two-tap Remove. Codes and rewards are the server's; the screen
// checks a typed code before it asks.
class FriendsScreen {
  public:
    static constexpr int CodeLength = 6;

    FriendsScreen(presentation::ScreenFramework& screens, online::Friends& friends, const online::NakamaClient& client, FriendsLinks links);

    // The title's Friends button: online and named players only.
    void OpenFriends();
    // The server stopped answering or answers again: an open screen greys what needs it, or reloads.
    void OnOnlineChanged();
    // Reloads the code, the rewards and the list from the server.
    void RefreshFriends();
    // Hands the invite text to the share sheet (on a desktop: the clipboard).
    void InviteFriends();
    // Puts the player's code on the clipboard.
    void CopyCode();
    // Adds the friend whose code is typed in the box.
    void AddFriend();

    // The invite text, with the game's store page.
    static std::string InviteText(const std::string& code);

    presentation::Screen GetScreen() const { return friendsScreen; }
    engine::ui::Text* CodeText() const { return friendsCode; }
    engine::ui::Text* RewardText() const { return friendsReward; }
    engine::ui::InputField* CodeField() const { return friendsCodeField; }
    engine::ui::Text* NoteText() const { return friendsNote; }
    const presentation::UIKit::ButtonRef& AddButton() const { return addButton; }
    const presentation::UIKit::ButtonRef& CopyButton() const { return copyButton; }
    // The friends' rows (ListRow), in list order.
    engine::ui::Node* List() const { return friendsList; }
    const std::string& MyInviteCode() const { return myInviteCode; }

  private:
    void Build();
    void ShowInfo(const records::FriendInfo& info);
    void FriendRow(const records::Friend& f);
    void ClearRows();
    // The server cannot be asked: the code reads "Not available", `why` stands in the note, and the
    // buttons and the code box are greyed.
    void ShowUnavailable(const std::string& why);
    void SetButtonsLive(bool live);
    void SetNote(const std::string& text, presentation::Color color);
    void Toast(const std::string& message, presentation::Color color) const;

    presentation::ScreenFramework& screens;
    online::Friends& friends;
    const online::NakamaClient& client;
    FriendsLinks links;

    presentation::Screen friendsScreen = nullptr;
    engine::ui::Text *friendsCode = nullptr, *friendsReward = nullptr, *friendsNote = nullptr;
    engine::ui::InputField* friendsCodeField = nullptr;
    presentation::UIKit::ButtonRef inviteButton, copyButton, addButton;
    engine::ui::Node* friendsList = nullptr;
    std::string myInviteCode;
    // Only the newest reload fills the list, so two reloads under way never show it twice.
    int refreshes = 0;
    bool adding = false;
};

}  // namespace menus
