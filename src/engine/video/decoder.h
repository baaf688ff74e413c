#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/audio_stream.h"

namespace engine::video {

// One decoded picture, scaled to the player's texture size, BGRA, top row first.
struct DecodedFrame {
    double time = 0;  // seconds from the clip's start
    std::vector<std::uint8_t> pixels;
};

// What the decoding thread and the main thread share for one clip. The thread fills `frames` up to
// `capacity` and waits for room; the main thread takes frames and gives their buffers back to `pool`.
// What follows the fixed part is guarded by `mutex`, but for `abort`.
struct DecodeJob {
    // Set before the thread starts, read-only after.
    std::filesystem::path file;
    int width = 0, height = 0;
    std::shared_ptr<AudioStream> audio;  // the soundtrack goes here (none: the sound is not decoded)
    std::size_t capacity = 3;

    std::mutex mutex;
    std::condition_variable changed;  // a frame was added or taken, or the job ended
    std::deque<DecodedFrame> frames;
    std::vector<std::vector<std::uint8_t>> pool;
    double endTime = 0;  // where the last decoded frame stops showing
    bool finished = false;  // the whole clip has been decoded
    std::string error;      // set when decoding failed (finished is set too)

    std::atomic<bool> abort{false};
};

// Decodes the job's clip on a new thread, which owns a reference to the job and ends on its own once the
// clip is decoded, fails or the job is aborted: nothing ever waits for it to end.
void StartDecoding(std::shared_ptr<DecodeJob> job);
// Decoding threads still running in the process (tests wait for this to fall to 0).
int RunningDecoders();

}  // namespace engine::video
