/*
 * Builds a demonstration page on a new canvas, painting its sprites in code instead of loading
 * images. BuildGallery makes the root and three shared sprites and hands them to one builder per
 * section. The sections sit at fixed offsets from the top of the page, so making one taller means
 * moving those below it by hand. The live button and the slider update their texts through
 * listeners that hold plain Text pointers, so those texts must exist for as long as the listeners
 * can fire.
 */
#include "engine/ui/gallery/gallery.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/effects.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace engine::ui {

namespace {

const Color kInk = Color::Hex("#2B2D42");
const Color kPaper = Color::Hex("#FFF8EC");
const Color kSky = Color::Hex("#4FA3E0");
const Color kLeaf = Color::Hex("#5DBB63");
const Color kCoral = Color::Hex("#E8685A");
const Color kGrape = Color::Hex("#8E6CC9");

// A white rounded square, anti-aliased, with a nine-slice border around its corners.
SpritePtr RoundedSprite(int size, float radius) {
    // White and opaque throughout; the loop below rewrites the alpha byte alone, so the image
    // colour can tint the shape freely.
    std::vector<std::uint8_t> rgba(static_cast<size_t>(size) * size * 4, 255);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The nearest point of the inner rectangle that lies radius away from the edges. For
            // size 64 and radius 22 both coordinates are held to 22..42, so along a straight side
            // the distance is measured square to the edge and at a corner from the arc's centre.
            // The radius must not exceed half the size, or the clamp bounds would cross.
            const float cx = std::clamp(x + 0.5f, radius, size - radius);
            const float cy = std::clamp(y + 0.5f, radius, size - radius);
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Alpha falls from full to zero over one pixel around the radius. With radius 22, a
            // distance of 21.5 gives 255, 22 gives 127 and 22.5 gives 0.
            rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] =
                static_cast<std::uint8_t>(std::clamp(radius - d + 0.5f, 0.0f, 1.0f) * 255);
        }
    // Two pixels more than the radius keep the curve and its soft edge out of the stretched
    // middle: radius 22 gives a border of 24, leaving 16 of 64 pixels to stretch.
    const float border = radius + 2;
    return Sprite::Create(size, size, rgba, {border, border, border, border});
}

// A triangle pointing up, shaded from bottom to top, to show orientation and aspect.
SpritePtr ArrowSprite() {
    const int w = 48, h = 64;
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Half the triangle's width at this row. Row 0 is the base, with 23.8 of 24 pixels; by
            // row 63 it is down to 0.19, less than the half pixel to the nearest pixel centre, so
            // that row stays empty.
            const float half = (1 - (y + 0.5f) / h) * w * 0.5f;
            const bool inside = std::fabs(x + 0.5f - w * 0.5f) <= half;
            std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Runs from 120 at row 0 to 246 at row 63. A sprite of more than 68 rows would pass
            // 255 and wrap round to dark.
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(120 + y * 2);
            p[3] = inside ? 255 : 0;
        }
    return Sprite::Create(w, h, rgba);
}

// Pins a node to one point of its parent. With both anchors equal, SizeDelta is the node's own
// size and does not follow the parent. The pivot is left alone, so callers that mean pos as the
// top-left corner also set Pivot to {0, 1}.
Node* Place(Node* node, Vec2 anchor, Vec2 pos, Vec2 size) {
    node->AnchorMin = node->AnchorMax = anchor;
    node->AnchoredPosition = pos;
    node->SizeDelta = size;
    return node;
}

// Fills the parent less an inset on the four sides. Insets are positive inwards; right and top are
// negated because the upper offset is measured from the parent's upper right corner, where inwards
// is negative.
Node* Stretch(Node* node, float l, float b, float r, float t) {
    node->AnchorMin = {0, 0};
    node->AnchorMax = {1, 1};
    node->SetOffsetMin({l, b});
    node->SetOffsetMax({-r, -t});
    return node;
}

// Images are not pointer targets unless asked, so decoration does not catch presses meant for what
// lies behind it. Plain rectangular boxes pass nullptr as the sprite.
Image* AddImage(Node* node, const SpritePtr& sprite, Color color, bool raycast = false) {
    auto* image = node->AddComponent<Image>();
    image->SetSprite(sprite);
    image->Color = color;
    image->RaycastTarget = raycast;
    return image;
}

Text* AddText(Node* node, const std::string& value, int size, Color color, TextAnchor align,
              FontStyle style = FontStyle::Normal) {
    auto* text = node->AddComponent<Text>();
    text->Value = value;
    text->FontSize = size;
    text->Color = color;
    text->Alignment = align;
    text->Style = style;
    // A press on a caption must hit the image behind it, such as the button's face.
    text->RaycastTarget = false;
    return text;
}

