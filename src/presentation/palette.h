#pragma once
#include "battle/owner.h"
#include "engine/color.h"

namespace presentation {

using engine::Color;

// The palette's named colours (kept in the engine core, where the battle and the catalogues use them
// too) with the drawing code's colour functions beside them.
struct Palette : engine::Palette {
    static Color OwnerColor(battle::Owner owner) { return battle::OwnerColor(owner); }
    static Color TerrainColor(battle::Terrain terrain);
    // Scales r, g and b by k (unclamped); alpha is kept.
    static Color Darken(Color c, float k);
    // Moves all four channels towards opaque white by k, clamped to 0..1.
    static Color Lighten(Color c, float k);
};

}  // namespace presentation
