#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/platform/audio.h"
#include "engine/ui/stream_texture.h"
#include "engine/video/video_clip.h"

namespace engine::video {

struct DecodeJob;
struct DecodedFrame;

// Plays a video clip into a streaming texture. FFmpeg opens and decodes the clip on a worker thread,
// a few pictures ahead, already scaled to the texture's size; each frame the main thread (Update) puts
// the picture due at the clip's current time into the texture, skipping those it is too late for. The
// sound goes to the audio output as a stream with its own volume and mute. Nothing here waits for the
// worker, except in fixed-step (headless) runs, where Update waits for the picture it needs so that such
// runs show the same pictures every time; a worker that does not answer within ten seconds is then no
// longer waited for.
//
// Events come from Update, on the main thread: OnPrepared once the first picture is in the texture,
// OnEndReached when the last picture has had its time, OnError with the library's message (the clip is
// then stopped). A handler may call any method of the player.
class VideoPlayer {
  public:
    // The pictures go to `target`; its size is the size the clip is decoded at.
    explicit VideoPlayer(ui::StreamTexturePtr target, AudioOutput& output = Audio());
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;

    // The clip for the next Prepare; stops the current one.
    void SetClip(VideoClip clip);
    const std::optional<VideoClip>& Clip() const { return clip_; }
    // Starts opening and decoding the clip on a worker thread and returns at once.
    void Prepare();
    // Plays from the start once prepared (at once when it is), preparing first when needed.
    void Play();
    // Ends the clip: the worker is told to stop, the sound stops; the texture keeps its last picture.
    void Stop();

    bool IsPrepared() const { return prepared_; }
    bool IsPlaying() const { return playing_; }
    // Seconds of the clip played.
    double Time() const { return time_; }

    // The clip's sound; both hold from now on, for this clip and the next.
    void SetMute(bool mute);
    void SetVolume(float volume);
    bool Muted() const { return mute_; }
    float Volume() const { return volume_; }

    // One frame on the main thread with the frame's real (unscaled) step.
    void Update(double realDt);

    std::function<void()> OnPrepared;
    std::function<void()> OnEndReached;
    std::function<void(const std::string& message)> OnError;

    const ui::StreamTexturePtr& Target() const { return target_; }

  private:
    enum class Event { None, Prepared, EndReached, Error };
    // Under the job's lock: the newest picture due now, if any; waits in fixed-step runs.
    std::optional<DecodedFrame> TakeDuePicture(std::unique_lock<std::mutex>& lock);
    Event Advance(std::string& error);

    ui::StreamTexturePtr target_;
    AudioOutput& output_;
    std::optional<VideoClip> clip_;
    std::shared_ptr<DecodeJob> job_;
    std::shared_ptr<AudioStream> sound_;
    bool prepared_ = false, playing_ = false, playWhenPrepared_ = false, stalled_ = false;
    double time_ = 0;
    bool mute_ = false;
    float volume_ = 1;
};

}  // namespace engine::video
