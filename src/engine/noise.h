#pragma once

namespace engine {

// Two-dimensional gradient (Perlin) noise with values about 0..1, smooth, and the same on every
// platform: the permutation is fixed, not drawn at start-up.
float GradientNoise(float x, float y);

}  // namespace engine
