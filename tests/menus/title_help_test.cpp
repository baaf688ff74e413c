// The title's texts and buttons while offline, and the help screen with its text.
#include <gtest/gtest.h>

#include "engine/ui/scroll_rect.h"
#include "menus/how_to_play.h"
#include "menus_fixture.h"
#include "presentation/palette.h"
#include "presentation/screens/scroll_hint.h"

namespace menus_test {
namespace {

using menus::HowToPlay;
using presentation::ScreenFramework;

// These tests change the save or tap a button as a player would, let frames pass, then read what
// the title shows.
class TitleTest : public MenusTest {};

// The save is written directly and nothing tells the title, so the test holds only if the title
// reads the save again within a single frame. Points 5 and totalPoints 70 must come out as "5
// points to spend" and "70 lifetime".
TEST_F(TitleTest, FollowsTheSaveEveryFrame) {
    Save().points = 5;
    Save().totalPoints = 70;
    Save().level = 4;
    Frames(1);
    EXPECT_EQ(Ui().Title().PointsText()->Value, "5 points to spend   ·   70 lifetime");
    EXPECT_EQ(Ui().Title().LevelText()->Value, "Campaign level 4");
}

TEST_F(TitleTest, OfflineThePlayerNeedsNoNameAndOnlineButtonsExplain) {
    // No name has been entered, and the commit must still succeed.
    EXPECT_TRUE(Ui().Title().CommitName(true));
    struct Case {
        const char* button;
        const char* toast;
    } cases[] = {
        {"Btn_MULTIPLAYER", "Multiplayer is online only. Sign in from Online & Settings"},
        {"Btn_Friends", "Friends are online only. Sign in from Online & Settings"},
    };
    // Both cases run on the same title: the second tap counts on the first having opened no
    // screen, and its message must take the place of the first one.
    for (const Case& c : cases) {
        Tap(Find(c.button));
        EXPECT_EQ(ToastText(), c.toast);
        EXPECT_EQ(Ui().Toaster().Background()->Color, presentation::Palette::Coral);
        EXPECT_TRUE(Ui().Title().IsOpen()) << "no screen opens";
    }
}

// The text goes in through the event system, after a tap that would give an editable box the
// focus. SetText would bypass the very path that has to stay closed.
TEST_F(TitleTest, TheNameBoxNeverTakesTyping) {
    Tap(Ui().Title().NameField()->GetNode());
    Events().TypeText("Intruder");
    Frames(1);
    EXPECT_EQ(Ui().Title().NameField()->GetText(), "");
}

TEST(HowToPlayText, IsBuiltFromTheGameConstants) {
    const std::string& text = HowToPlay::Text();
    // Searching backwards from position 0 can match only at the start, so this is a check that the
    // text begins with these words.
    EXPECT_EQ(text.rfind("<b>Your goal</b>\nConquer the island. Your sectors are <b>blue</b>.", 0), 0u);
    // The figures are spelled out here, so a change to a game constant behind one of them fails
    // this test until the piece is changed too. Neighbouring literals join, which makes three
    // pieces.
    for (const char* piece : {
             "Heroes, relics and upgrades are switched off so it's fair. A win pays +200 points, and playing "
             "to "
             "the end pays +40.\n\n<b>Leaderboards (Ranks)</b>",
             "Once they reach campaign level 3 (two battles won), <b>you get 200 points and they get 100</b>. You can earn "
             "invite "
             "rewards for up to 20 friends.",
             "10 shards make a hero.",
         })
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // The last characters are cut off at the length of this sentence and compared, so anything
    // added after it fails the test.
    const std::string end = "Points, rewards and Market sales are added automatically while you are online.";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

class HelpTest : public MenusTest {};

TEST_F(HelpTest, OpensFromTheTitleAndScrollsOverTheWholeText) {
    Tap(Find("Btn_? How to play"));
    Frames(20);
    ASSERT_TRUE(ScreenFramework::IsShown(Ui().Help().GetScreen()));
    engine::ui::Text* text = Ui().Help().Text();
    EXPECT_EQ(text->Value, HowToPlay::Text());
    EXPECT_TRUE(text->SupportRichText);

    // The text lies in the content node, which lies in the scroll node. The name check guards
    // these two steps up, since the sizes below mean nothing on another node.
    Node* content = text->GetNode()->Parent();
    Node* scroll = content->Parent();
    ASSERT_EQ(scroll->Name, "Scroll");
    EXPECT_GT(text->GetNode()->GetRect().height, scroll->GetRect().height * 2) << "as tall as its text";

    // The mouse wheel scrolls the list.
    const float before = content->AnchoredPosition.y;
    // The layout is brought up to date first, so that the wheel turns at the place where the list
    // really stands.
    stage.Layout();
    engine::Vec2 centre = Events().NodeToScreen(scroll);
    // A negative turn goes towards the end of the text: the content moves up, and its y grows.
    Events().Wheel(centre, {0, -3});
    Frames(10);
    EXPECT_GT(content->AnchoredPosition.y, before);

    Tap(Find("Btn_X"));
    EXPECT_FALSE(ScreenFramework::IsShown(Ui().Help().GetScreen()));
}

TEST_F(HelpTest, ShowsThatThereIsMoreBelowUntilTheEndIsReached) {
    Tap(Find("Btn_? How to play"));
    Frames(20);
    Node* scroll = Ui().Help().Text()->GetNode()->Parent()->Parent();
    auto* hint = scroll->GetComponent<presentation::ScrollHint>();
    ASSERT_NE(hint, nullptr);
    Node* fade = hint->Fade()->GetNode();
    Node* bar = hint->Bar()->GetNode();
    ASSERT_TRUE(fade->ActiveInHierarchy());
    EXPECT_EQ(hint->Fade()->Color.a, 1);
    // Of two siblings the later one is drawn on top, so the fade has to come after the content.
    EXPECT_GT(fade->SiblingIndex(), Ui().Help().Text()->GetNode()->Parent()->SiblingIndex()) << "over the text";
    ASSERT_TRUE(bar->ActiveInHierarchy());
    // Screen y grows upwards and a rect's y is its lower edge, so the upper edges are compared as
    // y plus height.
    const engine::ui::Rect top = bar->ScreenBounds(), list = scroll->ScreenBounds();
    EXPECT_LT(top.height, list.height / 2) << "a small part of the text is in view";
    EXPECT_NEAR(top.y + top.height, list.y + list.height, 1) << "at the top";
    EXPECT_GE(top.x, list.x + list.width) << "beside the text, not over it";

    // Wheeled to the end: nothing lies below, and the bar has come down.
    stage.Layout();
    // Far more turns than the text needs, so the end is reached even if the text grows.
    for (int i = 0; i < 60; ++i) {
        Events().Wheel(Events().NodeToScreen(scroll), {0, -10});
        Frames(2);
    }
    // The fade's alpha is compared with exactly 0, so it gets time to settle first.
    Frames(60);
    EXPECT_EQ(hint->Fade()->Color.a, 0);
    EXPECT_NEAR(bar->ScreenBounds().y, list.y, 1) << "at the bottom";
}

using ScrollListTest = MenusTest;

TEST_F(ScrollListTest, AListThatFitsShowsNoScrollHint) {
    Tap(Find("Btn_Shop"));
    Frames(20);
    Node* list = Ui().Shop().List();
    for (int i = 3; i < list->ChildCount(); ++i) list->Child(i)->Destroy();  // three rows remain
    // The hint needs frames to notice that the list has become short enough to fit.
    Frames(3);
    auto* hint = list->Parent()->GetComponent<presentation::ScrollHint>();
    ASSERT_NE(hint, nullptr);
    // ActiveSelf shows that each part is switched off itself, not just hidden along with a parent.
    // The component stays on the list either way.
    EXPECT_FALSE(hint->Fade()->GetNode()->ActiveSelf());
    EXPECT_FALSE(hint->Bar()->GetNode()->ActiveSelf());
}

}  // namespace
}  // namespace menus_test
