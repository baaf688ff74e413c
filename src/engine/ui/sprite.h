#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/ui/geometry.h"

namespace engine::ui {

// The nine-slice border of a sprite in its own pixels, in the order left, bottom, right, top.
struct Border {
    float left = 0, bottom = 0, right = 0, top = 0;
    bool IsZero() const { return left * left + bottom * bottom + right * right + top * top < 1e-10f; }
};

// A picture in memory: 8-bit RGBA pixels, row 0 at the BOTTOM (as the pixel canvas draws it).
// Each renderer makes its own texture from it on first use (flipping rows, since SDL stores the top row
// first) and drops the texture once the sprite is gone. Shared as SpritePtr; never changes after creation.
class Sprite {
  public:
    static constexpr float kPixelsPerUnit = 100;

    // `rgba` holds width * height * 4 bytes, bottom row first; a size that does not match gives nullptr.
    static std::shared_ptr<const Sprite> Create(int width, int height, std::span<const std::uint8_t> rgba,
                                                Border border = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    const Border& NineSlice() const { return border_; }
    float PixelsPerUnit() const { return kPixelsPerUnit; }
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
    // Alpha (0..1) of pixel (x, y), y counted from the bottom; 0 outside the sprite.
    float AlphaAt(int x, int y) const;
    // The one colour of every pixel inside the nine-slice border (the whole sprite without a border), if
    // they all share one: the renderer then fills that part as a plain rectangle, which is much cheaper
    // than texturing it in software.
    const std::optional<Color>& UniformCentre() const { return uniformCentre_; }
    // A process-unique number that renderers key their textures by.
    std::uint64_t Id() const { return id_; }

  private:
    Sprite() = default;
    int width_ = 0, height_ = 0;
    Border border_;
    std::vector<std::uint8_t> pixels_;
    std::optional<Color> uniformCentre_;
    std::uint64_t id_ = 0;
};

using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace engine::ui
