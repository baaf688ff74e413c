#pragma once
#include <functional>
#include <string>

#include "battle/owner.h"
#include "engine/ui/sprite.h"
#include "presentation/hex_geometry.h"
#include "presentation/sprite_recipes.h"

namespace presentation {

// Every sprite of the game, drawn on the pixel canvas on its first request and kept for the whole run.
// Most are white and take their colour from the tint of the image that shows them.
struct Art : HexGeometry {
    using SpritePtr = engine::ui::SpritePtr;

    // The cached sprite for key; when there is none (or it could not be made) make() draws it now.
    static SpritePtr Get(const std::string& key, const std::function<SpritePtr()>& make);
    // A fixed sprite, cached under its recipe's key.
    static SpritePtr From(const SpriteRecipe& recipe);

    static SpritePtr HexFill() { return From(recipes::HexFill); }
    static SpritePtr HexSolid() { return From(recipes::HexSolid); }
    static SpritePtr HexRing() { return From(recipes::HexRing); }
    static SpritePtr Circle() { return From(recipes::Circle); }
    static SpritePtr Rounded() { return From(recipes::Rounded); }
    static SpritePtr Button() { return From(recipes::Button); }
    static SpritePtr Trees() { return From(recipes::Trees); }
    static SpritePtr Mountains() { return From(recipes::Mountains); }
    static SpritePtr Flowers() { return From(recipes::Flowers); }
    static SpritePtr Dunes() { return From(recipes::Dunes); }
    static SpritePtr Grassy() { return From(recipes::Grassy); }
    static SpritePtr Castle() { return From(recipes::Castle); }
    static SpritePtr Flag() { return From(recipes::Flag); }
    static SpritePtr Crown() { return From(recipes::Crown); }
    static SpritePtr Skull() { return From(recipes::Skull); }
    static SpritePtr Shield() { return From(recipes::Shield); }
    static SpritePtr Coin() { return From(recipes::Coin); }
    static SpritePtr Star() { return From(recipes::Star); }
    static SpritePtr Sword() { return From(recipes::Sword); }
    static SpritePtr Cloud() { return From(recipes::Cloud); }
    static SpritePtr Wave() { return From(recipes::Wave); }

    // Meadow: flowers, Forest: trees, Hills: mountains, Sand: dunes, anything else: grass tufts.
    static SpritePtr TerrainDecor(battle::Terrain terrain);
    // A 4 x 64 vertical gradient cached under "grad" + key, stretched over large areas.
    static SpritePtr Gradient(Color top, Color bottom, const std::string& key);
};

}  // namespace presentation