// The position names the top-left corner, but the text sits at the bottom of its box, close to
// what it captions. A label at y -560 and 40 high ends at -600, just above boxes that start at
// -606.
Text* Label(Node* parent, const std::string& value, Vec2 pos, Vec2 size, int fontSize = 30) {
    Node* node = Place(parent->AddChild("Label"), {0, 1}, pos, size);
    node->Pivot = {0, 1};
    return AddText(node, value, fontSize, kInk, TextAnchor::LowerLeft, FontStyle::Bold);
}

void Alignments(Node* root, const SpritePtr& rounded) {
    static const char* kNames[9] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                    "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    for (int i = 0; i < 9; ++i) {
        // Column is i % 3 and row is i / 3: index 5 lands in column 2, row 1, at x 720 and y -248.
        // The steps of 340 and 118 leave gaps of 20 and 10 between boxes.
        Node* box = Place(root->AddChild(kNames[i]), {0, 1},
                          {40.0f + (i % 3) * 340.0f, -130.0f - (i / 3) * 118.0f}, {320, 108});
        box->Pivot = {0, 1};
        AddImage(box, rounded, Color::Hex("#E4EEF8"));
        // The cast needs TextAnchor to number its values in the order of kNames; otherwise a box
        // would show a name that does not match its alignment.
        Text* text = AddText(Stretch(box->AddChild("Text"), 12, 8, 12, 8), kNames[i], 26, kInk,
                             static_cast<TextAnchor>(i));
        text->Style = i % 2 ? FontStyle::Italic : FontStyle::Normal;
    }
}

void Texts(Node* root, const SpritePtr& rounded) {
    Node* rich = Place(root->AddChild("RichText"), {0.5f, 1}, {0, -522}, {1040, 96});
    // The sample ends with an unknown tag and an unclosed one, so it exercises malformed markup as
    // well as nested tags.
    AddText(rich,
            "Rich: <b>bold</b>, <i>italic</i>, <size=44>big</size>, <color=#D8432F>red</color>, "
            "<b><i><color=#2E86AB>all three</color></i></b>; <wrong>tags</wrong> and <b>unclosed stay",
            28, kInk, TextAnchor::MiddleCenter);

    Label(root, "Best fit 14..60", {40, -560}, {500, 40});
    const char* fitText = "Best fit shrinks this text";
    for (int i = 0; i < 2; ++i) {
        // Both boxes hold the same string with the same limits, so a difference in the fitted size
        // comes from the box alone: 230 by 80 against 250 by 150.
        Node* box = Place(root->AddChild("BestFit"), {0, 1}, {40.0f + i * 250.0f, -606},
                          {i ? 250.0f : 230.0f, i ? 150.0f : 80.0f});
        box->Pivot = {0, 1};
        AddImage(box, rounded, Color::Hex("#FFF3D6"));
        Text* text = AddText(Stretch(box->AddChild("Text"), 8, 4, 8, 4), fitText, 60, kInk,
                             TextAnchor::MiddleCenter, FontStyle::Bold);
        text->ResizeTextForBestFit = true;
        text->ResizeTextMinSize = 14;
        text->ResizeTextMaxSize = 60;
    }

    Label(root, "Wrap, overflow, truncate", {560, -560}, {500, 40});
    const char* para = "A long sentence wraps at the edge of its box and keeps going on the next line.";
    // The three arrays are read by the same index, one entry per box: wrap and run past the
    // bottom, stay on one line and run past the side, wrap and cut off at the bottom.
    const HorizontalWrapMode wraps[3] = {HorizontalWrapMode::Wrap, HorizontalWrapMode::Overflow,
                                         HorizontalWrapMode::Wrap};
    const VerticalWrapMode verticals[3] = {VerticalWrapMode::Overflow, VerticalWrapMode::Overflow,
                                           VerticalWrapMode::Truncate};
    const float heights[3] = {90, 40, 40};
    float y = -606;
    for (int i = 0; i < 3; ++i) {
        Node* box = Place(root->AddChild("Wrap"), {0, 1}, {560, y}, {480, heights[i]});
        box->Pivot = {0, 1};
        AddImage(box, nullptr, Color::Hex("#EAF6FF"));
        Text* text =
            AddText(Stretch(box->AddChild("Text"), 0, 0, 0, 0), para, 24, kInk, TextAnchor::UpperLeft);
        text->HorizontalOverflow = wraps[i];
        text->VerticalOverflow = verticals[i];
        // Moves down by this box's own height plus a gap of 12, giving tops at -606, -708 and
        // -760.
        y -= heights[i] + 12;
    }
}

