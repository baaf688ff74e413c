#pragma once
#include <array>
#include <functional>
#include <string>

#include "battle/owner.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "online/match_service.h"
#include "online/nakama_client.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"

namespace menus {

// Where the lobby screen reaches outside itself; the interface wires them.
struct LobbyLinks {
    // The title's name gate (true: go on; false: the choose-name screen is up).
    std::function<bool()> CommitName;
    // The host's start: the battle controller builds the island and sends the start.
    std::function<void()> StartBattle;
    std::function<void(const std::string& message, presentation::Color color)> Toast;
};

// The multiplayer screen: one panel with two faces. The menu enters a room (Quick Match, Create Room,
// or a friend's 6-digit code); the lobby shows the room's code or the Quick Match banner, the four
// seats, the share button, the host's start button with the automatic-start countdown, and Leave. The
// room lives in the match service; this screen redraws itself from it every frame and turns taps into
// calls on it.
class LobbyScreen {
  public:
    // Side and colour name of each seat, seat 0 first.
    static constexpr std::array<battle::Owner, 4> SeatSides{battle::Owner::Player, battle::Owner::Red,
                                                            battle::Owner::Orange, battle::Owner::Purple};
    static constexpr std::array<const char*, 4> SeatColors{"Blue", "Red", "Orange", "Purple"};

    LobbyScreen(presentation::ScreenFramework& screens, online::MatchService& match,
                const online::NakamaClient& client, LobbyLinks links);

    // The title's MULTIPLAYER button: online only, and a commander name first.
    void OpenMultiplayer();
    // Redraws both faces from the match service.
    void RefreshMultiplayer();
    // Copies or shares the room code with the invitation text.
    void ShareRoomCode();
    // The room went while no multiplayer battle runs: the reason in the status line, or as a toast.
    void OnRoomClosed(const std::string& reason);

    presentation::Screen GetScreen() const { return mpScreen; }
    bool IsOpen() const { return presentation::ScreenFramework::IsShown(mpScreen); }
    engine::ui::Text* Info() const { return mpInfo; }
    engine::ui::Text* StatusText() const { return mpStatus; }
    engine::ui::Node* MenuFace() const { return mpMenu; }
    engine::ui::Node* LobbyFace() const { return mpLobby; }
    engine::ui::InputField* CodeField() const { return mpCode; }
    engine::ui::Text* RoomTitle() const { return mpRoomTitle; }
    engine::ui::Text* PlayersText() const { return mpPlayers; }
    const presentation::UIKit::ButtonRef& QuickButton() const { return quickBtn; }
    const presentation::UIKit::ButtonRef& CreateButton() const { return createBtn; }
    const presentation::UIKit::ButtonRef& JoinButton() const { return joinBtn; }
    const presentation::UIKit::ButtonRef& ShareButton() const { return mpShareBtn; }
    const presentation::UIKit::ButtonRef& StartButton() const { return mpStartBtn; }
    const presentation::UIKit::ButtonRef& LeaveButton() const { return leaveBtn; }

    // The "<color=#RRGGBB>" digits of a seat's colour on the lobby's light panel.
    static std::string SeatTag(int seat);

  private:
    void Build();
    void BuildMenu(engine::ui::Node* panel);
    void BuildLobby(engine::ui::Node* panel);
    // Enters a room with one of the match service's room operations.
    void Enter(const std::function<void(online::MatchService::FailFn)>& join);
    void JoinByCode();
    // The four seat lines; `count` and `anyAway` tell about the seated players.
    std::string SeatLines(int& count, bool& anyAway) const;
    void RefreshStart(bool canStart);
    std::string LobbyStatus(int count, bool anyAway) const;
    // The status line: `problem` shows it in the error colour.
    void SetStatus(const std::string& text, bool problem);

    presentation::ScreenFramework& screens;
    online::MatchService& match;
    const online::NakamaClient& client;
    LobbyLinks links;

    presentation::Screen mpScreen = nullptr;
    engine::ui::Text* mpInfo = nullptr;
    engine::ui::Text* mpStatus = nullptr;
    engine::ui::Node* mpMenu = nullptr;
    engine::ui::Node* mpLobby = nullptr;
    engine::ui::InputField* mpCode = nullptr;
    engine::ui::Text* mpRoomTitle = nullptr;
    engine::ui::Text* mpPlayers = nullptr;
    presentation::UIKit::ButtonRef mpShareBtn;
    presentation::UIKit::ButtonRef mpStartBtn;
    presentation::UIKit::ButtonRef quickBtn, createBtn, joinBtn, leaveBtn;
};

}  // namespace menus
