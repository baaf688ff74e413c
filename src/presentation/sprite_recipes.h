#pragma once
#include <span>
#include <string_view>

#include "presentation/pixel_canvas.h"

namespace presentation {

// One sprite of the game: its cache key, the drawing that makes its pixels, and its border.
struct SpriteRecipe {
    std::string_view key;
    PixelCanvas (*draw)();
    engine::ui::Border border;
};

// The drawings, each on a fresh canvas. The shapes and pictures carry no state, so tools and tests can
// draw them without the sprite cache or a renderer.
namespace drawings {
PixelCanvas HexFill();
PixelCanvas HexSolid();
PixelCanvas HexRing();
PixelCanvas Circle();
PixelCanvas Rounded();
PixelCanvas Button();
PixelCanvas Trees();
PixelCanvas Mountains();
PixelCanvas Flowers();
PixelCanvas Dunes();
PixelCanvas Grassy();
PixelCanvas Castle();
PixelCanvas Flag();
PixelCanvas Crown();
PixelCanvas Skull();
PixelCanvas Shield();
PixelCanvas Coin();
PixelCanvas Star();
PixelCanvas Sword();
PixelCanvas Cloud();
PixelCanvas Wave();
// 4 x 64, every row a blend from bottom (row 0) to top (row 63) in all four channels.
PixelCanvas Gradient(Color top, Color bottom);
}  // namespace drawings

namespace recipes {
inline constexpr SpriteRecipe HexFill{"hexfill", &drawings::HexFill, {}};
inline constexpr SpriteRecipe HexSolid{"hexsolid", &drawings::HexSolid, {}};
inline constexpr SpriteRecipe HexRing{"hexring", &drawings::HexRing, {}};
inline constexpr SpriteRecipe Circle{"circle", &drawings::Circle, {}};
inline constexpr SpriteRecipe Rounded{"rounded", &drawings::Rounded, {34, 34, 34, 34}};
inline constexpr SpriteRecipe Button{"button", &drawings::Button, {34, 40, 34, 40}};
inline constexpr SpriteRecipe Trees{"trees", &drawings::Trees, {}};
inline constexpr SpriteRecipe Mountains{"mountains", &drawings::Mountains, {}};
inline constexpr SpriteRecipe Flowers{"flowers", &drawings::Flowers, {}};
inline constexpr SpriteRecipe Dunes{"dunes", &drawings::Dunes, {}};
inline constexpr SpriteRecipe Grassy{"grassy", &drawings::Grassy, {}};
inline constexpr SpriteRecipe Castle{"castle", &drawings::Castle, {}};
inline constexpr SpriteRecipe Flag{"flag", &drawings::Flag, {}};
inline constexpr SpriteRecipe Crown{"crown", &drawings::Crown, {}};
inline constexpr SpriteRecipe Skull{"skull", &drawings::Skull, {}};
inline constexpr SpriteRecipe Shield{"shield", &drawings::Shield, {}};
inline constexpr SpriteRecipe Coin{"coin", &drawings::Coin, {}};
inline constexpr SpriteRecipe Star{"star", &drawings::Star, {}};
inline constexpr SpriteRecipe Sword{"sword", &drawings::Sword, {}};
inline constexpr SpriteRecipe Cloud{"cloud", &drawings::Cloud, {}};
inline constexpr SpriteRecipe Wave{"wave", &drawings::Wave, {}};
}  // namespace recipes

// Every sprite with a fixed key, in catalogue order (the gradients are made per call instead).
std::span<const SpriteRecipe* const> SpriteRecipes();

}  // namespace presentation