// Makes the face, shadow and caption but no Button component, which the caller adds. The caption's
// node must keep the name "Label", because Controls looks it up by that name.
Node* ButtonNode(Node* parent, const std::string& label, const SpritePtr& rounded, Color color, Vec2 pos,
                 Vec2 size) {
    Node* node = Place(parent->AddChild("Btn_" + label), {0, 1}, pos, size);
    node->Pivot = {0, 1};
    AddImage(node, rounded, color, true);
    node->AddComponent<Shadow>()->EffectColor = {0.1f, 0.15f, 0.35f, 0.2f};
    // The bottom inset of 6 against 0 at the top raises the caption's centre by 3 units.
    Node* labelNode = Stretch(node->AddChild("Label"), 8, 6, 8, 0);
    AddText(labelNode, label, 30, {1, 1, 1, 1}, TextAnchor::MiddleCenter, FontStyle::Bold);
    auto* outline = labelNode->AddComponent<Outline>();
    outline->EffectColor = {0.15f, 0.1f, 0.3f, 0.55f};
    outline->EffectDistance = {2.5f, -2.5f};
    return node;
}

void Controls(Node* root, const SpritePtr& rounded, const SpritePtr& circle) {
    Node* panel = Place(root->AddChild("SlicedPanel"), {0.5f, 1}, {0, -790}, {1000, 330});
    panel->Pivot = {0.5f, 1};
    AddImage(panel, rounded, kPaper, true);
    auto* shadow = panel->AddComponent<Shadow>();
    shadow->EffectColor = {0.1f, 0.15f, 0.35f, 0.16f};
    shadow->EffectDistance = {0, -10};
    Label(panel, "Buttons: normal, highlighted, pressed, disabled, live", {30, -16}, {940, 40}, 26);

    const char* states[4] = {"Normal", "Hover", "Pressed", "Off"};
    const ColorBlock block;
    // In the order of the names above; the first comes from a default ColorBlock, so it follows
    // that default if it changes.
    const Color tints[4] = {
        block.NormalColor, {1.04f, 1.04f, 1.04f, 1}, {0.88f, 0.88f, 0.88f, 1}, {0.75f, 0.75f, 0.75f, 0.7f}};
    for (int i = 0; i < 4; ++i) {
        Node* node = ButtonNode(panel, states[i], rounded, kLeaf, {30.0f + i * 190.0f, -70}, {175, 100});
        auto* button = node->AddComponent<Button>();
        // The demo states hold still: their tints are set by hand, not by the pointer.
        button->Transition = ColorTransition::None;
        // A duration of 0 applies the tint at once, with no fade to wait for.
        node->GetGraphic()->CrossFadeColor(tints[i], 0);
        button->Interactable = i != 3;
    }
    // Fifth place in the row: 30 + 4 * 190 = 790.
    Node* live = ButtonNode(panel, "Tap me", rounded, kCoral, {790, -70}, {180, 100});
    auto* liveButton = live->AddComponent<Button>();
    liveButton->Colors.HighlightedColor = {1.04f, 1.04f, 1.04f, 1};
    liveButton->Colors.PressedColor = {0.88f, 0.88f, 0.88f, 1};
    Text* liveLabel = live->FindChild("Label")->GetComponent<Text>();
    // The counter lives inside the listener, hence mutable. It is raised before it is printed, so
    // the first click shows "Taps 1".
    liveButton->OnClick.AddListener(
        [liveLabel, count = 0]() mutable { liveLabel->Value = "Taps " + std::to_string(++count); });

    // A slider like the send slider: a track, a fill and a knob, whole numbers 1..4.
    Node* sliderNode = Place(panel->AddChild("Slider"), {0, 0}, {0, 0}, {0, 0});
    // Place pinned the node to the lower left corner; moving the right anchor makes it span the
    // panel's bottom edge. With the offsets below it runs from 60 to 620 in the 1000 wide panel
    // and is 60 high, leaving the right side for the value text.
    sliderNode->AnchorMax = {1, 0};
    sliderNode->SetOffsetMin({60, 40});
    sliderNode->SetOffsetMax({-380, 100});
    // The track takes presses, so a tap anywhere along it moves the knob there.
    AddImage(Stretch(sliderNode->AddChild("Track"), 0, 23, 0, 23), rounded, kSky.WithAlpha(0.35f), true);
    // Same insets as the track, so the fill lies exactly over it: 60 - 2 * 23 leaves 14 units of
    // height.
    Node* fillArea = Stretch(sliderNode->AddChild("FillArea"), 0, 23, 0, 23);
    Node* fill = Stretch(fillArea->AddChild("Fill"), 0, 0, 0, 0);
    AddImage(fill, rounded, kSky);
    Node* handleArea = Stretch(sliderNode->AddChild("HandleArea"), 0, 0, 0, 0);
    Node* knob = handleArea->AddChild("Knob");
    knob->SizeDelta = {60, 0};
    AddImage(knob, circle, {1, 1, 1, 1}, true);
    knob->AddComponent<Shadow>()->EffectDistance = {0, -4};
    auto* slider = sliderNode->AddComponent<Slider>();
    slider->FillRect = fill;
    slider->HandleRect = knob;
    slider->TargetGraphic = knob->GetGraphic();
    slider->MinValue = 1;
    slider->MaxValue = 4;
    slider->WholeNumbers = true;
    // Set after the range, so that 2 is judged against 1..4. It matches the "Send 50%" written by
    // hand below, since no notification fills that text in at the start.
    slider->SetValueWithoutNotify(2);
    Text* value = AddText(Place(panel->AddChild("SliderValue"), {1, 0}, {-190, 70}, {330, 60}), "Send 50%",
                          34, kInk, TextAnchor::MiddleCenter, FontStyle::Bold);
    // Steps 1 to 4 become 25 to 100 percent, so 3 reads "Send 75%". The cast would drop a
    // fraction, but WholeNumbers keeps the steps whole.
    slider->OnValueChanged.AddListener(
        [value](float v) { value->Value = "Send " + std::to_string(static_cast<int>(v) * 25) + "%"; });
}

