#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace intro_generator {

// The two clips the game opens with, drawn with the game's own sprites, palette and font:
// the studio logo (a cluster of golden hexagons and the studio's name) and the intro (the first
// campaign island assembling hex by hex, a march, a capture and the game's title).
enum class Scene { Logo, Intro };

struct ClipSpec {
    Scene scene = Scene::Intro;
    int width = 720, height = 1280, fps = 30;
    // The whole timeline is fitted into this length, so a short clip still shows every step.
    double seconds = 6;
};

// The clip's length as the game ships it.
double ShippedSeconds(Scene scene);
// The resource name the game loads the clip by ("QuellantLogo", "IntroVideo").
const char* ResourceName(Scene scene);

// One picture of the scene at `t` seconds into a clip of `seconds`: BGRA bytes, top row first.
std::vector<std::uint8_t> RenderPicture(const ClipSpec& clip, double t);
// The clip's jingle: interleaved stereo float at 48 kHz, `seconds` long.
std::vector<float> Jingle(const ClipSpec& clip);
// Renders and encodes the clip (VP9 and Opus in WebM); false with the reason in `error`.
bool WriteClip(const std::filesystem::path& file, const ClipSpec& clip, std::string& error);
// The still shown until the first clip is ready: the studio logo's resting picture, as a PNG.
bool WritePoster(const std::filesystem::path& file, int width, int height, std::string& error);

}  // namespace intro_generator
