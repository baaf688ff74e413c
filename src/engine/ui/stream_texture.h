#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ui/graphic.h"

namespace engine::ui {

// A picture whose pixels change while it is shown, such as the frames of a video: 8-bit BGRA bytes
// (SDL's BGRA32), top row first. Its owner replaces the frame on the main thread; each renderer keeps one
// streaming texture per StreamTexture and uploads a frame once, the first time it draws it. It starts black.
class StreamTexture {
  public:
    StreamTexture(int width, int height);
    StreamTexture(const StreamTexture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Takes `pixels` (Width * Height * 4 bytes) as the new frame and hands the previous frame's buffer back
    // in it, so a producer can reuse the memory. A buffer of any other size is refused (false, unchanged).
    bool SwapFrame(std::vector<std::uint8_t>& pixels);
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
    // Grows with every new frame: renderers upload when it changes.
    std::uint64_t Version() const { return version_; }
    // A process-unique number that renderers key their textures by.
    std::uint64_t Id() const { return id_; }

  private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
    std::uint64_t id_;
};

using StreamTexturePtr = std::shared_ptr<StreamTexture>;

// Shows a texture over the node's rectangle, multiplied by Color (Unity's RawImage). Without a texture it
// draws nothing.
class RawImage : public Graphic {
  public:
    StreamTexturePtr Texture;
    Kind GraphicKind() const override { return Kind::RawImage; }
};

}  // namespace engine::ui