// Builds the box, its text and its hint and ties them to an InputField. The returned field lets
// the caller set the content type and limit, which therefore happens after the starting value is
// in place.
InputField* Field(Node* root, const SpritePtr& rounded, const std::string& name,
                  const std::string& placeholder, const std::string& value, Vec2 pos) {
    Node* node = Place(root->AddChild(name), {0, 1}, pos, {490, 96});
    node->Pivot = {0, 1};
    AddImage(node, rounded, Color::Hex("#EAF6FF"), true);
    auto* field = node->AddComponent<InputField>();
    Text* text = AddText(Stretch(node->AddChild("Text"), 28, 6, 28, 6), "", 34, kInk, TextAnchor::MiddleLeft);
    // Typed angle brackets should appear as characters, not act as markup.
    text->SupportRichText = false;
    // Keeps a long entry on one line instead of wrapping it inside the box.
    text->HorizontalOverflow = HorizontalWrapMode::Overflow;
    Text* hint = AddText(Stretch(node->AddChild("Placeholder"), 28, 6, 28, 6), placeholder, 34,
                         Color::Hex("#6B7089").WithAlpha(0.6f), TextAnchor::MiddleLeft, FontStyle::Italic);
    field->TextComponent = text;
    field->Placeholder = hint;
    // Comes after the text and hint are connected, so the field already knows the components that
    // display its value.
    field->SetTextWithoutNotify(value);
    return field;
}

void Inputs(Node* root, const SpritePtr& rounded) {
    Label(root, "Input fields", {40, -1135}, {600, 40});
    Field(root, rounded, "Name", "Commander name", "", {40, -1180});
    Field(root, rounded, "Email", "E-mail address", "ada@example.org", {550, -1180})->ContentType =
        ContentType::EmailAddress;
    InputField* number = Field(root, rounded, "Quantity", "Quantity", "", {40, -1290});
    number->ContentType = ContentType::IntegerNumber;
    number->CharacterLimit = 7;
    InputField* code = Field(root, rounded, "Code", "Invite code", "", {550, -1290});
    code->ContentType = ContentType::Alphanumeric;
    code->CharacterLimit = 8;
}

