/*
 * Drives a slider and a text field through the stage's event system, the way a pointer and a
 * keyboard would, and checks their values, their visuals and the listeners they call. Each fixture
 * builds its control by hand under the root node, wires the parts together and records the
 * callbacks in members that the tests compare. Setting a value from code and changing it by input
 * are checked separately, because they differ in whom they notify.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace engine::ui::testing {
namespace {

class SliderTest : public UiTest {
  protected:
    // A 400-unit track from x = 100 to 500 with a fill and a 40-unit knob, values 1..4 in whole numbers.
    SliderTest() {
        Node* node = Box(root, "Slider", 100, 100, 400, 40);
        node->AddComponent<Image>();
        Node* fillArea = node->AddChild("FillArea");
        // Anchors from 0 to 1 with no extra size stretch this area over the whole track, so an
        // anchor fraction inside it is also a fraction of the track.
        fillArea->AnchorMin = {0, 0};
        fillArea->AnchorMax = {1, 1};
        fillArea->SizeDelta = {0, 0};
        fill = fillArea->AddChild("Fill");
        Node* handleArea = node->AddChild("HandleArea");
        handleArea->AnchorMin = {0, 0};
        handleArea->AnchorMax = {1, 1};
        handleArea->SizeDelta = {0, 0};
        knob = handleArea->AddChild("Knob");
        knob->SizeDelta = {40, 0};
        knob->AddComponent<Image>();
        slider = node->AddComponent<Slider>();
        slider->FillRect = fill;
        slider->HandleRect = knob;
        slider->MinValue = 1;
        slider->MaxValue = 4;
        slider->WholeNumbers = true;
        // Set before the listener is added and without notifying, so each test starts at 2 with an
        // empty list.
        slider->SetValueWithoutNotify(2);
        slider->OnValueChanged.AddListener([this](float v) { values.push_back(v); });
    }
    Slider* slider = nullptr;
    Node* fill = nullptr;
    Node* knob = nullptr;
    std::vector<float> values;
};

TEST_F(SliderTest, ClickingTheTrackSnapsToWholeNumbersHalvesToEven) {
    // The value is 1 + 3 * (x - 100) / 400, then rounded: x = 460 gives 3.7 and so 4, x = 480
    // gives 3.85 and so 4. At x = 300 it is 2.5, which rounding half up would turn into 3.
    const struct {
        float x, expected;
    } cases[] = {
        {100 + 400 * 0.9f, 4},  // 3.7
        {100 + 400 * 0.5f, 2},  // 2.5: halves to even
        {100 + 400 * 0.4f, 2},  // 2.2
        {100, 1},
        {480, 4},  // past the knob's reach, still on the track
    };
    for (const auto& c : cases) {
        // Starts from a value other than the expected one, so the tap has to change it. This also
        // keeps the knob away from the tapped point: value 1 puts it at x = 100, value 3 at about
        // 367.
        slider->SetValueWithoutNotify(c.expected == 1 ? 3 : 1);
        stage.Events().Tap(Vec2{c.x, 120});
        EXPECT_EQ(slider->Value(), c.expected) << c.x;
    }
}

TEST_F(SliderTest, SetWithoutNotifyMovesVisualsButCallsNoListener) {
    slider->SetValueWithoutNotify(4);
    EXPECT_TRUE(values.empty());
    // The visuals use the fraction (value - min) / (max - min): 4 gives 3 / 3 = 1, and 1 gives 0.
    EXPECT_EQ(fill->AnchorMax.x, 1);
    EXPECT_EQ(knob->AnchorMin.x, 1);
    slider->SetValue(1);
    EXPECT_EQ(values, (std::vector<float>{1}));
    EXPECT_EQ(fill->AnchorMax.x, 0);
    slider->SetValue(1);   // no change, no call
    slider->SetValue(99);  // clamped
    // Two entries for three calls: the repeated 1 is silent, and 99 arrives as the maximum 4.
    EXPECT_EQ(values, (std::vector<float>{1, 4}));
}

TEST_F(SliderTest, DraggingFollowsThePointerAtOnce) {
    slider->SetValueWithoutNotify(1);
    // The knob sits at x = 100; grabbing it does not jump, a move of 6 units already drags.
    stage.Events().DragAlong({{104, 120}, {110, 120}, {300, 120}, {900, 120}});
    // The last point, x = 900, lies far beyond the track's end at 500, and the value stops at the
    // maximum.
    EXPECT_EQ(slider->Value(), 4);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 4);
    // The pointer moves only to the right, so a drop in the recorded values would mean the knob
    // jumped back during the drag.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    slider->Interactable = false;
    // This drag to the left end would bring the value down to 1 if the slider still took input.
    stage.Events().DragAlong({{500, 120}, {100, 120}});
    EXPECT_EQ(slider->Value(), 4);
}

class InputTest : public UiTest {
  protected:
    InputTest() {
        Node* node = Box(root, "Input", 100, 100, 600, 96);
        node->AddComponent<Image>();
        Node* textNode = node->AddChild("Text");
        textNode->AnchorMin = {0, 0};
        textNode->AnchorMax = {1, 1};
        // With stretched anchors the size is relative to the parent: 600 - 56 = 544 wide and 96 -
        // 12 = 84 high.
        textNode->SizeDelta = {-56, -12};
        auto* text = textNode->AddComponent<Text>();
        text->FontSize = 38;
        text->SupportRichText = false;
        text->HorizontalOverflow = HorizontalWrapMode::Overflow;
        Node* placeholderNode = node->AddChild("Placeholder");
        auto* placeholder = placeholderNode->AddComponent<Text>();
        placeholder->Value = "Type here";
        field = node->AddComponent<InputField>();
        field->TextComponent = text;
        field->Placeholder = placeholder;
        field->OnEndEdit.AddListener([this](const std::string& t) { ended.push_back(t); });
        field->OnValueChanged.AddListener([this](const std::string&) { ++changes; });
    }
    // Focuses by a real tap, so the raycast and the field's own conditions for taking focus apply.
    void Focus() { stage.Events().Tap(field->GetNode()); }
    InputField* field = nullptr;
    std::vector<std::string> ended;
    int changes = 0;
};

TEST_F(InputTest, ContentTypesFilterTypedCharacters) {
    const struct {
        ContentType type;
        const char* typed;
        const char* expected;
    } cases[] = {
        {ContentType::Standard, "Ab1 -@.\xC3\xA9", "Ab1 -@.\xC3\xA9"},
        {ContentType::IntegerNumber, "-12-3a4", "-1234"},
        {ContentType::IntegerNumber, "5-", "5"},
        {ContentType::Alphanumeric, "a b_C9!", "abC9"},
        {ContentType::EmailAddress, "ada@@x..y z", "ada@x.yz"},
    };
    // A minus sign counts only at the start of an integer, and an e-mail address takes one "@" and
    // no two dots in a row. Refused characters are dropped one by one while the rest of the text
    // goes on.
    for (const auto& c : cases) {
        field->ContentType = c.type;
        field->SetText("");
        Focus();
        stage.Events().TypeText(c.typed);
        EXPECT_EQ(field->GetText(), c.expected) << c.typed;
        // Ends this edit, so the next row's tap focuses the field anew under its own content type.
        stage.Events().SetSelected(nullptr);
    }
}

TEST_F(InputTest, CharacterLimitAppliesToTypingAndToCode) {
    field->CharacterLimit = 5;
    Focus();
    stage.Events().TypeText("abcdefg");
    EXPECT_EQ(field->GetText(), "abcde");
    field->SetText("a very long name");
    EXPECT_EQ(field->GetText(), "a ver");
    field->CharacterLimit = 3;
    // Four characters of two bytes each. The limit of 3 keeps six bytes; counted in bytes it would
    // cut the second character in half.
    field->SetText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // characters, not bytes
    EXPECT_EQ(field->GetText(), "\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(InputTest, InputHookChangesOrDropsEachCharacter) {
    field->ContentType = ContentType::IntegerNumber;  // the hook replaces the type's check
    // Returning 0 drops the character, another value replaces it. "axb1" becomes A, nothing, B, 1,
    // although an integer field would refuse the letters.
    field->OnValidateInput = [](const std::string&, int, char32_t c) -> char32_t {
        if (c == 'x') return 0;
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    };
    Focus();
    stage.Events().TypeText("axb1");
    EXPECT_EQ(field->GetText(), "AB1");
}

TEST_F(InputTest, KeyboardEditingMovesTheCaretAndDeletes) {
    field->SetText("hello");
    Focus();
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(field->SelectionAnchor(), 0);
    EXPECT_EQ(field->CaretPosition(), 5);  // focusing selects everything
    auto& events = stage.Events();
    // End drops the selection and leaves the caret at 5, so Backspace removes just the "o" and not
    // the whole text.
    events.PressKey(SDLK_END);
    events.PressKey(SDLK_BACKSPACE);
    EXPECT_EQ(field->GetText(), "hell");
    events.PressKey(SDLK_HOME);
    events.PressKey(SDLK_DELETE);
    EXPECT_EQ(field->GetText(), "ell");
    // Moves the caret from 0 to 1, so Z lands after the "e" and the caret stands at 2. The two
    // Left presses below bring it back to 0.
    events.PressKey(SDLK_RIGHT);
    events.TypeText("Z");
    EXPECT_EQ(field->GetText(), "eZll");
    events.PressKey(SDLK_LEFT);
    events.PressKey(SDLK_LEFT);
    events.PressKey(SDLK_BACKSPACE);  // at the start: nothing
    EXPECT_EQ(field->GetText(), "eZll");
    events.PressKey(SDLK_a, KMOD_CTRL);
    events.TypeText("new");
    EXPECT_EQ(field->GetText(), "new");
    EXPECT_TRUE(ended.empty());
    events.PressKey(SDLK_RETURN);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"new"}));
    events.TypeText("ignored");
    EXPECT_EQ(field->GetText(), "new");
}

TEST_F(InputTest, EscapeRestoresAndLosingFocusEndsTheEdit) {
    field->SetText("kept");
    Focus();
    // Focusing selected the old text, so typing replaces it instead of adding to it.
    stage.Events().TypeText("typed");
    stage.Events().PressKey(SDLK_ESCAPE);
    EXPECT_EQ(field->GetText(), "kept");
    // Escape also ends the edit, and the listener gets the restored text.
    EXPECT_EQ(ended, (std::vector<std::string>{"kept"}));
    Focus();
    stage.Events().TypeText("other");
    stage.Events().Tap(Vec2{900, 1500});  // elsewhere
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"kept", "other"}));
}

TEST_F(InputTest, ReadOnlyAndNonInteractableFieldsRefuseTyping) {
    field->SetText("name");
    field->ReadOnly = true;
    Focus();
    stage.Events().TypeText("x");
    // With the text selected on focus, a Backspace that worked would empty the field.
    stage.Events().PressKey(SDLK_BACKSPACE);
    EXPECT_EQ(field->GetText(), "name");
    field->ReadOnly = false;
    field->Interactable = false;
    stage.Events().SetSelected(nullptr);
    Focus();
    EXPECT_FALSE(field->IsFocused());
}

TEST_F(InputTest, PastingGoesThroughTheChecksAndThePlaceholderFollowsTheText) {
    field->ContentType = ContentType::IntegerNumber;
    // Lets a frame pass, so that the placeholder has been updated for the empty text.
    Frames(1);
    EXPECT_TRUE(field->Placeholder->Enabled);
    Focus();
    field->Paste("12\n3x4");
    // The line break and the "x" are dropped. The paste counts as one change, not four, and the
    // placeholder and the shown text follow without another frame.
    EXPECT_EQ(field->GetText(), "1234");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(field->Placeholder->Enabled);
    EXPECT_EQ(field->TextComponent->Value, "1234");
}

TEST_F(InputTest, CtrlVPastesTheSystemClipboard) {
    // SDL's clipboard needs the video subsystem, which a machine without a display may lack; the
    // test is then skipped.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    SDL_SetClipboardText("pasted");
    Focus();
    stage.Events().PressKey(SDLK_v, KMOD_CTRL);
    EXPECT_EQ(field->GetText(), "pasted");
    stage.Events().PressKey(SDLK_a, KMOD_CTRL);
    stage.Events().PressKey(SDLK_x, KMOD_CTRL);
    EXPECT_EQ(field->GetText(), "");
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "pasted");
    // SDL hands out a copy that the caller must release with SDL_free.
    SDL_free(clip);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace engine::ui::testing
