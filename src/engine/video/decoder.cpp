/*
 * Turns a clip file into scaled pictures and interleaved float sound on a detached thread. Each
 * thread runs one clip: it opens the file and its tracks, feeds each packet to the decoder of its
 * track, then drains the decoders. Pictures go into the job's bounded queue under its mutex, sound
 * straight to the job's audio stream. The queue sets the pace: when it is full, the thread sleeps
 * until `changed` is notified after a picture was taken or `abort` was set. The error and
 * `finished` are published together at the end.
 */
#include "engine/video/decoder.h"

#include <thread>

#include "engine/video/ffmpeg_library.h"

namespace engine::video {
namespace {

// Raised by the starting thread and lowered by the worker, hence atomic.
std::atomic<int> running{0};

// A stop request reaches the library in the middle of a read or a probe through this callback.
int Interrupted(void* job) {
    // A nonzero answer makes the library give up a blocking call. The job's mutex is not taken
    // here, which is why `abort` is atomic.
    return static_cast<DecodeJob*>(job)->abort.load() ? 1 : 0;
}

// One track's decoder. `index` stays -1 until the codec is open; no packet carries a negative
// stream index, so a track that failed to open is passed over in Run.
struct StreamDecoder {
    int index = -1;
    AVCodecContext* context = nullptr;
    // Seconds per timestamp unit: at 1/1000, a timestamp of 67 is 0.067 s.
    double timeBase = 0;
};

// Decodes one clip, from opening the file to its last frame. Every library object is owned here and
// freed by the destructor, whichever way decoding ends.
class ClipDecoder {
  public:
    ClipDecoder(const FFmpeg& ff, DecodeJob& job) : ff_(ff), job_(job) {}
    ~ClipDecoder() {
        // These library calls accept pointers that are still null, so this also works when Open
        // gave up halfway.
        ff_.avcodec_free_context(&video_.context);
        ff_.avcodec_free_context(&audio_.context);
        ff_.av_frame_free(&frame_);
        ff_.av_packet_free(&packet_);
        ff_.sws_freeContext(scaler_);
        ff_.swr_free(&resampler_);
        ff_.avformat_close_input(&format_);
    }

    // The clip's error message, empty when it was decoded to its end (or stopped).
    std::string Run() {
        if (std::string error = Open(); !error.empty()) return error;
        frame_ = ff_.av_frame_alloc();
        packet_ = ff_.av_packet_alloc();
        if (!frame_ || !packet_) return "out of memory";
        while (!job_.abort) {
            int read = ff_.av_read_frame(format_, packet_);
            if (read == AVERROR_EOF) break;
            if (read < 0) return Message(read);
            std::string error;
            if (packet_->stream_index == video_.index) error = Feed(video_, packet_);
            else if (packet_->stream_index == audio_.index) error = Feed(audio_, packet_);
            // Released before the error is looked at, so that both paths free the packet's data,
            // as they do for packets of other tracks.
            ff_.av_packet_unref(packet_);
            if (!error.empty()) return error;
        }
        // A stop seen here skips the drain and reports no error.
        if (job_.abort) return {};
        // Empty packets drain what the decoders still hold.
        if (std::string error = Feed(video_, nullptr); !error.empty()) return error;
        // An error in the last of the sound is dropped: the video has been drained by now.
        if (audio_.context) Feed(audio_, nullptr);
        if (!anyPicture_) return "the clip holds no picture";
        return {};
    }

  private:
    std::string Message(int code) const {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        ff_.av_strerror(code, text, sizeof text);
        return text;
    }