void ScrollList(Node* root, const SpritePtr& rounded) {
    Label(root, "Scrolling list of 50 rows", {40, -1400}, {500, 40});
    Node* scroll = Place(root->AddChild("Scroll"), {0, 1}, {40, -1445}, {500, 440});
    scroll->Pivot = {0, 1};
    // The rows' images and texts are not pointer targets, so this background is what a press or
    // wheel over the list hits; without it the list could not be dragged.
    AddImage(scroll, nullptr, Color::Hex("#DCE8F2"), true);
    scroll->AddComponent<RectMask2D>();
    Node* content = scroll->AddChild("Content");
    // Anchored along the viewport's top edge with the pivot at its own top, so the content takes
    // the full width and grows downwards while its first row stays put.
    content->AnchorMin = {0, 1};
    content->AnchorMax = {1, 1};
    content->Pivot = {0.5f, 1};
    content->SizeDelta = {0, 0};
    auto* layout = content->AddComponent<VerticalLayoutGroup>();
    layout->Spacing = 10;
    layout->Padding = {10, 10, 10, 10};
    // Rows keep the height of 70 set on them below; the group just stacks them.
    layout->ChildControlHeight = false;
    layout->ChildForceExpandHeight = false;
    // Turns the group's preferred height into the content's real height: 50 rows of 70, 49 gaps of
    // 10 and 20 of padding make 4010, against a viewport of 440. Without it the content would keep
    // its height of 0 and there would be nothing to scroll.
    content->AddComponent<ContentSizeFitter>()->VerticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 1; i <= 50; ++i) {
        Node* row = content->AddChild("Row");
        row->SizeDelta = {0, 70};
        AddImage(row, rounded, i % 2 ? Color{1, 1, 1, 1} : Color::Hex("#F3F7FB"));
        AddText(Stretch(row->AddChild("T"), 20, 0, 20, 0),
                "Row " + std::to_string(i) + "  \xC2\xB7  scroll me", 28, kInk, TextAnchor::MiddleLeft);
    }
    auto* scrollRect = scroll->AddComponent<ScrollRect>();
    scrollRect->Content = content;
    // The scroll node is its own viewport, so the mask that clips the rows and the area that
    // limits scrolling are the same rectangle.
    scrollRect->Viewport = scroll;
    scrollRect->Horizontal = false;
}

void Extras(Node* root, const SpritePtr& rounded, const SpritePtr& arrow) {
    Node* group = Place(root->AddChild("FadedGroup"), {0, 1}, {560, -1445}, {480, 220});
    group->Pivot = {0, 1};
    // Set on the parent once; the image and the text below keep their own opaque colours.
    group->AddComponent<CanvasGroup>()->Alpha = 0.5f;
    AddImage(group, rounded, kGrape, true);
    AddText(Stretch(group->AddChild("T"), 20, 20, 20, 20), "A canvas group at alpha 0.5 fades all of this",
            32, {1, 1, 1, 1}, TextAnchor::MiddleCenter, FontStyle::Bold);

    Label(root, "Aspect kept, rotated, scaled", {560, -1690}, {480, 40}, 26);
    Node* box = Place(root->AddChild("AspectBox"), {0, 1}, {560, -1735}, {150, 150});
    box->Pivot = {0, 1};
    AddImage(box, nullptr, Color::Hex("#E4EEF8"));
    // The arrow is 48 by 64, so in the 150 square box it keeps its shape at 112.5 by 150.
    AddImage(Stretch(box->AddChild("Arrow"), 0, 0, 0, 0), arrow, kCoral)->PreserveAspect = true;
    Node* turned = Place(root->AddChild("Rotated"), {0, 1}, {820, -1810}, {70, 90});
    turned->Rotation = -30;
    AddImage(turned, arrow, kLeaf);
    Node* scaled = Place(root->AddChild("Scaled"), {0, 1}, {960, -1810}, {70, 90});
    // Scaling leaves SizeDelta at 70 by 90; the arrow is drawn 98 by 72, distorted on purpose to
    // contrast with the box that keeps its aspect.
    scaled->LocalScale = {1.4f, 0.8f};
    AddImage(scaled, arrow, kSky);
}

}  // namespace

Node* BuildGallery(Stage& stage) {
    Canvas* canvas = stage.AddCanvas("Gallery", 0);
    Node* root = Stretch(canvas->Root()->AddChild("Gallery"), 0, 0, 0, 0);
    AddImage(root, nullptr, Color::Hex("#CFE8F0"));
    const SpritePtr rounded = RoundedSprite(64, 22);
    // A radius of half the size leaves no straight sides, which makes a circle.
    const SpritePtr circle = RoundedSprite(64, 32);
    const SpritePtr arrow = ArrowSprite();
    Node* title = Place(root->AddChild("Title"), {0.5f, 1}, {0, -60}, {1000, 100});
    AddText(title, "Interface gallery", 64, kInk, TextAnchor::MiddleCenter, FontStyle::Bold)->Color =
        Color::Hex("#2E86AB");
    title->AddComponent<Outline>()->EffectColor = {1, 1, 1, 0.8f};
    // The builders share nothing but the root and the sprites, so none depends on nodes made by
    // another.
    Alignments(root, rounded);
    Texts(root, rounded);
    Controls(root, rounded, circle);
    Inputs(root, rounded);
    ScrollList(root, rounded);
    Extras(root, rounded, arrow);
    return root;
}

}  // namespace engine::ui
