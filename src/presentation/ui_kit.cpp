/*
 * Makes interface nodes and sets their placement and look. Rect adds a bare node, Image and Text
 * put a graphic on one, and Panel, Button and Input are put together from those. Place, Stretch
 * and the two strips overwrite anchors and size, so the last call on a node wins, and they return
 * the node they were given so that calls can be nested. Image, Text, Panel, Button and Input do
 * not place the node they return; the caller does that afterwards.
 */
#include "presentation/ui_kit.h"

#include <algorithm>

#include "presentation/art.h"
#include "presentation/press_bounce.h"

namespace presentation {

using engine::ui::TextAnchor;

UIKit::Node* UIKit::Rect(std::string name, Node* parent) {
    return parent->AddChild(std::move(name));
}

UIKit::Node* UIKit::Place(Node* rect, Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivot) {
    // With both anchors on one point, SizeDelta is the node's real size and does not depend on the
    // parent's.
    rect->AnchorMin = rect->AnchorMax = anchor;
    rect->Pivot = pivot;
    rect->AnchoredPosition = pos;
    rect->SizeDelta = size;
    return rect;
}

UIKit::Node* UIKit::Stretch(Node* rect, float l, float b, float r, float t) {
    rect->AnchorMin = {0, 0};
    rect->AnchorMax = {1, 1};
    // Offsets count from the anchored corners, right and up being positive, so the right and top
    // insets are negated to point inwards.
    rect->SetOffsetMin({l, b});
    rect->SetOffsetMax({-r, -t});
    return rect;
}

UIKit::Node* UIKit::TopStrip(Node* rect, float height, float y) {
    rect->AnchorMin = {0, 1};
    rect->AnchorMax = {1, 1};
    // Hanging from the top edge, a strip with y 10 and height 100 covers 10 to 110 units below the
    // parent's top.
    rect->Pivot = {0.5f, 1};
    rect->AnchoredPosition = {0, -y};
    rect->SizeDelta = {0, height};
    return rect;
}

UIKit::Node* UIKit::BottomStrip(Node* rect, float height, float y) {
    rect->AnchorMin = {0, 0};
    rect->AnchorMax = {1, 0};
    rect->Pivot = {0.5f, 0};
    rect->AnchoredPosition = {0, y};
    rect->SizeDelta = {0, height};
    return rect;
}

UIKit::Node* UIKit::Row(Node* rect, float spacing) {
    auto* row = rect->AddComponent<engine::ui::HorizontalLayoutGroup>();
    row->Spacing = spacing;
    row->ChildAlignment = static_cast<int>(TextAnchor::MiddleCenter);
    row->ChildControlWidth = row->ChildControlHeight = true;
    row->ChildForceExpandWidth = row->ChildForceExpandHeight = true;
    return rect;
}

// Gives a node the same width wishes as its neighbours whatever it contains, so that a long label
// claims no more of a row than a short one.
UIKit::Node* UIKit::EqualShare(Node* rect) {
    auto* share = rect->AddComponent<engine::ui::LayoutElement>();
    share->MinWidth = 0;
    share->PreferredWidth = 1;
    share->FlexibleWidth = 1;
    return rect;
}

namespace {

// How far an interval [low, high] must move to lie inside [min, max]: centred when it is the longer.
float ShiftInto(float low, float high, float min, float max) {
    // [0, 10] in [0, 6] moves by -2 to [-2, 8], sticking out by 2 at both ends. Past this line the
    // interval fits, so at most one of the next two cases applies.
    if (high - low > max - min) return (min + max - low - high) / 2;
    if (low < min) return min - low;
    if (high > max) return max - high;
    return 0;
}

}  // namespace

// Shifts a node so that a box of size extent around its centre, swept along travel, lies inside
// the safe area, or is centred on it along an axis where it is too long. Only AnchorMin is read,
// so the node needs both anchors on one point, as Place leaves them. The shift is worked out once;
// a later layout or a turned window does not repeat it.
UIKit::Node* UIKit::KeepInsideSafeArea(Node* rect, Vec2 extent, Vec2 travel) {
    const Node* parent = rect->Parent();
    const engine::ui::Stage* stage = rect->GetStage();
    // A tree never laid out has no place on the screen yet to measure against.
    if (!parent || !stage || parent->GetRect().Empty()) return rect;
    // Everything in the parent's space, as of the last layout (the interface does not rotate).
    const engine::ui::Rect& area = parent->GetRect();
    const Vec2 anchor = area.Min() + area.Size() * rect->AnchorMin;
    // AnchoredPosition says where the pivot stands, so the last term steps from there to the
    // centre: a width of 100 with pivot 0 adds 50.
    const Vec2 centre = anchor + rect->AnchoredPosition + rect->SizeDelta * (Vec2{0.5f, 0.5f} - rect->Pivot);
    // Travel widens the box only on the side it heads for: 100 high around 0 with travel 80
    // upwards covers -50 to 130.
    const Vec2 low = Vec2{std::min(0.0f, travel.x), std::min(0.0f, travel.y)} + centre - extent * 0.5f;
    const Vec2 high = Vec2{std::max(0.0f, travel.x), std::max(0.0f, travel.y)} + centre + extent * 0.5f;
    const engine::ui::Rect safe = stage->SafeArea();
    const Vec2 a = parent->ScreenToLocal(safe.Min()), b = parent->ScreenToLocal(safe.Max());
    // The min and max put the converted corners in order whichever way an axis runs.
    rect->AnchoredPosition += Vec2{ShiftInto(low.x, high.x, std::min(a.x, b.x), std::max(a.x, b.x)),
                                   ShiftInto(low.y, high.y, std::min(a.y, b.y), std::max(a.y, b.y))};
    return rect;
}

// LocalScale is not part of a placement; whoever changes it has to restore it separately.
UIKit::Placement UIKit::Placement::Of(const Node* rect) {
    return {rect->AnchorMin, rect->AnchorMax, rect->Pivot, rect->AnchoredPosition, rect->SizeDelta};
}

void UIKit::Placement::ApplyTo(Node* rect) const {
    rect->AnchorMin = AnchorMin;
    rect->AnchorMax = AnchorMax;
    rect->Pivot = Pivot;
    rect->AnchoredPosition = Position;
    rect->SizeDelta = Size;
}

engine::ui::Image* UIKit::Image(std::string name, Node* parent, engine::ui::SpritePtr sprite, Color color,
                                bool raycast) {
    auto* image = Rect(std::move(name), parent)->AddComponent<engine::ui::Image>();
    image->SetSprite(std::move(sprite));  // sliced when the sprite has a border
    image->Color = color;
    image->RaycastTarget = raycast;
    return image;
}

engine::ui::Text* UIKit::Text(std::string name, Node* parent, std::string value, int size, Color color,
                              TextAnchor align, bool bold, bool outline) {
    auto* text = Rect(std::move(name), parent)->AddComponent<engine::ui::Text>();
    text->Value = std::move(value);
    text->FontSize = size;
    text->Color = color;
    text->Alignment = align;
    text->Style = bold ? engine::ui::FontStyle::Bold : engine::ui::FontStyle::Normal;
    // Touches pass through the text to whatever lies behind it, such as the button it labels.
    text->RaycastTarget = false;
    text->HorizontalOverflow = engine::ui::HorizontalWrapMode::Wrap;
    // Text too long for its box wraps and then runs past the box's height instead of being cut
    // off.
    text->VerticalOverflow = engine::ui::VerticalWrapMode::Overflow;
    if (outline) {
        auto* effect = text->GetNode()->AddComponent<engine::ui::Outline>();
        effect->EffectColor = {0.15f, 0.1f, 0.3f, 0.55f};
        effect->EffectDistance = {2.5f, -2.5f};
    }
    return text;
}

engine::ui::Shadow* UIKit::SoftShadow(engine::ui::Graphic* graphic, float dist, float alpha) {
    // Each call adds another Shadow, so calling this again on the same graphic does not adjust the
    // first one.
    auto* shadow = graphic->GetNode()->AddComponent<engine::ui::Shadow>();
    shadow->EffectColor = {0.1f, 0.15f, 0.35f, alpha};
    shadow->EffectDistance = {0, -dist};
    return shadow;
}

void UIKit::SetAlpha(engine::ui::Graphic* graphic, float a) {
    graphic->Color.a = a;
}

engine::ui::Image* UIKit::Panel(std::string name, Node* parent, Color color) {
    // The panel itself takes rays, so a touch on its empty parts does not reach what is behind it.
    auto* panel = Image(std::move(name), parent, Art::Rounded(), color, true);
    SoftShadow(panel, 10, 0.16f);
    return panel;
}

UIKit::ButtonRef UIKit::Button(const std::string& label, Node* parent, Color color,
                               std::function<void()> onClick, int fontSize, engine::ui::SpritePtr icon,
                               std::optional<Color> textColor) {
    ButtonRef ref;
    ref.Background = Image("Btn_" + label, parent, Art::Button(), color, true);
    Node* background = ref.Background->GetNode();

    ref.Button = background->AddComponent<engine::ui::Button>();
    ref.Button->TargetGraphic = ref.Background;
    ref.Button->Colors.HighlightedColor = {1.04f, 1.04f, 1.04f, 1};
    ref.Button->Colors.PressedColor = {0.88f, 0.88f, 0.88f, 1};
    ref.Button->Colors.DisabledColor = {0.75f, 0.75f, 0.75f, 0.7f};
    // An empty function is left out, because calling an empty std::function throws.
    if (onClick) ref.Button->OnClick.AddListener(std::move(onClick));
    background->AddComponent<PressBounce>();

    // Has to be read before icon is moved from, since the label's inset further down still depends
    // on it.
    const bool hasIcon = icon != nullptr;
    if (hasIcon) {
        ref.Icon = Image("Icon", background, std::move(icon), {1, 1, 1, 1}, false);
        ref.Icon->PreserveAspect = true;
        Place(ref.Icon->GetNode(), {0, 0.5f}, {52, 4}, {64, 64});
    }

    // A caller's own text colour also means no outline; only the default white label gets one.
    ref.Label = Text("Label", background, label, fontSize, textColor.value_or(Color{1, 1, 1, 1}),
                     TextAnchor::MiddleCenter, true, !textColor.has_value());
    // The bottom inset keeps the label off the button's lip.
    Stretch(ref.Label->GetNode(), hasIcon ? 90.0f : 10.0f, 8, 10, 0);

    SoftShadow(ref.Background, 6, 0.15f);
    return ref;
}

void UIKit::PaleLook(const ButtonRef& button, Color color, float k) {
    // A shade at 38 % of the colour keeps the label's contrast with the pale background above 4.5 : 1
    // for every colour the menus give their buttons.
    constexpr float LabelShade = 0.38f;
    button.Background->Color = Palette::Lighten(color, k);
    // The label is made opaque even when the button's colour is partly transparent.
    button.Label->Color = Palette::Darken(color, LabelShade).WithAlpha(1);
    if (auto* outline = button.Label->GetNode()->GetComponent<engine::ui::Outline>()) outline->Enabled = false;
}

// Reverses PaleLook, except that the label turns white even if Button was given another text
// colour.
void UIKit::FullLook(const ButtonRef& button, Color color) {
    button.Background->Color = color;
    button.Label->Color = {1, 1, 1, 1};
    if (auto* outline = button.Label->GetNode()->GetComponent<engine::ui::Outline>()) outline->Enabled = true;
}

engine::ui::InputField* UIKit::Input(std::string name, Node* parent, const std::string& value,
                                     std::string placeholder, int fontSize) {
    auto* background = Image(std::move(name), parent, Art::Rounded(), Palette::Hex("#EAF6FF"), true);
    auto* field = background->GetNode()->AddComponent<engine::ui::InputField>();
    field->TargetGraphic = background;

    auto* text =
        Text("Text", background->GetNode(), "", fontSize, Palette::Ink, TextAnchor::MiddleLeft, false, false);
    Stretch(text->GetNode(), 28, 6, 28, 6);
    // Typed markup shows as plain characters instead of styling the text.
    text->SupportRichText = false;
    text->HorizontalOverflow = engine::ui::HorizontalWrapMode::Overflow;  // long input scrolls sideways

    Color hint = Palette::InkSoft;
    hint.a *= 0.6f;
    auto* shown = Text("Placeholder", background->GetNode(), std::move(placeholder), fontSize, hint,
                       TextAnchor::MiddleLeft, false, false);
    shown->Style = engine::ui::FontStyle::Italic;
    // The same insets as the typed text, so the hint stands where the input will begin.
    Stretch(shown->GetNode(), 28, 6, 28, 6);

    field->TextComponent = text;
    field->Placeholder = shown;
    // Set last, when the field already has the text and placeholder that show its value.
    field->SetText(value);
    return field;
}

}  // namespace presentation