    std::string Open() {
        format_ = ff_.avformat_alloc_context();
        if (!format_) return "out of memory";
        // Set before the file is opened, since opening can block as well.
        format_->interrupt_callback = {Interrupted, &job_};
        int status = ff_.avformat_open_input(&format_, job_.file.string().c_str(), nullptr, nullptr);
        if (status < 0) return Message(status);  // the library frees format_ on failure
        if ((status = ff_.avformat_find_stream_info(format_, nullptr)) < 0) return Message(status);
        if (std::string error = OpenStream(AVMEDIA_TYPE_VIDEO, video_); !error.empty()) return error;
        // A clip without sound plays silently; the sound is decoded only when someone listens.
        if (job_.audio && OpenStream(AVMEDIA_TYPE_AUDIO, audio_).empty()) OpenResampler();
        return {};
    }

    std::string OpenStream(AVMediaType type, StreamDecoder& decoder) {
        const AVCodec* codec = nullptr;
        int index = ff_.av_find_best_stream(format_, type, -1, -1, &codec, 0);
        if (index < 0) return type == AVMEDIA_TYPE_VIDEO ? "the clip holds no video track" : Message(index);
        AVStream* stream = format_->streams[index];
        decoder.context = ff_.avcodec_alloc_context3(codec);
        if (!decoder.context) return "out of memory";
        int status = ff_.avcodec_parameters_to_context(decoder.context, stream->codecpar);
        // Two threads keep a 720 x 1280 picture well ahead of the screen without crowding the game.
        decoder.context->thread_count = 2;
        // The thread count takes effect only when it is set before this call.
        if (status >= 0) status = ff_.avcodec_open2(decoder.context, codec, nullptr);
        if (status < 0) return Message(status);
        decoder.index = index;
        decoder.timeBase = av_q2d(stream->time_base);
        return {};
    }

    // Prepares the conversion from the track's own sample format to interleaved floats at the
    // audio stream's rate and channel count. On failure the index goes back to -1, so Run sends
    // the sound decoder no more packets.
    void OpenResampler() {
        AVChannelLayout out{};
        ff_.av_channel_layout_default(&out, job_.audio->Channels());
        int status = ff_.swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_FLT, job_.audio->Rate(),
                                         &audio_.context->ch_layout, audio_.context->sample_fmt,
                                         audio_.context->sample_rate, 0, nullptr);
        ff_.av_channel_layout_uninit(&out);
        if (status < 0 || ff_.swr_init(resampler_) < 0) {
            ff_.swr_free(&resampler_);
            audio_.index = -1;  // silent, but the pictures still play
        }
    }

    // Sends one packet, or null to start the drain, then takes out the frames that are ready. One
    // packet may yield none or several. Reading until the decoder asks for more input is what
    // leaves it able to accept the next packet.
    std::string Feed(StreamDecoder& decoder, const AVPacket* packet) {
        int status = ff_.avcodec_send_packet(decoder.context, packet);
        // A damaged packet costs its frame, not the clip.
        if (status == AVERROR_INVALIDDATA) return {};
        if (status < 0 && status != AVERROR_EOF) return Message(status);
        while (!job_.abort) {
            status = ff_.avcodec_receive_frame(decoder.context, frame_);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return {};
            if (status == AVERROR_INVALIDDATA) continue;
            if (status < 0) return Message(status);
            if (&decoder == &video_) DeliverPicture();
            else DeliverSound();
            ff_.av_frame_unref(frame_);
        }
        return {};
    }

    // Seconds from the track's start: at a time base of 1/1000, a start of 40 and a timestamp of
    // 107 give 0.067. A frame without a timestamp gets the time of the last picture.
    double FrameTime(const StreamDecoder& decoder) const {
        const std::int64_t pts = frame_->best_effort_timestamp;
        const std::int64_t start = format_->streams[decoder.index]->start_time;
        if (pts == AV_NOPTS_VALUE) return lastTime_;
        return static_cast<double>(pts - (start == AV_NOPTS_VALUE ? 0 : start)) * decoder.timeBase;
    }

