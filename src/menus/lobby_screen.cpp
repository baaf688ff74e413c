/*
 * Runs the multiplayer screen: a menu for finding, creating or joining a room, and a lobby listing
 * the seats of the room the player is in. Buttons pass requests to the match service, and
 * RefreshMultiplayer then reads the service's state back and decides which of the two views shows,
 * who is listed and whether the battle can start. The screen keeps no copy of the room, so it has
 * to be refreshed when that state changes. One status line is shared by both views for progress,
 * hints and errors. Toasts, the name check and the battle start go through optional callbacks.
 */
#include "menus/lobby_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/game_controller.h"
#include "engine/rounding.h"
#include "engine/text.h"
#include "engine/ui/clipboard.h"
#include "menus/online_only.h"

namespace menus {

using engine::Vec2;
using engine::ui::TextAnchor;
using presentation::Palette;
using presentation::UIKit;

namespace {

// Anchors for UIKit::Place, as fractions of the parent: the middle of its top edge here, of its
// bottom edge below. Offsets from the top are therefore negative to go down, and offsets from the
// bottom positive to go up.
constexpr Vec2 Top{0.5f, 1};
constexpr Vec2 Bottom{0.5f, 0};
// A string and not a Color because it is pasted into rich-text colour tags, for free seats and for
// the note on players who are away.
constexpr const char* FadedGrey = "#9A8F84";

void Show(const UIKit::ButtonRef& button, bool shown) {
    button.Background->GetNode()->SetActive(shown);
}

}  // namespace

// The framework, match service and client are kept by reference and must outlive this screen. The
// button callbacks built here capture this, so the object must stay at one address while its
// widgets exist.
LobbyScreen::LobbyScreen(presentation::ScreenFramework& screens, online::MatchService& match,
                         const online::NakamaClient& client, LobbyLinks links)
    : screens(screens), match(match), client(client), links(std::move(links)) {
    Build();
}

// Creates every widget once; later code only changes text, colour and visibility. Both views are
// left as built, and RefreshMultiplayer hides the one that does not apply.
void LobbyScreen::Build() {
    mpScreen = screens.MakeScreen("Multiplayer", {0.2f, 0.45f, 0.65f, 0.45f});
    engine::ui::Node* panel = screens.Modal(mpScreen, "Multiplayer", Palette::Sky, 1500, true).Panel;
    mpInfo = UIKit::Text(
        "Info", panel,
        "Battle up to 3 other commanders on one island. Empty seats are played by bots, and a "
        "bot takes over if someone leaves.\nHeroes, relics and Shop upgrades are switched off "
        "so everyone is equal. Win: +" +
            std::to_string(battle::GameController::MatchWinPoints) + " points. Play to the end: +" +
            std::to_string(battle::GameController::MatchPlayPoints) + ".",
        28, Palette::InkSoft, TextAnchor::UpperCenter, false, false);
    UIKit::Place(mpInfo->GetNode(), Top, {0, -240}, {860, 200});
    BuildMenu(panel);
    BuildLobby(panel);
    mpStatus = UIKit::Text("Status", panel, "", 30, Palette::Coral, TextAnchor::MiddleCenter, false, false);
    UIKit::BottomStrip(mpStatus->GetNode(), 100, 25);
}

// The menu takes exactly the same margins as the lobby view, so the two would overlap if both were
// active.
void LobbyScreen::BuildMenu(engine::ui::Node* panel) {
    mpMenu = UIKit::Stretch(UIKit::Rect("Menu", panel), 0, 130, 0, 360);
    quickBtn = UIKit::Button(
        "Quick Match\n<size=26>play with anyone online</size>", mpMenu, Palette::Leaf,
        [this] {
            Enter([this](online::MatchService::FailFn onFail) { match.QuickMatch(std::move(onFail)); });
        },
        44);
    UIKit::Place(quickBtn.Background->GetNode(), Top, {0, -90}, {800, 160});
    createBtn = UIKit::Button(
        "Create Room\n<size=26>get a code for your friends</size>", mpMenu, Palette::Grape,
        [this] {
            Enter([this](online::MatchService::FailFn onFail) { match.CreateRoom(std::move(onFail)); });
        },
        44);
    UIKit::Place(createBtn.Background->GetNode(), Top, {0, -280}, {800, 160});
    auto* label = UIKit::Text("CodeLabel", mpMenu, "Got a code from a friend?", 30, Palette::InkSoft,
                              TextAnchor::LowerLeft, true, false);
    UIKit::Place(label->GetNode(), Top, {0, -420}, {800, 50});
    mpCode = UIKit::Input("Code", mpMenu, "", "6-digit room code", 40);
    mpCode->ContentType = engine::ui::ContentType::IntegerNumber;
    // The limit stops longer input, but a shorter code can still be typed, which is why JoinByCode
    // checks the length again.
    mpCode->CharacterLimit = 6;
    UIKit::Place(mpCode->GetNode(), Top, {-150, -510}, {500, 110});
    joinBtn = UIKit::Button(
        "Join", mpMenu, Palette::GoldDeep, [this] { JoinByCode(); }, 44);
    UIKit::Place(joinBtn.Background->GetNode(), Top, {260, -510}, {280, 110});
}

void LobbyScreen::BuildLobby(engine::ui::Node* panel) {
    mpLobby = UIKit::Stretch(UIKit::Rect("Lobby", panel), 0, 130, 0, 360);
    mpRoomTitle = UIKit::Text("Room", mpLobby, "", 40, Palette::Ink, TextAnchor::UpperCenter, false, false);
    UIKit::Place(mpRoomTitle->GetNode(), Top, {0, -60}, {860, 130});
    mpShareBtn = UIKit::Button(
        "Share room code", mpLobby, Palette::Sky, [this] { ShareRoomCode(); }, 38);
    UIKit::Place(mpShareBtn.Background->GetNode(), Top, {0, -190}, {560, 100});
    mpPlayers = UIKit::Text("Players", mpLobby, "", 36, Palette::Ink, TextAnchor::UpperLeft, false, false);
    UIKit::Place(mpPlayers->GetNode(), Top, {0, -400}, {760, 300});
    mpStartBtn = UIKit::Button(
        "Start battle", mpLobby, Palette::Leaf,
        [this] {
            if (links.StartBattle) links.StartBattle();
        },
        46);
    UIKit::Place(mpStartBtn.Background->GetNode(), Bottom, {-200, 90}, {380, 140});
    leaveBtn = UIKit::Button(
        "Leave", mpLobby, Palette::Coral,
        [this] {
            // Leaving comes first, so the message written next replaces any status set during that
            // call.
            match.Leave();
            SetStatus("You left the room", false);
        },
        44);
    UIKit::Place(leaveBtn.Background->GetNode(), Bottom, {200, 90}, {380, 140});
}

// Opens the screen only when online and, if a name check is linked, once it has passed. An open
// that is turned down leaves the screen as it was.
void LobbyScreen::OpenMultiplayer() {
    if (!client.Online()) {
        if (links.Toast) links.Toast(OnlineOnlyMessage("Multiplayer is online only.", client), Palette::Coral);
        return;
    }
    if (links.CommitName && !links.CommitName()) return;  // the choose-name screen is up
    // Cleared before the refresh because outside a room RefreshMultiplayer leaves the status
    // alone, and an old error would greet the player again.
    SetStatus("", false);
    screens.Show(mpScreen);
    RefreshMultiplayer();
}

void LobbyScreen::SetStatus(const std::string& text, bool problem) {
    mpStatus->Value = text;
    // The error colour only for what went wrong; the lobby's waiting and finding lines are plain.
    mpStatus->Color = problem ? Palette::Coral : Palette::InkSoft;
}

// Shared path for quick match, create and join. The progress text is set before the request
// starts, so a failure reported at once is not overwritten by it. The failure callback captures
// this and may be called later, so the screen must still exist then.
void LobbyScreen::Enter(const std::function<void(online::MatchService::FailFn)>& join) {
    SetStatus(online::MatchService::FindingRoom, false);
    join([this](const std::string& error) { SetStatus(error, true); });
}

void LobbyScreen::JoinByCode() {
    const std::string code = engine::Trim(mpCode->GetText());
    // The length is measured after trimming, so "1234 " counts as 4 and is refused here without
    // asking the match service.
    if (code.size() != 6) {
        SetStatus("Room codes have 6 digits", true);
        return;
    }
    Enter([this, code](online::MatchService::FailFn onFail) { match.JoinRoom(code, std::move(onFail)); });
}

// Safe to call at any time, in a room or not, and repeatedly: it derives everything from the match
// service.
void LobbyScreen::RefreshMultiplayer() {
    // Being in a room is not enough, as the lobby data can still be on its way. Until it arrives
    // the menu stays up with a joining message, and the lobby is not dereferenced.
    const bool inLobby = match.InRoom() && match.Lobby().has_value();
    mpMenu->SetActive(!inLobby);
    mpLobby->SetActive(inLobby);
    if (!inLobby) {
        if (match.InRoom()) SetStatus("Joining the room...", false);
        return;
    }
    const records::LobbyMsg& lobby = *match.Lobby();
    mpRoomTitle->Value = match.IsQuick()
                             ? "<b>Quick Match</b>\n<size=30>Waiting for players to join</size>"
                             : "<b>Room code: " + lobby.code +
                                   "</b>\n<size=30>Share it with your friends so they can join</size>";
    Show(mpShareBtn, !match.IsQuick());
    int count = 0;
    bool anyAway = false;
    // Must run before the next two calls: it fills count and anyAway, which the start button and
    // the status line depend on.
    mpPlayers->Value = SeatLines(count, anyAway);
    // Two real players are needed even though bots fill empty seats: a host alone has a count of 1
    // and cannot start.
    RefreshStart(match.IsHost() && count >= 2 && !anyAway && !match.Reconnecting());
    // The error colour goes with the first two cases of LobbyStatus, reconnecting and a refused
    // start. Keep this condition in step with them.
    SetStatus(LobbyStatus(count, anyAway), match.Reconnecting() || !match.StartRefusal().empty());
}

std::string LobbyScreen::SeatTag(int seat) {
    presentation::Color c = Palette::Darken(Palette::OwnerColor(SeatSides[seat]), 0.85f);
    auto byte = [](float channel) { return std::clamp(engine::RoundToInt(channel * 255.0), 0, 255); };
    // Room for the hash, six digits and the terminating zero. The clamp keeps each channel to two
    // digits, so the tag always fits.
    char tag[8];
    std::snprintf(tag, sizeof tag, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return tag;
}

// Writes one line per playable seat and reports the number of taken seats and whether anyone is
// away. The lobby must be present. With two players, seats 0 and 1 show names and the rest show as
// bots.
std::string LobbyScreen::SeatLines(int& count, bool& anyAway) const {
    const std::vector<records::SeatInfo>& seats = match.Lobby()->seats;
    count = static_cast<int>(seats.size());
    anyAway = false;
    std::string lines;
    for (int i = 0; i < static_cast<int>(SeatSides.size()); ++i) {
        std::string colour = "<color=" + SeatTag(i) + ">" + SeatColors[i] + "</color>   ";
        if (i >= count) {
            lines += colour + "<color=" + FadedGrey + ">bot (free seat)</color>\n";
            continue;
        }
        const records::SeatInfo& seat = seats[i];
        std::string name = seat.name;
        if (seat.user_id == match.MyUserId()) name = "<b>" + name + " (you)</b>";
        if (seat.away) {
            // Appended piece by piece: GCC 12 warns of a false -Warray-bounds on a temporary string
            // joined with literals here when the precompiled header is read.
            name.append("   <color=").append(FadedGrey).append(">(away, coming back)</color>");
            anyAway = true;
        }
        // The host mark goes by position, to the first seat in the list, whichever player is
        // looking.
        lines += colour + name + (i == 0 ? "   <i>host</i>" : "") + "\n";
    }
    return lines;
}

// Only the host sees the button. When starting is not possible it stays visible but pale and
// unresponsive, so the host can still follow the countdown.
void LobbyScreen::RefreshStart(bool canStart) {
    Show(mpStartBtn, match.IsHost());
    mpStartBtn.Background->Color = canStart ? Palette::Leaf : Palette::Lighten(Palette::Leaf, 0.5f);
    mpStartBtn.Button->Interactable = canStart;
    // A negative value means no automatic start is pending, and the plain label is used. With 12.3
    // seconds left the label says 13.
    const double left = match.AutoStartIn();
    // Whole seconds rounded up; a hair over a whole number is float noise of (now + 20) - now, not 21 s.
    const int seconds = static_cast<int>(std::ceil(left - 1e-9));
    mpStartBtn.Label->Value =
        left >= 0 ? "Start now\n<size=24>auto in " + std::to_string(seconds) + "s</size>" : "Start battle";
}

// The first matching case wins, so the most pressing news hides the rest: a lost connection comes
// before a refused start, then an absent player, then too few players.
std::string LobbyScreen::LobbyStatus(int count, bool anyAway) const {
    if (match.Reconnecting()) return online::MatchService::ReconnectingStatus;
    if (!match.StartRefusal().empty()) return match.StartRefusal();
    if (anyAway) return "Waiting for a player to come back...";
    if (count < 2) return "Waiting for at least one more player...";
    if (match.IsHost() && match.IsQuick()) return "The battle starts by itself, or tap Start now";
    if (match.IsHost()) return "Tap Start battle when everyone is in";
    return "Waiting for the host to start the battle...";
}

void LobbyScreen::ShareRoomCode() {
    if (!match.Lobby() || match.Lobby()->code.empty()) return;
    const std::string text = "Join my Brakmoor battle! Open Brakmoor, tap Multiplayer, enter room code " +
                             match.Lobby()->code + " and tap Join. Don't have the game yet? " +
                             BRAKMOOR_WEB_URL;
    // A false result is treated as text copied to the clipboard instead of shared, so the player
    // is told to paste it. Sharing is attempted even when no toast callback is linked.
    if (!engine::ui::ShareText(text, "Send the room code") && links.Toast)
        links.Toast("Room code copied. Paste it into a message to your friends", Palette::Leaf);
}

// With the screen closed, the status line would go unseen, so the reason becomes a toast. With it
// open, the refresh brings the menu back and leaves the reason in place, provided the match
// service no longer reports a room.
void LobbyScreen::OnRoomClosed(const std::string& reason) {
    if (!IsOpen()) {
        if (links.Toast) links.Toast(reason, Palette::Coral);
        return;
    }
    SetStatus(reason, true);
    RefreshMultiplayer();
}

}  // namespace menus
