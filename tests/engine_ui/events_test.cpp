/*
 * Checks how pointer and keyboard input finds its node and what that node then does. The first
 * tests ask the raycast alone which node lies at a point, given order, transparency, groups, clips
 * and rotation. The later ones send taps, drags and raw SDL events through the stage's event
 * system and check clicks, drag callbacks, selection and tints. The last one plays through the
 * gallery screen at half size. Points given to Hit, Tap and DragAlong count y upward; PointerDown,
 * PointerMove and SDL events count it downward.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/gallery/gallery.h"
#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

// Records the drag events of its node, like the sector drag: where the drag ended, and over what.
class DragProbe : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
  public:
    void OnBeginDrag(PointerEvent&) override { log.push_back("begin"); }
    // Counted apart from the log, so the log shows the begin and end order whatever the number of
    // moves.
    void OnDrag(PointerEvent&) override { ++drags; }
    void OnEndDrag(PointerEvent& e) override {
        log.push_back("end");
        // Read at the moment of release; null when nothing lies under the pointer.
        dropTarget = e.CurrentRaycast();
    }
    std::vector<std::string> log;
    int drags = 0;
    Node* dropTarget = nullptr;
};

Button* ClickCounter(Node* node, int& clicks) {
    auto* button = node->AddComponent<Button>();
    // The counter is captured by reference, so it must stay alive for as long as a click can reach
    // the button.
    button->OnClick.AddListener([&clicks] { ++clicks; });
    return button;
}

TEST_F(UiTest, RaycastFindsTheFrontMostTarget) {
    Image* back = ImageBox(root, "Back", 0, 0, 500, 500);
    Image* front = ImageBox(root, "Front", 100, 100, 200, 200);
    // Both images cover this point, and the later sibling lies in front.
    EXPECT_EQ(Hit(150, 150), front->GetNode());
    EXPECT_EQ(Hit(400, 400), back->GetNode());
    EXPECT_EQ(Hit(700, 700), nullptr);
    front->RaycastTarget = false;
    EXPECT_EQ(Hit(150, 150), back->GetNode());
    front->RaycastTarget = true;
    // The last sibling is drawn on top, so the same point now belongs to Back.
    back->GetNode()->SetAsLastSibling();
    EXPECT_EQ(Hit(150, 150), back->GetNode());
    back->GetNode()->SetActive(false);
    EXPECT_EQ(Hit(150, 150), front->GetNode());
}

TEST_F(UiTest, AlphaThresholdIgnoresTransparentPixels) {
    // Left half transparent, right half opaque.
    Image* image = ImageBox(root, "Hex", 0, 0, 400, 400);
    // Each of the four sprite columns covers 100 of the 400 units. x = 100 falls in column 1,
    // which is transparent, and x = 300 in column 3, which is opaque.
    image->Sprite = MakeSprite(4, 4, [](int x, int) { return Color{1, 1, 1, x < 2 ? 0.0f : 1.0f}; });
    EXPECT_EQ(Hit(100, 200), image->GetNode());  // no threshold: the whole rectangle
    image->AlphaHitTestMinimumThreshold = 0.5f;
    EXPECT_EQ(Hit(100, 200), nullptr);
    EXPECT_EQ(Hit(300, 200), image->GetNode());
}

TEST_F(UiTest, CanvasGroupsLetRaysThroughAndNest) {
    Image* back = ImageBox(root, "Back", 0, 0, 1000, 1000);
    Node* screen = Box(root, "Screen", 0, 0, 1000, 1000);
    auto* group = screen->AddComponent<CanvasGroup>();
    Image* panel = ImageBox(screen, "Panel", 0, 0, 500, 500);
    Node* inner = Box(screen, "Inner", 500, 500, 500, 500);
    auto* innerGroup = inner->AddComponent<CanvasGroup>();
    Image* innerImage = ImageBox(inner, "Image", 0, 0, 500, 500);
    EXPECT_EQ(Hit(100, 100), panel->GetNode());
    // The setting reaches down the tree: it lets rays through Panel and also through Image, which
    // sits in a nested group of its own.
    group->BlocksRaycasts = false;
    EXPECT_EQ(Hit(100, 100), back->GetNode());
    EXPECT_EQ(Hit(700, 700), back->GetNode());
    // Cuts the inner group off from Screen's setting, so its own one decides and the image takes
    // the hit again.
    innerGroup->IgnoreParentGroups = true;
    EXPECT_EQ(Hit(700, 700), innerImage->GetNode());
}

TEST_F(UiTest, HigherCanvasesAndClipsDecideHits) {
    // The sort order of 1000 puts this canvas in front of the fixture's, so its small image wins
    // although Game is added later.
    Canvas* overlay = stage.AddCanvas("Overlay", 1000);
    Image* top = ImageBox(overlay->Root(), "Top", 0, 0, 300, 300);
    Image* game = ImageBox(root, "Game", 0, 0, 600, 600);
    EXPECT_EQ(Hit(100, 100), top->GetNode());
    // A disabled canvas takes no hits, and the ray goes on to the canvas behind.
    overlay->Enabled = false;
    EXPECT_EQ(Hit(100, 100), game->GetNode());
    // A child sticking out of a clipping parent is hit only inside the clip.
    game->GetNode()->AddComponent<RectMask2D>();
    // Covers 500 to 800 on both axes while the clip ends at 600: 550 is inside both, and 700 is
    // inside the child but outside the clip.
    Image* child = ImageBox(game->GetNode(), "Child", 500, 500, 300, 300);
    EXPECT_EQ(Hit(550, 550), child->GetNode());
    EXPECT_EQ(Hit(700, 700), nullptr);
}

TEST_F(UiTest, RotatedTargetsAreHitInTheirOwnSpace) {
    Node* bar = Box(root, "Bar", 500, 500, 400, 40);
    bar->Pivot = {0.5f, 0.5f};
    bar->AddComponent<Image>();
    // Turned about its centre at (500, 500), the bar covers x 480 to 520 and y 300 to 700. The
    // second point, (650, 500), lies only in the rectangle it had before turning.
    bar->Rotation = 90;
    EXPECT_EQ(Hit(500, 650), bar);
    EXPECT_EQ(Hit(650, 500), nullptr);
}

TEST_F(UiTest, TapClicksAndPressOutsideReleaseDoesNot) {
    int clicks = 0;
    Image* image = ImageBox(root, "Btn", 100, 100, 200, 100);
    Button* button = ClickCounter(image->GetNode(), clicks);
    stage.Events().Tap(image->GetNode());
    EXPECT_EQ(clicks, 1);
    stage.Events().Tap(Vec2{150, 150});
    EXPECT_EQ(clicks, 2);
    // A small wobble under the drag threshold is still a tap.
    stage.Events().DragAlong({{150, 150}, {154, 153}, {155, 150}});
    EXPECT_EQ(clicks, 3);
    // Released outside the button, so there is no click, but the pressed state must still be
    // cleared.
    stage.Events().DragAlong({{150, 150}, {600, 600}});
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(button->IsPointerDown());
}

TEST_F(UiTest, DisabledButtonsAndNonInteractableGroupsDoNotClick) {
    int clicks = 0;
    Node* group = Box(root, "Group", 0, 0, 1000, 1000);
    auto* canvasGroup = group->AddComponent<CanvasGroup>();
    Image* image = ImageBox(group, "Btn", 100, 100, 200, 100);
    Button* button = ClickCounter(image->GetNode(), clicks);
    button->Interactable = false;
    stage.Events().Tap(image->GetNode());
    EXPECT_EQ(clicks, 0);
    button->Interactable = true;
    // The button's own flag is on again here. The group alone turns it off, and the button reports
    // itself as disabled.
    canvasGroup->Interactable = false;
    stage.Events().Tap(image->GetNode());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->CurrentSelectionState(), Selectable::SelectionState::Disabled);
    canvasGroup->Interactable = true;
    stage.Events().Tap(image->GetNode());
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, DraggingAListUnderAButtonCancelsTheClick) {
    int clicks = 0;
    Image* view = ImageBox(root, "Scroll", 0, 0, 500, 500);
    Node* content = view->GetNode()->AddChild("Content");
    content->AnchorMin = {0, 1};
    content->AnchorMax = {1, 1};
    content->Pivot = {0.5f, 1};
    content->SizeDelta = {0, 2000};
    auto* scroll = view->GetNode()->AddComponent<ScrollRect>();
    scroll->Content = content;
    scroll->Horizontal = false;
    scroll->MovementType = MovementType::Clamped;
    // The content is 2000 high, hangs from the top of a view of 500 and so begins at y = -1500.
    // The button's 1700 is thus y = 200 in the view, and the drag below starts at its centre.
    Image* buttonImage = ImageBox(content, "Btn", 100, 1700, 200, 100);
    Button* button = ClickCounter(buttonImage->GetNode(), clicks);
    // The first move of 30 units passes the threshold and starts the drag at y = 280; the second,
    // to 400, scrolls by 120. The 30 units before the start are not made up.
    stage.Events().DragAlong({{200, 250}, {200, 280}, {200, 400}});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->IsPointerDown());
    // The list follows the pointer from where the drag began (past the threshold).
    EXPECT_NEAR(content->AnchoredPosition.y, 120, 1e-3);
}

TEST_F(UiTest, DragEndsOverTheDropTarget) {
    Image* a = ImageBox(root, "A", 0, 0, 200, 200);
    Image* b = ImageBox(root, "B", 400, 0, 200, 200);
    // Covers x 450 to 550 and y 50 to 150 in canvas units. The point (420, 20) is on B beside the
    // badge, while (480, 120) is on the badge.
    Node* badge = ImageBox(b->GetNode(), "Badge", 50, 50, 100, 100)->GetNode();
    auto* probe = a->GetNode()->AddComponent<DragProbe>();
    int taps = 0;
    ClickCounter(a->GetNode(), taps);
    stage.Events().DragAlong({{100, 100}, {200, 100}, {300, 100}, {420, 20}});
    EXPECT_EQ(probe->log, (std::vector<std::string>{"begin", "end"}));
    // One call for each of the three moves; the move that begins the drag also counts as a drag.
    EXPECT_EQ(probe->drags, 3);
    EXPECT_EQ(probe->dropTarget, b->GetNode());
    EXPECT_EQ(taps, 0);
    stage.Events().DragAlong({{100, 100}, {500, 100}, {500, 1500}});
    EXPECT_EQ(probe->dropTarget, nullptr);  // over nothing
    stage.Events().DragAlong({{100, 100}, {480, 100}, {480, 120}});
    EXPECT_EQ(probe->dropTarget, badge);  // the element itself; the caller looks up its ancestors
    // The same node with a click handler: dropping back on it still counts as its click.
    stage.Events().DragAlong({{100, 100}, {150, 150}, {100, 100}});
    EXPECT_EQ(probe->dropTarget, a->GetNode());
    // Press and release met on the same node, which handles both the drag and the click. In the
    // scroll test above the drag belonged to another node, the list, and that cancelled the click.
    EXPECT_EQ(taps, 1);
}

TEST_F(UiTest, AButtonHiddenWhilePressedIsReleased) {
    Image* image = ImageBox(root, "Btn", 100, 100, 200, 100);
    auto* button = image->GetNode()->AddComponent<Button>();
    // Taken once before hiding, so press and release use the same point.
    const Vec2 at = stage.Events().NodeToScreen(image->GetNode());
    stage.Events().PointerDown(0, at);
    EXPECT_TRUE(button->IsPointerDown());
    image->GetNode()->SetActive(false);
    // The node is inactive now and cannot be found by a raycast, so the release has to work
    // without a hit. Otherwise the button would come back still pressed.
    stage.Events().PointerUp(0, at);
    image->GetNode()->SetActive(true);
    EXPECT_FALSE(button->IsPointerDown());
}

TEST_F(UiTest, PressingSelectsAndPressingElsewhereDeselects) {
    Image* image = ImageBox(root, "Btn", 100, 100, 200, 100);
    image->GetNode()->AddComponent<Button>();
    // Takes the hit but has nothing that can be selected, so tapping it clears the selection.
    Image* background = ImageBox(root, "Background", 500, 500, 200, 200);
    stage.Events().Tap(image->GetNode());
    EXPECT_EQ(stage.Events().CurrentSelected(), image->GetNode());
    stage.Events().Tap(background->GetNode());
    EXPECT_EQ(stage.Events().CurrentSelected(), nullptr);
}

TEST_F(UiTest, ButtonTintFollowsHoverPressAndDisable) {
    Image* image = ImageBox(root, "Btn", 100, 100, 200, 100);
    auto* button = image->GetNode()->AddComponent<Button>();
    button->Colors.PressedColor = {0.88f, 0.88f, 0.88f, 1};
    // Without a fade the tint reaches its target at once, so one frame is enough before each
    // check.
    button->Colors.FadeDuration = 0;
    Frames(1);
    EXPECT_EQ(image->TransitionTint(), button->Colors.NormalColor);
    const Vec2 at = stage.Events().NodeToScreen(image->GetNode());
    stage.Events().MouseMove(at);
    Frames(1);
    EXPECT_EQ(image->TransitionTint(), button->Colors.HighlightedColor);
    stage.Events().PointerDown(-1, at);
    Frames(1);
    EXPECT_EQ(image->TransitionTint(), button->Colors.PressedColor);
    stage.Events().PointerUp(-1, at);
    // The pointer still rests on the button, so this also shows that the disabled colour goes
    // before the highlighted one.
    button->Interactable = false;
    Frames(1);
    EXPECT_EQ(image->TransitionTint(), button->Colors.DisabledColor);
    EXPECT_EQ(image->Color, (Color{1, 1, 1, 1}));  // the tint never touches the colour itself
}

TEST_F(UiTest, SdlMouseAndTouchEventsDriveThePointer) {
    int clicks = 0;
    Image* image = ImageBox(root, "Btn", 100, 100, 200, 100);
    ClickCounter(image->GetNode(), clicks);
    SDL_Event event{};
    // The button's centre (200, 150) is at y = 1920 - 150 in SDL's downward coordinates.
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 200;
    event.button.y = 1770;
    stage.Events().HandleSdlEvent(event);
    // Only the type changes; button and position stay as set for the press.
    event.type = SDL_MOUSEBUTTONUP;
    stage.Events().HandleSdlEvent(event);
    EXPECT_EQ(clicks, 1);
    // SDL_Event is a union, so the mouse fields must be cleared before the same bytes are used as
    // finger fields.
    event = {};
    event.type = SDL_FINGERDOWN;
    event.tfinger.touchId = 1;
    // SDL gives touch positions as fractions of the window from 0 to 1, so the pixels are divided
    // by the 1080 x 1920 screen.
    event.tfinger.x = 200.0f / 1080;
    event.tfinger.y = 1770.0f / 1920;
    stage.Events().HandleSdlEvent(event);
    event.type = SDL_FINGERUP;
    stage.Events().HandleSdlEvent(event);
    EXPECT_EQ(clicks, 2);
    // Mouse events that SDL makes up from touches are not counted twice.
    event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.which = SDL_TOUCH_MOUSEID;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 200;
    event.button.y = 1770;
    stage.Events().HandleSdlEvent(event);
    event.type = SDL_MOUSEBUTTONUP;
    stage.Events().HandleSdlEvent(event);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, TheGalleryAnswersTapsDragsAndTyping) {
    // Takes the fixture's own canvas out, so the taps below meet the gallery alone.
    canvas->Enabled = false;
    // Half of 1080 x 1920 in each direction, so one canvas unit is half a pixel.
    stage.SetScreenSize(540, 960);
    Node* gallery = BuildGallery(stage);
    Node* panel = gallery->FindChild("SlicedPanel");
    stage.Events().Tap(panel->FindChild("Btn_Tap me"));
    EXPECT_EQ(panel->FindChild("Btn_Tap me")->FindChild("Label")->GetComponent<Text>()->Value, "Taps 1");
    Node* slider = panel->FindChild("Slider");
    const Rect track = slider->ScreenBounds();
    // ScreenBounds counts y from the bottom and the pointer calls from the top, hence the flip: a
    // centre at 300 becomes 660.
    const float y = 960 - track.Center().y;
    // Two pixels inside the left edge, which selects the lowest value, 1; the label shows it as
    // 25%.
    stage.Events().PointerDown(0, {track.x + 2, y});
    stage.Events().PointerUp(0, {track.x + 2, y});
    EXPECT_EQ(slider->GetComponent<Slider>()->Value(), 1);
    EXPECT_EQ(panel->FindChild("SliderValue")->GetComponent<Text>()->Value, "Send 25%");
    Node* content = gallery->FindChild("Scroll")->FindChild("Content");
    const Vec2 list = stage.Events().NodeToScreen(gallery->FindChild("Scroll"));
    stage.Events().PointerDown(0, list);
    // The first 20 pixels start the drag and do not scroll. The next 100 move the content by 100 /
    // 0.5 = 200 units; a smaller y means upward here.
    stage.Events().PointerMove(0, {list.x, list.y - 20});
    stage.Events().PointerMove(0, {list.x, list.y - 120});
    stage.Events().PointerUp(0, {list.x, list.y - 120});
    EXPECT_NEAR(content->AnchoredPosition.y, 200, 1);  // 100 pixels at half scale
    Node* quantity = gallery->FindChild("Quantity");
    // Typed text goes to the focused field, so the tap has to come first.
    stage.Events().Tap(quantity);
    stage.Events().TypeText("12a34567890");
    // The letter is refused, and the text stops at seven characters although three more digits
    // were typed.
    EXPECT_EQ(quantity->GetComponent<InputField>()->GetText(), "1234567");
}

}  // namespace
}  // namespace engine::ui::testing
