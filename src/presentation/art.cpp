/*
 * Hands out sprites from one cache by text key, drawing a sprite when its key has none yet.
 * Recipes and gradients both end in Get, so their keys share one namespace.
 */
#include "presentation/art.h"

#include <unordered_map>

namespace presentation {

Art::SpritePtr Art::Get(const std::string& key, const std::function<SpritePtr()>& make) {
    // Process-wide and never cleared: each sprite is drawn once, on the main thread.
    static std::unordered_map<std::string, SpritePtr> cache;
    SpritePtr& slot = cache[key];
    // A null result stays in the slot as empty, so the next request tries make() again.
    if (!slot) slot = make();
    return slot;
}

Art::SpritePtr Art::From(const SpriteRecipe& recipe) {
    return Get(std::string(recipe.key), [&recipe] { return recipe.draw().ToSprite(recipe.border); });
}

Art::SpritePtr Art::TerrainDecor(battle::Terrain terrain) {
    switch (terrain) {
        case battle::Terrain::Meadow:
            return Flowers();
        case battle::Terrain::Forest:
            return Trees();
        case battle::Terrain::Hills:
            return Mountains();
        case battle::Terrain::Sand:
            return Dunes();
        default:
            return Grassy();
    }
}

Art::SpritePtr Art::Gradient(Color top, Color bottom, const std::string& key) {
    // Only the key tells gradients apart: a second call with the same key and other colours gets
    // the first one's sprite.
    return Get("grad" + key, [&] { return drawings::Gradient(top, bottom).ToSprite(); });
}

}  // namespace presentation