    void DeliverPicture() {
        std::vector<std::uint8_t> pixels;
        {
            std::unique_lock lock(job_.mutex);
            // Only this thread adds pictures, so the room found here is still there at the push
            // below, although the lock is released during the slow scaling.
            job_.changed.wait(lock, [this] { return job_.abort || job_.frames.size() < job_.capacity; });
            if (job_.abort) return;
            if (!job_.pool.empty()) {
                pixels = std::move(job_.pool.back());
                job_.pool.pop_back();
            }
        }
        // Four bytes a pixel, multiplied as size_t because of the cast: 720 x 1280 needs 3,686,400
        // bytes.
        pixels.resize(static_cast<std::size_t>(job_.width) * job_.height * 4);
        // Keeps the same scaler while the frame's size and format stay the same, and replaces it
        // when they change within the clip.
        scaler_ = ff_.sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                       static_cast<AVPixelFormat>(frame_->format), job_.width, job_.height,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) return;
        std::uint8_t* planes[4] = {pixels.data()};
        int pitches[4] = {job_.width * 4};
        ff_.sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, pitches);

        const double time = FrameTime(video_);
        double length = frame_->pkt_duration > 0 ? static_cast<double>(frame_->pkt_duration) * video_.timeBase : 0;
        // Without a duration, the gap since the previous picture stands in: 0.100 after 0.060
        // gives 0.040. With no gap either, as for a first picture at 0, it is a thirtieth of a
        // second. This has to come before `lastTime_` is updated.
        if (length <= 0) length = time > lastTime_ ? time - lastTime_ : 1.0 / 30;
        lastTime_ = time;
        anyPicture_ = true;
        std::lock_guard lock(job_.mutex);
        job_.frames.push_back({time, std::move(pixels)});
        // The maximum keeps the end from moving back when a picture carries an earlier time.
        job_.endTime = std::max(job_.endTime, time + length);
        job_.changed.notify_all();
    }

    void DeliverSound() {
        // The final drain goes by the decoder's context, not its index, so frames can arrive here
        // even without a resampler.
        if (!resampler_ || audio_.index < 0) return;
        // An upper bound in samples per channel: 1024 for two channels needs 2048 floats. The
        // count really made, also per channel, may be lower.
        const int room = ff_.swr_get_out_samples(resampler_, frame_->nb_samples);
        if (room <= 0) return;
        sound_.resize(static_cast<std::size_t>(room) * job_.audio->Channels());
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(sound_.data())};
        const int made = ff_.swr_convert(resampler_, out, room,
                                         const_cast<const std::uint8_t**>(frame_->extended_data),
                                         frame_->nb_samples);
        if (made > 0)
            job_.audio->Push(std::span<const float>(sound_.data(), static_cast<std::size_t>(made) *
                                                                       job_.audio->Channels()));
    }

    const FFmpeg& ff_;
    DecodeJob& job_;
    AVFormatContext* format_ = nullptr;
    StreamDecoder video_, audio_;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<float> sound_;
    double lastTime_ = 0;
    bool anyPicture_ = false;
};

// The thread's body. Its own reference keeps the job alive after the player has dropped its one. A
// failure to open the libraries is reported like any other error of the clip.
void Decode(std::shared_ptr<DecodeJob> job) {
    std::string error;
    // The first clip's thread opens the libraries, so nothing else waits for them.
    if (const FFmpeg* ff = OpenFFmpeg(error)) {
        ClipDecoder decoder(*ff, *job);
        error = decoder.Run();
    }
    {
        // The ClipDecoder is already destroyed here, so the file is closed before anyone sees
        // `finished`. Setting both fields under one lock means a reader that sees `finished` also
        // sees the error.
        std::lock_guard lock(job->mutex);
        job->error = std::move(error);
        job->finished = true;
        job->changed.notify_all();
    }
    --running;
}

}  // namespace

void StartDecoding(std::shared_ptr<DecodeJob> job) {
    // Counted before the thread exists, so RunningDecoders cannot miss one that has yet to run.
    ++running;
    std::thread(Decode, std::move(job)).detach();
}

int RunningDecoders() {
    return running.load();
}

}  // namespace engine::video
