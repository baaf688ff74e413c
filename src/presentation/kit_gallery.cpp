/*
 * Lays out one page of interface samples at fixed positions and keeps a set of effects running on
 * it. BuildKitGallery makes the canvas, background and page, then the Add functions each fill a
 * region: buttons from the top, sprites below them, and the panel and effects side by side at the
 * bottom. Positions count down from the page's top edge through At. The regions do not measure
 * each other, so a longer colour or sprite list can run into the next one.
 */
#include "presentation/kit_gallery.h"

#include <string>
#include <utility>

#include "presentation/ambient_motion.h"
#include "presentation/art.h"
#include "presentation/fx.h"
#include "presentation/safe_area.h"
#include "presentation/ui_kit.h"

namespace presentation {
namespace {

using engine::Vec2;
using engine::ui::Node;
using engine::ui::TextAnchor;

// The name becomes the button's label and the position in the list picks its icon. The 26 entries
// give 52 buttons.
const std::pair<const char*, Color> kColours[] = {
    {"SkyTop", Palette::SkyTop},     {"SkyBottom", Palette::SkyBottom}, {"Sea", Palette::Sea},
    {"SeaLight", Palette::SeaLight}, {"Foam", Palette::Foam},           {"Grass", Palette::Grass},
    {"Meadow", Palette::Meadow},     {"Forest", Palette::Forest},       {"Hills", Palette::Hills},
    {"Sand", Palette::Sand},         {"Player", Palette::Player},       {"Red", Palette::Red},
    {"Orange", Palette::Orange},     {"Purple", Palette::Purple},       {"Boss", Palette::Boss},
    {"Neutral", Palette::Neutral},   {"Gold", Palette::Gold},           {"GoldDeep", Palette::GoldDeep},
    {"Cream", Palette::Cream},       {"Panel", Palette::Panel},         {"Ink", Palette::Ink},
    {"InkSoft", Palette::InkSoft},   {"Leaf", Palette::Leaf},           {"Sky", Palette::Sky},
    {"Coral", Palette::Coral},       {"Grape", Palette::Grape}};

constexpr float kTop = 1920;  // the reference canvas height; the page is laid out from its top edge

// Takes y as a distance down from the top and negates it, since anchored positions grow upwards:
// {20, 80} becomes {20, -80}. Anchor and pivot are both the top left corner.
Node* At(Node* node, Vec2 topLeftFromTop, Vec2 size) {
    return UIKit::Place(node, {0, 1}, {topLeftFromTop.x, -topLeftFromTop.y}, size, {0, 1});
}

void AddButtons(Node* page) {
    const Art::SpritePtr icons[] = {Art::Coin(),   Art::Star(),   Art::Sword(), Art::Crown(),
                                    Art::Shield(), Art::Castle(), Art::Skull()};
    // Counts buttons, not colours, as each colour takes two slots. Four to a row make 13 rows, the
    // last from 1136 to 1216, just above the sprites at 1240.
    int slot = 0;
    for (size_t i = 0; i < std::size(kColours); ++i) {
        for (bool withIcon : {false, true}) {
            const auto& [name, color] = kColours[i];
            // Light colours get dark labels, which also shows the label without an outline.
            const bool light = color.r + color.g + color.b > 2.4f;
            // The seven icons repeat, so the eighth colour gets the coin again.
            auto ref = UIKit::Button(name, page, color, nullptr, 24,
                                     withIcon ? icons[i % std::size(icons)] : nullptr,
                                     light ? std::optional<Color>(Palette::Ink) : std::nullopt);
            At(ref.Background->GetNode(), {20.0f + 262.0f * (slot % 4), 80.0f + 88.0f * (slot / 4)},
               {252, 80});
            ++slot;
        }
    }
}

void AddSprites(Node* page, float top) {
    int slot = 0;
    for (const SpriteRecipe* recipe : SpriteRecipes()) {
        auto* tile =
            UIKit::Image(std::string(recipe->key), page, nullptr, {0.1f, 0.15f, 0.35f, 0.18f}, false);
        // Eleven tiles to a row: slot 12 lands in the second row at x = 108. Three rows end at
        // 1240 + 200 + 90 = 1530, where the panel begins, so there is room for 33 sprites.
        At(tile->GetNode(), {12.0f + 96.0f * (slot % 11), top + 100.0f * (slot / 11)}, {90, 90});
        auto* picture = UIKit::Image("Sprite", tile->GetNode(), Art::From(*recipe), {1, 1, 1, 1}, false);
        picture->PreserveAspect = true;
        picture->Type = engine::ui::Image::ImageType::Simple;  // show nine-slice sprites whole
        UIKit::Stretch(picture->GetNode(), 4, 4, 4, 4);
        ++slot;
    }
}

void AddPanel(Node* page, float top) {
    auto* panel = UIKit::Panel("Panel", page, Palette::Panel);
    At(panel->GetNode(), {20, top}, {500, 360});
    auto* title = UIKit::Text("Title", panel->GetNode(), "<b>Commander</b> <color=#E58A7E>name</color>", 36,
                              Palette::Ink, TextAnchor::MiddleCenter, false, false);
    UIKit::TopStrip(title->GetNode(), 70, 24);
    auto* input = UIKit::Input("Name", panel->GetNode(), "", "Your name", 32);
    UIKit::Place(input->GetNode(), {0.5f, 0.5f}, {0, 0}, {420, 90});
    auto* filled = UIKit::Input("Code", panel->GetNode(), "BRK-2048", "Invite code", 32);
    UIKit::Place(filled->GetNode(), {0.5f, 0}, {0, 40}, {420, 90}, {0.5f, 0});
}

// A hexagon under a stream of effects, restarted every 0.45 s.
engine::Routine FireEffects(engine::ui::NodeRef stage, engine::ui::NodeRef hex) {
    // The reference is tested before each round, so the loop ends once the stage node is gone. Odd
    // and even rounds put their text on opposite sides, which keeps successive texts apart.
    for (int round = 0; stage; ++round) {
        const Vec2 centre{0, 0};
        FX::Burst(stage.Get(), centre, Palette::Coral, 12, 150);
        FX::Shockwave(stage.Get(), centre, Palette::Gold, 320);
        FX::FloatText(stage.Get(), {round % 2 ? 80.0f : -80.0f, 40}, round % 2 ? "+12" : "Captured!",
                      Palette::Gold, 40);
        if (hex) FX::Pop(hex.Get(), 0.75f, 0.4f);
        // Shorter than the 1.1 s life of a floating text, so at normal game speed several are on
        // screen together.
        co_await engine::Seconds(0.45, engine::TimeBase::Real);
    }
}

void AddEffects(Node* page, float top) {
    Node* stage = At(UIKit::Rect("Effects", page), {540, top}, {520, 360});
    // Made before the fill and set 12 lower, so it shows as a dark edge beneath it.
    auto* side = UIKit::Image("Side", stage, Art::HexSolid(), Palette::Darken(Palette::Grass, 0.72f), false);
    UIKit::Place(side->GetNode(), {0.5f, 0.5f}, {0, -12}, {190, 220});
    auto* hex = UIKit::Image("Fill", stage, Art::HexFill(), Palette::Grass, false);
    UIKit::Place(hex->GetNode(), {0.5f, 0.5f}, {0, 0}, {190, 220});
    // Decor and ring are children of the fill, so they scale with it when FX::Pop runs; the side
    // is a sibling and stays still.
    auto* decor = UIKit::Image("Decor", hex->GetNode(), Art::Grassy(), {1, 1, 1, 1}, false);
    decor->PreserveAspect = true;
    UIKit::Place(decor->GetNode(), {0.5f, 0.5f}, {0, 12}, {148, 110});
    auto* ring = UIKit::Image("Ring", hex->GetNode(), Art::HexRing(), Palette::Player, false);
    UIKit::Stretch(ring->GetNode(), 0, 0, 0, 0);
    auto* star = UIKit::Image("Star", stage, Art::Star(), {1, 1, 1, 1}, false);
    UIKit::Place(star->GetNode(), {1, 1}, {-50, -50}, {80, 80});
    star->GetNode()->AddComponent<Breathe>();
    auto* cloud = UIKit::Image("Cloud", page, Art::Cloud(), {1, 1, 1, 0.8f}, false);
    UIKit::Place(cloud->GetNode(), {0, 0}, {200, 430}, {220, 110});  // between the sprites and the panel
    cloud->GetNode()->AddComponent<Drift>()->Speed = 60;
    auto* sparkle = UIKit::Image("Sparkle", stage, Art::Wave(), Palette::Foam, false);
    UIKit::Place(sparkle->GetNode(), {0, 0}, {60, 40}, {64, 24});
    sparkle->GetNode()->AddComponent<Bob>()->Amplitude = 10;
    // Passes references, not pointers, because the routine outlives this call and has to notice
    // when its nodes are gone.
    FX::Run(FireEffects(stage->Ref(), hex->GetNode()->Ref()));
}

}  // namespace

Node* BuildKitGallery(engine::ui::Stage& stage) {
    // Must come before AddEffects: without a runner FX::Run would start nothing.
    FX::Init();
    Node* root = stage.AddCanvas("KitGallery")->Root();
    auto* background = UIKit::Image(
        "Background", root, Art::Gradient(Palette::SkyTop, Palette::Sea, "kitgallery"), {1, 1, 1, 1}, false);
    UIKit::Stretch(background->GetNode(), 0, 0, 0, 0);
    // The safe area applies to this page only; the background sits beside it on the root and still
    // fills the whole canvas.
    Node* page = UIKit::Stretch(UIKit::Rect("Page", root), 0, 0, 0, 0);
    page->AddComponent<SafeArea>();
    auto* title =
        UIKit::Text("Title", page, "Brakmoor kit", 44, {1, 1, 1, 1}, TextAnchor::MiddleCenter, true, true);
    UIKit::TopStrip(title->GetNode(), 70, 6);
    AddButtons(page);
    AddSprites(page, 1240);
    AddPanel(page, kTop - 390);
    AddEffects(page, kTop - 390);
    return root;
}

}  // namespace presentation
