#pragma once
#include <filesystem>
#include <span>

namespace sfx_generator {

// Mono 16-bit PCM WAV; false when the file cannot be written.
bool WriteWav(const std::filesystem::path& file, std::span<const float> samples, int rate);

}  // namespace sfx_generator
