/*
 * Picks terrain colours and shifts colours darker or lighter.
 */
#include "presentation/palette.h"

#include <algorithm>

namespace presentation {
// Grass is the default, so a terrain without a case of its own also gets it.
Color Palette::TerrainColor(battle::Terrain terrain) {
    switch (terrain) {
        case battle::Terrain::Meadow:
            return Meadow;
        case battle::Terrain::Forest:
            return Forest;
        case battle::Terrain::Hills:
            return Hills;
        case battle::Terrain::Sand:
            return Sand;
        default:
            return Grass;
    }
}

Color Palette::Darken(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

Color Palette::Lighten(Color c, float k) {
    k = std::clamp(k, 0.0f, 1.0f);
    // Covers the share k of the distance left to 1: 0.5 with k = 0.5 gives 0.75.
    auto towardsWhite = [k](float v) { return v + (1 - v) * k; };
    return {towardsWhite(c.r), towardsWhite(c.g), towardsWhite(c.b), towardsWhite(c.a)};
}

}  // namespace presentation
