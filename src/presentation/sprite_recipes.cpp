/*
 * Gathers the addresses of the fixed-key recipes into one table that callers can walk; a new
 * recipe is found here only once it is added by hand.
 */
#include "presentation/sprite_recipes.h"

namespace presentation {

std::span<const SpriteRecipe* const> SpriteRecipes() {
    // Static, so the returned span stays valid after the call.
    static const SpriteRecipe* const all[] = {
        &recipes::HexFill, &recipes::HexSolid, &recipes::HexRing,   &recipes::Circle,  &recipes::Rounded,
        &recipes::Button,  &recipes::Trees,    &recipes::Mountains, &recipes::Flowers, &recipes::Dunes,
        &recipes::Grassy,  &recipes::Castle,   &recipes::Flag,      &recipes::Crown,   &recipes::Skull,
        &recipes::Shield,  &recipes::Coin,     &recipes::Star,      &recipes::Sword,   &recipes::Cloud,
        &recipes::Wave};
    return all;
}

}  // namespace presentation
