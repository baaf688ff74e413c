// The multiplayer screen through its real buttons, against the real server: the way in (online and
// named only), the menu face, a room of the player's own with its code, seats and the host's start
// button, a Quick Match with its countdown, a guest's view, leaving and a room that closes. A second
// player (its own server client and match service, no screen) fills seats.
#include <gtest/gtest.h>

#include "engine/frame_time.h"
#include "menus/lobby_screen.h"
#include "menus_online_fixture.h"
#include "online/match_service.h"

namespace menus_test {
namespace {

using online::MatchService;
using presentation::Palette;
using presentation::ScreenFramework;

// Another game in the same process: a server client and a match service.
struct Guest {
    engine::KeyValueStore store;
    progression::SaveData save{store};
    online::OnlineServices net;
    std::unique_ptr<MatchService> match = std::make_unique<MatchService>();
    Guest(const std::filesystem::path& file, const online::ServerConfig& config)
        : store(file), net(save, store, config) {
        match->Net = &net.Client;
    }
};

const char* const Info =
    "Battle up to 3 other commanders on one island. Empty seats are played by bots, and a bot takes over if "
    "someone leaves.\nHeroes, relics and Shop upgrades are switched off so everyone is equal. Win: +200 "
    "points. "
    "Play to the end: +40.";
const char* const FreeRed = "<color=#B85F5A>Red</color>   <color=#9A8F84>bot (free seat)</color>\n";
const char* const FreeOrange = "<color=#BE8852>Orange</color>   <color=#9A8F84>bot (free seat)</color>\n";
const char* const FreePurple = "<color=#8A73AB>Purple</color>   <color=#9A8F84>bot (free seat)</color>\n";

class LobbyTest : public MenusOnlineTest {
  protected:
    menus::LobbyScreen& Lobby() { return Ui().Lobby(); }
    bool Shown() { return Lobby().IsOpen(); }
    bool InLobbyFace() { return Lobby().LobbyFace()->ActiveSelf() && !Lobby().MenuFace()->ActiveSelf(); }
    std::string Status() { return Lobby().StatusText()->Value; }
    // The status line is in the error colour only for what went wrong.
    bool StatusIsAProblem() { return Lobby().StatusText()->Color == Palette::Coral; }
    bool Visible(const presentation::UIKit::ButtonRef& button) {
        return button.Background->GetNode()->ActiveSelf();
    }

