#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/ui/ui.h"
#include "presentation/palette.h"

namespace presentation {

// The construction operations the whole interface is built from, element by element, in code.
// Positions and sizes are reference units of the 1080 x 1920 portrait canvas, y up.
struct UIKit {
    using Node = engine::ui::Node;
    using Vec2 = engine::Vec2;

    // The handles of a button, kept by callers to change its label, tint, icon or interactability.
    struct ButtonRef {
        engine::ui::Button* Button = nullptr;
        engine::ui::Image* Background = nullptr;
        engine::ui::Text* Label = nullptr;
        engine::ui::Image* Icon = nullptr;  // none for a button made without an icon
    };

    // A rectangle's anchors, pivot, position and size, kept to put it back after a change of layout.
    struct Placement {
        Vec2 AnchorMin, AnchorMax, Pivot, Position, Size;
        static Placement Of(const Node* rect);
        void ApplyTo(Node* rect) const;
    };

    // A new empty rectangle under parent.
    static Node* Rect(std::string name, Node* parent);
    // Both anchors at anchor; the pivot defaults to the centre.
    static Node* Place(Node* rect, Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivot = {0.5f, 0.5f});
    // Fills the parent minus the insets.
    static Node* Stretch(Node* rect, float l, float b, float r, float t);
    // A full-width strip of the given height whose top edge lies y below the parent's top.
    static Node* TopStrip(Node* rect, float height, float y);
    // A full-width strip whose bottom edge lies y above the parent's bottom.
    static Node* BottomStrip(Node* rect, float height, float y);
    // A row that shares its width among its children and gives each the full height, spacing apart.
    static Node* Row(Node* rect, float spacing);
    // Makes rect ask a row for the same width as every other child that does so.
    static Node* EqualShare(Node* rect);

    // Moves rect (anchored at one point of its parent) by the least amount that keeps `extent` about
    // its centre inside the screen's safe area, also once it has moved on by `travel`; along an axis
    // where that is wider than the area it is centred. Its size stays as it is.
    static Node* KeepInsideSafeArea(Node* rect, Vec2 extent, Vec2 travel = {0, 0});

    // A rectangle showing sprite times colour; drawn sliced when the sprite has a nine-slice border.
    static engine::ui::Image* Image(std::string name, Node* parent, engine::ui::SpritePtr sprite, Color color,
                                    bool raycast);
    // A wrapping text that may run beyond its rectangle's height and never takes the pointer.
    static engine::ui::Text* Text(std::string name, Node* parent, std::string value, int size, Color color,
                                  engine::ui::TextAnchor align, bool bold, bool outline);
    // A shadow straight down.
    static engine::ui::Shadow* SoftShadow(engine::ui::Graphic* graphic, float dist, float alpha);
    static void SetAlpha(engine::ui::Graphic* graphic, float a);
    // A sliced rounded panel that blocks the pointer, with a soft shadow.
    static engine::ui::Image* Panel(std::string name, Node* parent, Color color);
    // A tinted button with press bounce and tap sound; without textColor the label is white and outlined.
    static ButtonRef Button(const std::string& label, Node* parent, Color color,
                            std::function<void()> onClick, int fontSize, engine::ui::SpritePtr icon = nullptr,
                            std::optional<Color> textColor = std::nullopt);
    // The look of a button that cannot act now (an offer out of reach or already owned): its colour
    // lightened by k, the label in a dark shade of the colour and without its outline, so that it stays
    // readable on the pale background.
    static void PaleLook(const ButtonRef& button, Color color, float k);
    // Back from the pale look to a button's own: its colour and the white outlined label.
    static void FullLook(const ButtonRef& button, Color color);
    // A one-line text box on a light rounded background, with an italic placeholder.
    static engine::ui::InputField* Input(std::string name, Node* parent, const std::string& value,
                                         std::string placeholder, int fontSize);
};

}  // namespace presentation
