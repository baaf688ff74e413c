#include "engine/ui/sprite.h"

#include <atomic>

namespace engine::ui {

std::shared_ptr<const Sprite> Sprite::Create(int width, int height, std::span<const std::uint8_t> rgba,
                                             Border border) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return nullptr;
    static std::atomic<std::uint64_t> nextId{1};
    std::shared_ptr<Sprite> sprite(new Sprite());
    sprite->width_ = width;
    sprite->height_ = height;
    sprite->border_ = border;
    sprite->pixels_.assign(rgba.begin(), rgba.end());
    sprite->id_ = nextId++;
    return sprite;
}

float Sprite::AlphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return static_cast<float>(pixels_[(static_cast<size_t>(y) * width_ + x) * 4 + 3]) / 255.0f;
}

}  // namespace engine::ui
