/*
 * Builds immutable pictures from raw RGBA bytes. Create checks the size, copies the pixels and
 * looks once for a single-coloured centre, so later readers need no scan of their own.
 */
#include "engine/ui/sprite.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine::ui {

namespace {

std::optional<Color> UniformRegion(const std::vector<std::uint8_t>& pixels, int width, int x0, int y0, int x1,
                                   int y1) {
    // The end coordinates are exclusive. Borders that meet or overlap leave no centre: width 10
    // with left 6 and right 5 gives x0 = 6 and x1 = 5.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    const std::uint8_t* first = &pixels[(static_cast<size_t>(y0) * width + x0) * 4];
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!std::equal(first, first + 4, &pixels[(static_cast<size_t>(y) * width + x) * 4]))
                return std::nullopt;
    return Color{first[0] / 255.0f, first[1] / 255.0f, first[2] / 255.0f, first[3] / 255.0f};
}

}  // namespace

std::shared_ptr<const Sprite> Sprite::Create(int width, int height, std::span<const std::uint8_t> rgba,
                                             Border border) {
    // The sign is tested first, because a negative width would become huge when cast to size_t.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return nullptr;
    // Atomic, so sprites created on different threads get different numbers; 0 is not given out at
    // the start.
    static std::atomic<std::uint64_t> nextId{1};
    // std::make_shared cannot reach the private constructor.
    std::shared_ptr<Sprite> sprite(new Sprite());
    sprite->width_ = width;
    sprite->height_ = height;
    sprite->border_ = border;
    sprite->pixels_.assign(rgba.begin(), rgba.end());
    // Rounding up leaves out pixels partly under the border: 1.5 on both sides of a width of 10
    // checks columns 2 to 7.
    sprite->uniformCentre_ = UniformRegion(sprite->pixels_, width, static_cast<int>(std::ceil(border.left)),
                                           static_cast<int>(std::ceil(border.bottom)),
                                           width - static_cast<int>(std::ceil(border.right)),
                                           height - static_cast<int>(std::ceil(border.top)));
    sprite->id_ = nextId++;
    return sprite;
}

float Sprite::AlphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return static_cast<float>(pixels_[(static_cast<size_t>(y) * width_ + x) * 4 + 3]) / 255.0f;
}

}  // namespace engine::ui