    std::unique_ptr<Guest> NewGuest(const std::string& address, const std::string& name) {
        auto guest = std::make_unique<Guest>(folder / (address + ".json"), ClientConfig());
        SignUp(guest->net, address, name);
        return guest;
    }
    void Open() {
        Tap(Find("Btn_MULTIPLAYER\n<size=26>online & friends</size>"));
        ASSERT_TRUE(Shown());
    }
    void CloseScreen() {
        Tap(Lobby().GetScreen()->GetNode()->FindChild("Panel")->FindChild("Header")->FindChild("Btn_X"));
        ASSERT_FALSE(Shown());
    }
    std::string MyLine(const std::string& name) {
        return "<color=#4D76B8>Blue</color>   <b>" + name + " (you)</b>   <i>host</i>\n";
    }
};

TEST_F(LobbyTest, OnlyANamedPlayerOnlineGetsInAndACodeIsCheckedFirst) {
    const std::string button = "Btn_MULTIPLAYER\n<size=26>online & friends</size>";
    Tap(Find(button));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(ToastText(), "Multiplayer is online only. Sign in from Online & Settings");

    SignUp(*net, "nameless@example.com", "");
    Tap(Find(button));
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(ScreenFramework::IsShown(Ui().SignIn().NameScreen())) << "a commander name first";
    ScreenFramework::HideInstant(Ui().SignIn().NameScreen());

    bool named = false;
    net->Accounts.ChooseName("Ada", [&](bool ok) { named = ok; });
    ASSERT_TRUE(WaitFor([&] { return named; }));
    Open();
    EXPECT_FALSE(InLobbyFace());
    EXPECT_TRUE(Lobby().MenuFace()->ActiveSelf());
    EXPECT_EQ(Lobby().Info()->Value, Info);
    EXPECT_EQ(Status(), "");

    Lobby().CodeField()->SetText("123");
    Tap(Lobby().JoinButton());
    EXPECT_EQ(Status(), "Room codes have 6 digits");
    EXPECT_TRUE(StatusIsAProblem());
    EXPECT_EQ(match->Status(), "") << "no request went out";
    Lobby().CodeField()->SetText("000000");
    Tap(Lobby().JoinButton());
    EXPECT_EQ(Status(), "Finding a room...");
    EXPECT_FALSE(StatusIsAProblem());
    ASSERT_TRUE(WaitFor([&] { return Status() != "Finding a room..."; }));
    EXPECT_EQ(Status(), "No room has the code 000000");
    EXPECT_TRUE(StatusIsAProblem());
    EXPECT_FALSE(InLobbyFace());
}

TEST_F(LobbyTest, MyRoomShowsItsCodeAndSeatsAndStartsOnlyWhenEveryoneIsIn) {
    SignUp(*net, "ada@example.com", "Ada");
    Open();
    Tap(Lobby().CreateButton());
    EXPECT_EQ(Status(), "Finding a room...");
    ASSERT_TRUE(WaitFor([&] { return InLobbyFace(); })) << Status();
    const std::string code = match->Lobby()->code;
    EXPECT_EQ(Lobby().RoomTitle()->Value,
              "<b>Room code: " + code + "</b>\n<size=30>Share it with your friends so they can join</size>");
    EXPECT_EQ(Lobby().PlayersText()->Value, MyLine("Ada") + FreeRed + FreeOrange + FreePurple);
    EXPECT_TRUE(Visible(Lobby().ShareButton()));
    EXPECT_TRUE(Visible(Lobby().StartButton()));
    EXPECT_EQ(Lobby().StartButton().Background->Color, Palette::Lighten(Palette::Leaf, 0.5f));
    EXPECT_EQ(LabelOf(Lobby().StartButton().Background->GetNode()), "Start battle");
    EXPECT_EQ(Status(), "Waiting for at least one more player...");
    EXPECT_FALSE(StatusIsAProblem()) << "a neutral hint";
    Tap(Lobby().StartButton());
    Frames(5);
    EXPECT_FALSE(match->Started()) << "a pale start button takes no tap";

    Tap(Lobby().ShareButton());
    EXPECT_EQ(ToastText(), "Room code copied. Paste it into a message to your friends");

    auto guest = NewGuest("bea@example.com", "Bea");
    int guestStarts = 0;
    auto join = [&] {
        guest->match->OnStart = [&](const records::StartMsg&) { ++guestStarts; };
        guest->match->JoinRoom(code, {});
    };
    join();
    const std::string bea = "<color=#B85F5A>Red</color>   Bea\n";
    ASSERT_TRUE(WaitFor([&] {
        return Lobby().PlayersText()->Value == MyLine("Ada") + bea + FreeOrange + FreePurple;
    })) << Lobby().PlayersText()->Value;
    EXPECT_EQ(Lobby().StartButton().Background->Color, Palette::Leaf);
    EXPECT_EQ(Status(), "Tap Start battle when everyone is in");

    // A guest whose game went away holds the seat, and the battle waits for them.
    guest->match.reset();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Waiting for a player to come back..."; })) << Status();
    EXPECT_EQ(Lobby().PlayersText()->Value,
              MyLine("Ada") +
                  "<color=#B85F5A>Red</color>   Bea   <color=#9A8F84>(away, coming "
                  "back)</color>\n" +
                  FreeOrange + FreePurple);
    EXPECT_EQ(Lobby().StartButton().Background->Color, Palette::Lighten(Palette::Leaf, 0.5f));
    Tap(Lobby().StartButton());
    Frames(5);
    EXPECT_FALSE(match->Started());

    // Back in the seat: the host's tap starts the battle for both, and the screen makes way for it.
    guest->match = std::make_unique<MatchService>();
    guest->match->Net = &guest->net.Client;
    join();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Tap Start battle when everyone is in"; })) << Status();
    Tap(Lobby().StartButton());
    ASSERT_TRUE(WaitFor([&] { return guestStarts == 1 && Game().Multiplayer; }));
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(match->InRoom()) << "hiding the screen for the battle keeps the room";
}

TEST_F(LobbyTest, AQuickMatchCountsDownForItsHostWhileAGuestWaits) {
    auto dee = NewGuest("dee@example.com", "Dee");
    SignUp(*net, "cy@example.com", "Cy");
    dee->match->QuickMatch({});
    ASSERT_TRUE(WaitFor([&] { return dee->match->Players() == 1; }));

    Open();
    Tap(Lobby().QuickButton());
    ASSERT_TRUE(WaitFor([&] { return InLobbyFace(); })) << Status();
    EXPECT_EQ(Lobby().RoomTitle()->Value, "<b>Quick Match</b>\n<size=30>Waiting for players to join</size>");
    EXPECT_FALSE(Visible(Lobby().ShareButton()));
    EXPECT_FALSE(Visible(Lobby().StartButton())) << "a guest never sees the start";
    EXPECT_EQ(Lobby().PlayersText()->Value,
              "<color=#4D76B8>Blue</color>   Dee   <i>host</i>\n"
              "<color=#B85F5A>Red</color>   <b>Cy (you)</b>\n" +
                  std::string(FreeOrange) + FreePurple);
    EXPECT_EQ(Status(), "Waiting for the host to start the battle...");

    // Leaving shows the menu again.
    Tap(Lobby().LeaveButton());
    EXPECT_FALSE(match->InRoom());
    EXPECT_TRUE(Lobby().MenuFace()->ActiveSelf());
    EXPECT_FALSE(Lobby().LobbyFace()->ActiveSelf());
    EXPECT_EQ(Status(), "You left the room");
    ASSERT_TRUE(WaitFor([&] { return dee->match->Players() == 1; }));

    // Back in, then the host goes: this player moves up and hosts, alone for now.
    Tap(Lobby().QuickButton());
    ASSERT_TRUE(WaitFor([&] { return dee->match->Players() == 2 && InLobbyFace(); }));
    dee->match->Leave();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Waiting for at least one more player..."; })) << Status();
    EXPECT_TRUE(Visible(Lobby().StartButton()));
    EXPECT_EQ(LabelOf(Lobby().StartButton().Background->GetNode()), "Start battle");

    dee->match->QuickMatch({});
    ASSERT_TRUE(WaitFor([&] { return Status() == "The battle starts by itself, or tap Start now"; }))
        << Status();
    Frames(1);  // the countdown starts on the frame after the lobby that brought the second player
    EXPECT_EQ(LabelOf(Lobby().StartButton().Background->GetNode()), "Start now\n<size=24>auto in 20s</size>");
    engine::Time().Advance(19.4);
    Frames(1);
    EXPECT_EQ(LabelOf(Lobby().StartButton().Background->GetNode()), "Start now\n<size=24>auto in 1s</size>");

    // Closing the screen gives up the seat.
    CloseScreen();
    EXPECT_FALSE(match->InRoom());
    ASSERT_TRUE(WaitFor([&] { return dee->match->Players() == 1; }));

    // A room that closes while waiting: the reason in the status line, or a toast when the screen is gone.
    Frames(20);
    Ui().OnRoomClosed("Everyone left the room");
    EXPECT_EQ(ToastText(), "Everyone left the room");
    Open();
    Ui().OnRoomClosed("A player did not come back in time");
    EXPECT_EQ(Status(), "A player did not come back in time");
    EXPECT_TRUE(Lobby().MenuFace()->ActiveSelf());
}

}  // namespace
}  // namespace menus_test
