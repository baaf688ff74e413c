#include "engine/video/video_player.h"

#include <algorithm>
#include <chrono>

#include "engine/frame_time.h"
#include "engine/video/decoder.h"

namespace engine::video {
namespace {

// How long a fixed-step run waits for a worker before it stops waiting for that clip. Only a worker that
// hangs (a pipe nobody writes to) should reach it: on a busy machine the decoding worker can be kept off the
// processor for seconds, and a shorter limit would then skip pictures a headless run must show.
constexpr auto kStallLimit = std::chrono::seconds(10);
// The sound decoded ahead of the pictures stays far below this; it bounds a stream nobody drains.
constexpr double kSoundBufferSeconds = 10;
// WebM keeps times in whole milliseconds: a picture of 30 a second that is due at 66.67 ms says 67 ms.
constexpr double kTimeSlack = 0.001;

}  // namespace

VideoPlayer::VideoPlayer(ui::StreamTexturePtr target, AudioOutput& output)
    : target_(target ? std::move(target) : std::make_shared<ui::StreamTexture>(1, 1)), output_(output) {}

VideoPlayer::~VideoPlayer() {
    Stop();
}

void VideoPlayer::SetClip(VideoClip clip) {
    Stop();
    clip_ = std::move(clip);
}

void VideoPlayer::Prepare() {
    if (job_ || !clip_) return;
    auto job = std::make_shared<DecodeJob>();
    job->file = clip_->file;
    job->width = target_->Width();
    job->height = target_->Height();
    sound_ = output_.OpenStream(kSoundBufferSeconds);
    sound_->SetPaused(true);
    sound_->SetMuted(mute_);
    sound_->SetVolume(volume_);
    job->audio = sound_;
    job_ = job;
    prepared_ = playing_ = stalled_ = false;
    time_ = 0;
    StartDecoding(std::move(job));
}

void VideoPlayer::Play() {
    playWhenPrepared_ = true;
    if (!job_) Prepare();
    if (!prepared_ || playing_) return;
    playing_ = true;
    time_ = 0;
    if (sound_) sound_->SetPaused(false);
}

void VideoPlayer::Stop() {
    if (job_) {
        {
            std::lock_guard lock(job_->mutex);
            job_->abort = true;
        }
        job_->changed.notify_all();
        job_.reset();
    }
    if (sound_) output_.CloseStream(sound_);
    sound_.reset();
    prepared_ = playing_ = playWhenPrepared_ = false;
    time_ = 0;
}

void VideoPlayer::SetMute(bool mute) {
    mute_ = mute;
    if (sound_) sound_->SetMuted(mute);
}

void VideoPlayer::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (sound_) sound_->SetVolume(volume_);
}

std::optional<DecodedFrame> VideoPlayer::TakeDuePicture(std::unique_lock<std::mutex>& lock) {
    DecodeJob& job = *job_;
    std::optional<DecodedFrame> due;
    const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
    for (;;) {
        // Before the start only the first picture is due; then every one whose time has come, the
        // newest winning (the older ones are skipped: we are late for them).
        while (!job.frames.empty() && (!due || playing_) &&
               (!prepared_ || (playing_ && job.frames.front().time <= time_ + kTimeSlack))) {
            if (due) job.pool.push_back(std::move(due->pixels));
            due = std::move(job.frames.front());
            job.frames.pop_front();
            if (!prepared_) break;
        }
        const bool known = job.finished || !job.frames.empty() || (due && !prepared_) ||
                           (prepared_ && !playing_);
        if (known || stalled_ || !engine::Time().FixedStep()) break;
        job.changed.notify_all();  // the worker may be waiting for the room just made
        if (job.changed.wait_until(lock, deadline) == std::cv_status::timeout) stalled_ = true;
    }
    job.changed.notify_all();  // there is room for more pictures
    return due;
}

VideoPlayer::Event VideoPlayer::Advance(std::string& error) {
    std::unique_lock lock(job_->mutex);
    std::optional<DecodedFrame> picture = TakeDuePicture(lock);
    if (picture) {
        target_->SwapFrame(picture->pixels);
        job_->pool.push_back(std::move(picture->pixels));
    }
    if (!job_->error.empty()) {
        error = clip_->name + ": " + job_->error;
        return Event::Error;
    }
    if (picture && !prepared_) {
        prepared_ = true;
        return Event::Prepared;
    }
    if (playing_ && job_->finished && job_->frames.empty() && time_ >= job_->endTime) return Event::EndReached;
    return Event::None;
}

void VideoPlayer::Update(double realDt) {
    if (!job_) return;
    if (playing_) time_ += realDt;
    std::string error;
    switch (Advance(error)) {
        case Event::None:
            break;
        case Event::Prepared:
            if (playWhenPrepared_) Play();
            if (OnPrepared) OnPrepared();
            break;
        case Event::EndReached:
            playing_ = false;
            if (sound_) sound_->SetPaused(true);
            if (OnEndReached) OnEndReached();
            break;
        case Event::Error:
            Stop();
            if (OnError) OnError(error);
            break;
    }
}

}  // namespace engine::video
