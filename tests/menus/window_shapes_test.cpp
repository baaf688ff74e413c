// The interface in windows of other shapes: a landscape window spreads the battle over its width with
// its texts at a readable size, and the screens stand whole in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "menus_fixture.h"
#include "presentation/screens/screen_fit.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/screens/ui_root.h"

namespace menus_test {
namespace {

using presentation::UiRoot;

// Screen pixels per unit of a node's own space.
float PixelScale(const Node* node) {
    // Two points one unit apart are mapped to the screen and subtracted, so the node's position
    // cancels out and the scales of all its parents count. A result of 0.5 means that 28 units
    // cover 14 pixels.
    return node->LocalToScreen({0, 1}).y - node->LocalToScreen({0, 0}).y;
}

// The smallest size a text is drawn at, its rich-text size tags included, in screen pixels.
float SmallestPixels(const engine::ui::Text* text) {
    // The font size is the starting value, so a text without tags keeps it and a larger tag
    // changes nothing. Font size 30 with a tag of 22 at scale 0.5 gives 11 pixels. Only tags with
    // a plain whole number are matched.
    int size = text->FontSize;
    const std::regex tag("<size=(\\d+)>");
    for (std::sregex_iterator i(text->Value.begin(), text->Value.end(), tag), end; i != end; ++i)
        size = std::min(size, std::stoi((*i)[1]));
    return static_cast<float>(size) * PixelScale(text->GetNode());
}

// Every shown, non-empty text under node.
void CollectTexts(const Node* node, std::vector<const engine::ui::Text*>& texts) {
    // A hidden node ends the search for everything below it. The parents of the first node are not
    // looked at, so the caller must start from something that is on screen.
    if (!node->ActiveSelf()) return;
    if (auto* text = node->GetComponent<engine::ui::Text>(); text && !text->Value.empty())
        texts.push_back(text);
    for (int i = 0; i < node->ChildCount(); ++i) CollectTexts(node->Child(i), texts);
}

bool Inside(const engine::ui::Rect& inner, const engine::ui::Rect& outer) {
    // Half a pixel of slack absorbs rounding, and edges that touch count as inside: a left edge at
    // -0.4 passes against 0, one at -0.6 does not.
    const float slack = 0.5f;
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

class WindowShapeTest : public MenusTest {
  protected:
    // The safe area is set to the whole window, so no margin for a notch enters the sums. The
    // frames let the interface react to the new shape, and the last layout makes the bounds ready
    // to be read.
    void Resize(int width, int height) {
        stage.SetScreenSize(width, height);
        stage.SetSafeArea({0, 0, static_cast<float>(width), static_cast<float>(height)});
        Frames(3);
        stage.Layout();
    }
    // Checks that play has begun, so that the sizes measured afterwards belong to a running
    // battle.
    void StartBattle() {
        Tap(Find("Btn_PLAY"));
        Frames(30);
        ASSERT_EQ(Game().State, battle::GameState::Playing);
    }
};

TEST_F(WindowShapeTest, ALandscapeBattleUsesTheSidesWithTextsAtLeast14PixelsHigh) {
    StartBattle();
    // The window changes while one battle goes on, so each size is reached from the one before,
    // and anything left over from it would show.
    for (const auto& [width, height] : {std::pair{1280, 720}, {1920, 1080}, {1600, 1000}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Resize(width, height);
        presentation::Hud& hud = Ui().HudView();
        std::vector<const engine::ui::Text*> texts;
        CollectTexts(hud.TopBar(), texts);
        CollectTexts(hud.BottomPanel(), texts);
        // Without this a HUD with no texts would pass, since the loop below would have nothing to
        // check.
        ASSERT_GT(texts.size(), 10u);
        for (const engine::ui::Text* text : texts)
            EXPECT_GE(SmallestPixels(text), 14 - 0.01f) << "\"" << text->Value << "\"";

        const engine::ui::Rect window{0, 0, static_cast<float>(width), static_cast<float>(height)};
        const engine::ui::Rect top = hud.TopBar()->ScreenBounds(), bottom = hud.BottomPanel()->ScreenBounds();
        const engine::ui::Rect island = Ui().MapRoot()->ScreenBounds();
        for (const engine::ui::Rect& part : {top, bottom, island}) EXPECT_TRUE(Inside(part, window));
        // Screen y grows upwards: the upper edge of the bottom panel must stay below the lower
        // edge of the top bar.
        EXPECT_LT(bottom.y + bottom.height, top.y) << "the panels one above the other";
        // The two panels may differ in width, so the island is held against whichever reaches
        // further right.
        EXPECT_GT(island.x, std::max(top.x + top.width, bottom.x + bottom.width)) << "the island beside them";
        // The right side is the width a portrait layout would have at this window height.
        EXPECT_GT(island.width, height * UiRoot::ReferenceWidth / UiRoot::ReferenceHeight)
            << "wider than the old portrait strip";
    }
}

TEST_F(WindowShapeTest, AShortLandscapeWindowKeepsRoomForTheHudAndTheIsland) {
    StartBattle();
    Resize(1280, 560);  // not tall enough for 14-pixel texts
    // This height is in the node's own units, not pixels. It stops at the minimum and the scale
    // gives way instead, which is why this test does not ask for 14-pixel texts.
    EXPECT_NEAR(Ui().Root().Safe()->GetRect().height, UiRoot::LandscapeMinHeight, 0.5f);
    const engine::ui::Rect top = Ui().HudView().TopBar()->ScreenBounds(),
                           bottom = Ui().HudView().BottomPanel()->ScreenBounds();
    EXPECT_LT(bottom.y + bottom.height, top.y);
    EXPECT_GE(bottom.y, 0);
    EXPECT_LE(top.y + top.height, 560);
}

TEST_F(WindowShapeTest, HowToPlayReadsAt14PixelsInALandscapeWindow) {
    // Read before the window changes, to compare with once it is portrait again.
    const int madeSize = Ui().Help().Text()->FontSize;
    Resize(1280, 720);
    Tap(Find("Btn_? How to play"));
    Frames(30);
    const engine::ui::Text* text = Ui().Help().Text();
    EXPECT_GE(SmallestPixels(text), 14);
    // The steps up from the text are the content, the scroll node and the panel; the name check
    // below catches a change in that order.
    const Node* panel = text->GetNode()->Parent()->Parent()->Parent();
    ASSERT_EQ(panel->Name, "Panel");
    EXPECT_TRUE(Inside(panel->ScreenBounds(), {0, 0, 1280, 720}));

    // Back to a portrait window: the document as it was made.
    Resize(540, 960);
    EXPECT_EQ(text->FontSize, madeSize);
    // At half a pixel per unit, 960 units take 480 of the window's 540 pixels.
    EXPECT_NEAR(panel->GetRect().width, 960, 0.5f);
    EXPECT_NEAR(PixelScale(text->GetNode()), 0.5f, 0.001f);
}

TEST_F(WindowShapeTest, ALandscapeScreenCoversTheWholeWindowWithItsPanelDrawnLarger) {
    StartBattle();
    Resize(1280, 720);
    // Relies on the battle starting with a sector already selected; the pointer is followed
    // without a check.
    battle::Sector& castle = *Game().Selected;
    Node* fill = Ui().IslandView().ViewOf(castle.Id)->Fill();
    // The point is taken once and used again while paused, so both raycasts ask about the same
    // pixel.
    const engine::Vec2 onCastle = fill->ScreenCenter();
    EXPECT_EQ(Events().Raycast(onCastle), fill) << "playing: the island takes the touch";

    Tap(Ui().HudView().PauseButton());
    Frames(30);
    presentation::Screen pause = Ui().Pause().GetScreen();
    ASSERT_TRUE(presentation::ScreenFramework::IsShown(pause));
    EXPECT_EQ(Events().Raycast(onCastle), pause->GetNode()) << "paused: the screen's dim, over the island";
    // The arguments are the other way round from the other checks: the window must lie inside the
    // screen, which may be larger.
    EXPECT_TRUE(Inside({0, 0, 1280, 720}, pause->GetNode()->ScreenBounds())) << "over all the window";
    const Node* panel = Ui().Pause().ResumeButton()->Parent();
    EXPECT_TRUE(Inside(panel->ScreenBounds(), {0, 0, 1280, 720}));
    EXPECT_NEAR(PixelScale(panel), UiRoot::LandscapeTextScale, 0.001f) << "at the battle's scale";

    // The result panel is taller: as large as the window's height allows.
    Tap(Ui().Pause().ResumeButton());
    // The battle is not ended by hand: it has to see for itself, in the frames that follow, that
    // no sector is left to conquer.
    for (battle::Sector& sector : Game().Map.Sectors) sector.Owner = battle::Owner::Player;
    Frames(60);
    ASSERT_EQ(Game().State, battle::GameState::Result) << "every sector is the player's";
    const Node* result = Ui().Result().MainButton()->Parent();
    const engine::ui::Rect bounds = result->ScreenBounds();
    EXPECT_TRUE(Inside(bounds, {0, 0, 1280, 720}));
    // The margin is in overlay units, so it is turned into pixels before it is taken off at the
    // top and the bottom. The last 1 allows for rounding.
    EXPECT_GT(bounds.height,
              720 - 2 * presentation::ScreenFit::Margin * PixelScale(Ui().Root().Overlays()) - 1)
        << "filling the height";
}

TEST_F(WindowShapeTest, TheTitleStandsItsLogoBesideItsCardInALandscapeWindow) {
    // These pointers are used across both resizes, so the title must move its nodes and not build
    // new ones.
    const Node* card = Find("Card");
    const Node* logo = Find("Logo2");
    ASSERT_TRUE(card && logo);
    // Taken before any resize and compared with the 540 by 960 layout at the end, so the fixture
    // must start with a window of that layout.
    const engine::ui::Rect cardOnPhone = card->ScreenBounds();
    Resize(1280, 720);
    ASSERT_TRUE(Ui().Title().IsOpen());
    const engine::ui::Rect window{0, 0, 1280, 720}, cardBounds = card->ScreenBounds();
    EXPECT_TRUE(Inside(cardBounds, window));
    EXPECT_TRUE(Inside(Find("Logo1")->ScreenBounds(), window));
    EXPECT_LT(logo->ScreenCenter().x, cardBounds.x) << "the logo at the left of the card";
    std::vector<const engine::ui::Text*> texts;
    CollectTexts(card, texts);
    for (const engine::ui::Text* text : texts) EXPECT_GE(SmallestPixels(text), 14) << "\"" << text->Value << "\"";

    Resize(540, 960);
    const engine::ui::Rect back = card->ScreenBounds();
    EXPECT_NEAR(back.x, cardOnPhone.x, 0.01f);
    EXPECT_NEAR(back.y, cardOnPhone.y, 0.01f);
    EXPECT_NEAR(back.width, cardOnPhone.width, 0.01f);
}

TEST_F(WindowShapeTest, APortraitWindowShowsTheScreensAsTheyWereMade) {
    // Goes through landscape first, so that any scale or size left behind by it would show in the
    // portrait checks.
    Resize(1280, 720);
    Resize(540, 960);
    Tap(Find("Btn_Shop"));
    Frames(30);
    const Node* root = Ui().Shop().GetScreen()->GetNode();
    EXPECT_EQ(root->LocalScale, (engine::Vec2{1, 1}));
    EXPECT_EQ(Ui().Root().Overlays()->LocalScale, (engine::Vec2{1, 1}));
    const Node* panel = Ui().Shop().List()->Parent()->Parent();
    ASSERT_EQ(panel->Name, "Panel");
    // At the scale checked below, 1500 units are 750 of the window's 960 pixels.
    EXPECT_NEAR(panel->GetRect().height, 1500, 0.5f);
    EXPECT_NEAR(PixelScale(panel), 0.5f, 0.001f);
}

}  // namespace
}  // namespace menus_test
