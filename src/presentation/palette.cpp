#include "presentation/palette.h"

#include <algorithm>

namespace presentation {
Color Palette::OwnerColor(battle::Owner owner) {
    switch (owner) {
        case battle::Owner::Player:
            return Player;
        case battle::Owner::Red:
            return Red;
        case battle::Owner::Orange:
            return Orange;
        case battle::Owner::Purple:
            return Purple;
        case battle::Owner::Boss:
            return Boss;
        default:
            return Neutral;
    }
}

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
    auto towardsWhite = [k](float v) { return v + (1 - v) * k; };
    return {towardsWhite(c.r), towardsWhite(c.g), towardsWhite(c.b), towardsWhite(c.a)};
}

}  // namespace presentation
