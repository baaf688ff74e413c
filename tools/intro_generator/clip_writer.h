#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace intro_generator {

// Encodes a clip as the game plays them: VP9 pictures (libvpx) and Opus sound (libopus) in a WebM file,
// through FFmpeg's libraries. Pictures are BGRA, top row first, at the writer's size; the sound is
// interleaved stereo float at 48 kHz, given whole before the first picture.
class ClipWriter {
  public:
    static constexpr int SoundRate = 48000;
    static constexpr int SoundChannels = 2;

    // Width and height must be even (VP9's colour planes are half size).
    ClipWriter(int width, int height, int fps);
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;

    // Creates the file; false with the reason in `error`.
    bool Open(const std::filesystem::path& file, std::span<const float> sound, std::string& error);
    // Appends one picture of width * height * 4 bytes.
    bool AddPicture(std::span<const std::uint8_t> bgra, std::string& error);
    // Writes what the encoders still hold and closes the file.
    bool Finish(std::string& error);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace intro_generator
