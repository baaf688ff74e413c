/*
 * Shows the player's invite code and friends, and sends the requests to add and remove them. The
 * rows are not edited locally: a successful change ends in RefreshFriends, which asks the server
 * again and lets ShowInfo refill the screen. Replies come through callbacks that hold this object,
 * so it must be alive when they arrive. The counter refreshes lets outdated replies be dropped,
 * and adding holds back a second add. An empty myInviteCode means that no code is loaded, and
 * sharing and copying then do nothing.
 */
#include "menus/friends_screen.h"

#include <memory>

#include "engine/text.h"
#include "engine/ui/clipboard.h"
#include "menus/how_to_play.h"
#include "menus/list_row.h"
#include "menus/online_only.h"
#include "presentation/art.h"
#include "presentation/sfx.h"
#include "presentation/ui_kit.h"

#ifndef BRAKMOOR_APP_ID
// A fallback only: a build that defines the macro puts its own id into the store link of the
// invite.
#define BRAKMOOR_APP_ID "com.brakmoor.game"
#endif

namespace menus {

using engine::Vec2;
using engine::ui::Node;
using engine::ui::TextAnchor;
using presentation::Art;
using presentation::Color;
using presentation::Palette;
using presentation::ScreenFramework;
using presentation::UIKit;

namespace {

constexpr Vec2 Top{0.5f, 1};
constexpr float DotSize = 30;

// Plain ASCII ranges, so accented letters and the digits of other scripts are refused.
bool IsCodeCharacter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char32_t Upper(char32_t c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// A Remove button that asks "Sure?" first and then sends once.
struct RemoveTaps {
    // Set by the first tap and not cleared again; a reload starts afresh by building new rows.
    bool armed = false;
    // Filled in from ListRow's result, when the listener already exists. That is why the two share
    // one RemoveTaps and the listener does not hold a copy.
    UIKit::ButtonRef button;
};

}  // namespace

// The framework, the friends service and the client are held by reference and must outlive the
// screen; the links are taken over.
FriendsScreen::FriendsScreen(presentation::ScreenFramework& screens, online::Friends& friends, const online::NakamaClient& client,
                             FriendsLinks links)
    : screens(screens), friends(friends), client(client), links(std::move(links)) {
    Build();
}

void FriendsScreen::Build() {
    friendsScreen = screens.MakeScreen("Friends", {0.2f, 0.45f, 0.65f, 0.45f});
    Node* panel = screens.Modal(friendsScreen, "Friends", Palette::Coral, 1680, true).Panel;

    auto* label = UIKit::Text("CodeLabel", panel, "Your invite code", 30, Palette::InkSoft,
                              TextAnchor::MiddleCenter, false, false);
    UIKit::Place(label->GetNode(), Top, {0, -180}, {860, 50});
    friendsCode = UIKit::Text("Code", panel, "", 84, Palette::Ink, TextAnchor::MiddleCenter, true, false);
    UIKit::Place(friendsCode->GetNode(), Top, {0, -260}, {860, 100});

    inviteButton = UIKit::Button(
        "Invite friends", panel, Palette::Leaf, [this] { InviteFriends(); }, 40);
    UIKit::Place(inviteButton.Background->GetNode(), Top, {-170, -390}, {480, 120});
    copyButton = UIKit::Button(
        "Copy code", panel, Palette::Sky, [this] { CopyCode(); }, 36);
    UIKit::Place(copyButton.Background->GetNode(), Top, {260, -390}, {340, 120});

    friendsReward =
        UIKit::Text("Reward", panel, "", 28, Palette::Hex("#9A7034"), TextAnchor::MiddleCenter, false, false);
    UIKit::Place(friendsReward->GetNode(), Top, {0, -495}, {860, 90});

    auto* addLabel = UIKit::Text("AddLabel", panel, "Got a friend's invite code?", 30, Palette::InkSoft,
                                 TextAnchor::LowerLeft, true, false);
    UIKit::Place(addLabel->GetNode(), Top, {0, -570}, {860, 50});

    friendsCodeField = UIKit::Input("FriendCode", panel, "", "Friend's code", 40);
    friendsCodeField->ContentType = engine::ui::ContentType::Alphanumeric;
    friendsCodeField->CharacterLimit = CodeLength;
    // Codes are upper case: every typed letter shows as the server will read it.
    friendsCodeField->OnValidateInput = [](const std::string&, int, char32_t c) -> char32_t {
        // Anything but a letter or digit gives 0 in place of a character; 'k' gives 'K'.
        return IsCodeCharacter(c) ? Upper(c) : 0;
    };
    UIKit::Place(friendsCodeField->GetNode(), Top, {-150, -660}, {560, 110});
    addButton = UIKit::Button(
        "Add friend", panel, Palette::GoldDeep, [this] { AddFriend(); }, 36);
    UIKit::Place(addButton.Background->GetNode(), Top, {290, -660}, {280, 110});

    friendsNote =
        UIKit::Text("Note", panel, "", 28, Palette::InkSoft, TextAnchor::MiddleCenter, false, false);
    UIKit::Place(friendsNote->GetNode(), Top, {0, -765}, {860, 70});

    friendsList = presentation::ScreenFramework::ScrollList(panel, 30, 30, 30, 810);
}

void FriendsScreen::Toast(const std::string& message, Color color) const {
    // The link may be left empty; the message is then dropped.
    if (links.Toast) links.Toast(message, color);
}

void FriendsScreen::SetNote(const std::string& text, Color color) {
    friendsNote->Value = text;
    friendsNote->Color = color;
}

// ---- opening and loading ----

void FriendsScreen::OpenFriends() {
    // The connection comes before the name gate, so the gate is not run when the screen could not
    // open anyway.
    if (!client.Online()) {
        Toast(OnlineOnlyMessage("Friends are online only.", client), Palette::Coral);
        return;
    }
    // Without the link the gate counts as passed; when it answers false, the screen stays closed.
    if (links.CommitName && !links.CommitName()) return;
    screens.Show(friendsScreen);
    RefreshFriends();
}

void FriendsScreen::ClearRows() {
    // Counting up reaches each row only as long as Destroy does not take the child out of the list
    // at once; with immediate removal every second row would be skipped.
    for (int i = 0; i < friendsList->ChildCount(); ++i) friendsList->Child(i)->Destroy();
}

void FriendsScreen::OnOnlineChanged() {
    // A closed screen needs no update, since OpenFriends checks the connection and reloads.
    if (!ScreenFramework::IsShown(friendsScreen)) return;
    if (client.Online())
        RefreshFriends();
    else
        ShowUnavailable(client.Status());
}

void FriendsScreen::RefreshFriends() {
    ClearRows();
    // The placeholder is for a first load, or one after ShowUnavailable emptied the code.
    // Otherwise the known code stays readable while the list reloads.
    if (myInviteCode.empty()) {
        friendsCode->Value = "Loading...";
        friendsCode->Color = Palette::InkSoft;
        SetNote("", Palette::InkSoft);
    }
    // Each reload takes the next number, and its callbacks compare it with the current one. With
    // reloads 4 and 5 under way, the reply to 4 finds refreshes at 5 and is ignored, whether it
    // brings data or an error.
    const int request = ++refreshes;
    friends.GetFriends(
        [this, request](records::FriendInfo info) {
            if (request == refreshes) ShowInfo(info);
        },
        [this, request](const std::string& error) {
            if (request == refreshes) ShowUnavailable(error);
        });
}

// Raising refreshes here also cancels a reload still under way: its late reply can no longer fill
// the screen over this notice.
void FriendsScreen::ShowUnavailable(const std::string& why) {
    // Nothing here works without the server: the code and every button say so until it answers again.
    ++refreshes;
    // Without a code InviteFriends and CopyCode return early, and the next RefreshFriends shows
    // "Loading..." again.
    myInviteCode.clear();
    friendsCode->Value = "Not available";
    friendsCode->Color = Palette::InkSoft;
    friendsReward->Value = "";
    SetNote(why, Palette::Coral);
    ClearRows();
    SetButtonsLive(false);
}

// ShowInfo turns the controls on and ShowUnavailable turns them off; a reload in between leaves
// them as they are. The colours repeat those given in Build, so a colour changed there has to be
// changed here too.
void FriendsScreen::SetButtonsLive(bool live) {
    const std::pair<const UIKit::ButtonRef*, Color> buttons[] = {
        {&inviteButton, Palette::Leaf}, {&copyButton, Palette::Sky}, {&addButton, Palette::GoldDeep}};
    for (const auto& [button, color] : buttons) {
        button->Button->Interactable = live;
        if (live)
            UIKit::FullLook(*button, color);
        else
            UIKit::PaleLook(*button, color, 0.5f);
    }
    friendsCodeField->Interactable = live;
}

void FriendsScreen::ShowInfo(const records::FriendInfo& info) {
    myInviteCode = info.code;
    friendsCode->Value = info.code;
    friendsCode->Color = Palette::Ink;
    SetButtonsLive(true);
    // Below the limit the text explains the offer and counts the rewards; once rewards reaches
    // max_rewards, it thanks the player instead.
    friendsReward->Value = info.rewards < info.max_rewards
                               ? "When a new player joins with your code and reaches campaign level " +
                                     std::to_string(HowToPlay::InviteRewardLevel) + ", you get " +
                                     std::to_string(info.invite_reward) + " points and they get " +
                                     std::to_string(info.welcome_reward) +
                                     ".  Rewards earned: " + std::to_string(info.rewards) + " of " +
                                     std::to_string(info.max_rewards)
                               : "You have earned all " + std::to_string(info.max_rewards) +
                                     " invite rewards. Thank you for spreading the word!";
    const size_t n = info.friends.size();
    SetNote(n > 0 ? std::to_string(n) + (n == 1 ? " friend" : " friends") +
                        ". See how you rank: Ranks, then Friends."
                  : "No friends yet. Invite some, or add a friend's code above.",
            Palette::InkSoft);
    ClearRows();
    for (const records::Friend& f : info.friends) FriendRow(f);
}

// The first tap arms the row and turns Remove into "Sure?"; the second sends the request. Success
// and failure both reload the list, so after an error the friend is back with a fresh, unarmed
// button.
void FriendsScreen::FriendRow(const records::Friend& f) {
    auto taps = std::make_shared<RemoveTaps>();
    taps->button = ListRow(friendsList, f.name, f.online ? "Online now" : "Offline",
                           f.online ? Palette::Leaf : Palette::Sky, Art::Shield(), "Remove",
                           Palette::Lighten(Palette::Coral, 0.35f), [this, f, row = taps] {
                               // The button's listener holds the state, so it lasts as long as the row.
                               if (!row->armed) {
                                   row->armed = true;
                                   row->button.Label->Value = "Sure?";
                                   row->button.Background->Color = Palette::Coral;
                                   return;
                               }
                               // Switched off before the request goes out, so a third tap cannot
                               // send another one.
                               row->button.Button->Interactable = false;
                               // The reply gets its own copy of the name, because the row and its
                               // listener may be gone by the time it arrives.
                               friends.RemoveFriend(
                                   f.id,
                                   [this, name = f.name] {
                                       Toast(name + " is no longer your friend", Palette::GoldDeep);
                                       RefreshFriends();
                                   },
                                   [this](const std::string& error) {
                                       Toast(error, Palette::Coral);
                                       RefreshFriends();
                                   });
                           });
    // ListRow hands back the button only, so the row is reached as the parent of the button's
    // background.
    Node* row = taps->button.Background->GetNode()->Parent();
    if (Node* title = row->FindChild(ListRowTitle))
        if (auto* text = title->GetComponent<engine::ui::Text>())
            text->SupportRichText = false;  // names as typed
    // The online dot on the shield.
    auto* dot = UIKit::Image("Dot", row, Art::Circle(),
                             f.online ? Palette::Leaf : Palette::Lighten(Palette::InkSoft, 0.4f), false);
    UIKit::Place(dot->GetNode(), {0, 0.5f}, {105, -32}, {DotSize, DotSize});
}

// ---- sharing ----

std::string FriendsScreen::InviteText(const std::string& code) {
    return "Join me in Brakmoor! Open Friends, add my invite code " + code +
           " and reach campaign level " + std::to_string(HowToPlay::InviteRewardLevel) +
           ": we both get bonus points. https://play.google.com/store/apps/details?id=" +
           BRAKMOOR_APP_ID;
}

void FriendsScreen::InviteFriends() {
    if (myInviteCode.empty()) return;
    // A false result means that the text was not handed to a share sheet, and the toast tells the
    // player where to find it.
    if (!engine::ui::ShareText(InviteText(myInviteCode), "Invite friends"))
        Toast("Invite copied. Paste it into a message to your friends", Palette::Leaf);
}

void FriendsScreen::CopyCode() {
    if (myInviteCode.empty()) return;
    engine::ui::CopyText(myInviteCode);
    Toast("Invite code copied", Palette::Leaf);
}

// ---- adding ----

void FriendsScreen::AddFriend() {
    if (adding) return;
    // The field already filters typed letters; trimming and upper-casing again also covers text
    // that got there another way, so the comparison below holds.
    const std::string code = engine::ToUpperInvariant(engine::Trim(friendsCodeField->GetText()));
    if (code.size() != CodeLength) {
        SetNote("Invite codes have 6 letters and numbers", Palette::Coral);
        return;
    }
    // An empty myInviteCode cannot match here, as code is known to have six characters.
    if (code == myInviteCode) {
        SetNote("That is your own code. Send it to your friends instead", Palette::Coral);
        return;
    }
    SetNote("Adding...", Palette::InkSoft);
    // Set before the call, so that a reply delivered at once would not have its reset overwritten.
    // Both replies clear it, or no further add would be possible.
    adding = true;
    friends.AddFriend(
        code,
        [this](records::FriendAdded r) {
            adding = false;
            friendsCodeField->SetText("");
            presentation::Sfx::Play(presentation::Sfx::Kind::Coin, 0.5f);
            Toast(r.name + (r.bonus == "pending"
                                ? " is now your friend! Reach campaign level " +
                                      std::to_string(HowToPlay::InviteRewardLevel) + " to get your welcome bonus"
                            : r.bonus == "paid" ? " is now your friend! Your welcome bonus is on its way"
                                                : " is now your friend!"),
                  Palette::Leaf);
            // Only a "paid" bonus is collected now; a "pending" one still waits for the campaign
            // level.
            if (r.bonus == "paid" && links.ClaimInbox) links.ClaimInbox();
            RefreshFriends();
        },
        [this](const std::string& error) {
            adding = false;
            // The typed code stays in the box after an error, so the player can correct it; only
            // success empties it.
            SetNote(error, Palette::Coral);
        });
}

}  // namespace menus
