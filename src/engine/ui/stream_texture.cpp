/*
 * Keeps one frame buffer whose replacement raises the version, so a swap costs no pixel copy.
 */
#include "engine/ui/stream_texture.h"

#include <algorithm>
#include <atomic>

namespace engine::ui {

StreamTexture::StreamTexture(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)) {
    static std::atomic<std::uint64_t> nextId{1};
    id_ = nextId++;
    pixels_.resize(static_cast<std::size_t>(width_) * height_ * 4);
    // The resize left all bytes zero; raising each fourth byte, alpha, makes the picture opaque
    // black.
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

bool StreamTexture::SwapFrame(std::vector<std::uint8_t>& pixels) {
    if (pixels.size() != pixels_.size()) return false;
    pixels_.swap(pixels);
    ++version_;
    return true;
}

}  // namespace engine::ui
