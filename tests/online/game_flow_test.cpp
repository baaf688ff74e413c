// The whole game against the real server, through its real screens: a newcomer signs in by e-mail code,
// chooses a name, wins level 1, and the server holds the save.
#include "server_game_fixture.h"

namespace onlinetest {
namespace {

using battle::GameState;
using battle::Owner;
// The one test here is a single long story in which each step needs the screen or the account left
// by the step before.
class GameFlowTest : public ServerGameTest {};

// Refusals the game can decide alone are read straight after the tap; whatever needs the server's
// answer goes through WaitFor.
TEST_F(GameFlowTest, ANewcomerSignsInByEmailCodeChoosesANameAndWinsIntoTheCloud) {
    menus::SignInScreens& signIn = Ui().SignIn();
    EXPECT_FALSE(Shown(signIn.LoginScreen())) << "a test's start goes without the greeting";
    Tap(Find("Btn_Online & Settings"));
    ASSERT_TRUE(Shown(Ui().Settings().GetScreen()));
    Tap(Ui().Settings().AccountButton());
    ASSERT_TRUE(Shown(signIn.LoginScreen()));
    EXPECT_TRUE(signIn.OfflineButton().Background->GetNode()->ActiveSelf()) << "offline play is always one tap away";

    Tap(Find("Btn_Sign in with email"));
    ASSERT_TRUE(Shown(signIn.EmailScreen()));
    // The capitals show that the check for Gmail ignores case. The screen stays open, so another
    // address can be entered.
    signIn.EmailField()->SetText("Someone@GMAIL.com");
    Tap(signIn.SendButton());
    EXPECT_EQ(signIn.EmailStatus()->Value, "For a Gmail address, please use Sign in with Google");

    // The capitals and the trailing space must be gone from the address shown below.
    signIn.EmailField()->SetText("Newcomer@Example.com ");
    Tap(signIn.SendButton());
    ASSERT_TRUE(WaitFor([&] { return signIn.EmailStatus()->Value == "Code sent!"; }));
    EXPECT_FALSE(signIn.EmailField()->Interactable) << "the address is fixed once the code is sent";
    EXPECT_NE(signIn.EmailInfo()->Value.find("<b>newcomer@example.com</b>"), std::string::npos);

    // Five digits are refused at once, and the box can still take the right code afterwards.
    signIn.CodeField()->SetText("12345");
    Tap(signIn.VerifyButton());
    EXPECT_EQ(signIn.EmailStatus()->Value, "Enter the 6-digit code from the email");
    // The mailed code can be read only now that the screen has reported it as sent.
    signIn.CodeField()->SetText(LastMailedCode());
    Tap(signIn.VerifyButton());
    ASSERT_TRUE(WaitFor([&] { return Shown(signIn.NameScreen()); })) << signIn.EmailStatus()->Value;
    EXPECT_FALSE(Shown(signIn.EmailScreen()));

    // With its spaces this has three characters and would pass, so the refusal shows that the name
    // is trimmed before it is counted.
    signIn.NameField()->SetText(" N ");
    Tap(Find("Btn_Continue"));
    EXPECT_EQ(signIn.NameStatus()->Value, "Enter a name of 2 to 20 letters");
    signIn.NameField()->SetText("Ana \xF0\x9F\x91\x8D");  // a thumbs-up the font has no glyph for
    Tap(Find("Btn_Continue"));
    // Three letters, a space and the sign are within the allowed length, so it is the check on
    // characters that refuses this name.
    EXPECT_EQ(signIn.NameStatus()->Value,
              "The game cannot show some of those characters. Use letters, digits and signs");
    EXPECT_TRUE(Shown(signIn.NameScreen()));
    signIn.NameField()->SetText("Newcomer");
    Tap(Find("Btn_Continue"));
    ASSERT_TRUE(WaitFor([&] { return !Shown(signIn.NameScreen()); })) << signIn.NameStatus()->Value;
    EXPECT_EQ(ToastText(), "Welcome, Newcomer!");
    EXPECT_EQ(Ui().Title().NameField()->GetText(), "Newcomer");
    // The season may arrive after the sign-in, so the line is awaited before its beginning is
    // compared.
    ASSERT_TRUE(WaitFor([&] { return Ui().Title().NetText()->Value.find("Season") != std::string::npos; }));
    EXPECT_EQ(Ui().Title().NetText()->Value.rfind("Online as Newcomer  ·  ", 0), 0u) << Ui().Title().NetText()->Value;

    // Level 1 on a two-sector island, won at once.
    Game().UseMap(test_support::Island(2, 1,
                                       {{0, 0, Owner::Player, 100, battle::SectorKind::HQ},
                                        {1, 0, Owner::Red, 1, battle::SectorKind::HQ}}));
    PressPlay();
    ASSERT_EQ(Game().State, GameState::Playing);
    // The player's sector holds 100 against 1 in Red's only sector, so a single order decides the
    // battle.
    Drag(SectorNode(Game().Map.Sectors[0]), SectorNode(Game().Map.Sectors[1]));
    ASSERT_TRUE(WaitFor([&] { return Game().State == GameState::Result; }, 30));
    const int earned = Save().totalPoints;
    ASSERT_GT(earned, 0);

    online::OnlineServices& net = Boot().Net();
    // The upload after the win must be over, or the load below could fetch the older save.
    ASSERT_TRUE(WaitFor([&] { return !net.Sync.Syncing(); }));
    std::optional<progression::SaveData> cloud;
    // This asks the server itself, not the local save. The failure callback is left empty, so a
    // failed load shows up as the wait below running out.
    net.Sync.CloudLoad([&](progression::SaveData data) { cloud = data; }, {});
    ASSERT_TRUE(WaitFor([&] { return cloud.has_value(); }));
    EXPECT_EQ(cloud->totalPoints, earned);
    // The save moves on to level 2 because level 1 was won.
    EXPECT_EQ(cloud->level, 2);
    EXPECT_EQ(cloud->playerName, "Newcomer");
}

}  // namespace
}  // namespace onlinetest
