/*
 * Feeds pictures and sound through two FFmpeg encoders and interleaves their packets into one WebM
 * file. Calls must run in order: Open builds the encoders and writes the header, AddPicture is
 * repeated once per picture, and Finish flushes both encoders and writes the trailer. The whole
 * sound is handed over in Open and drawn on little by little, so the picture count is the clock
 * for both streams. Frames from either side pass through Encode and Drain, which share one packet
 * and one output context.
 */
#include "intro_generator/clip_writer.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace intro_generator {
namespace {

std::string Message(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

}  // namespace

struct ClipWriter::Impl {
    int width, height, fps;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* soundFrame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<float> sound;
    // soundWritten counts samples per channel, not floats. It moves in whole encoder frames, so it
    // can end beyond the sound's real length.
    std::int64_t pictures = 0, soundWritten = 0;
    // True only between a written header and the start of the trailer; AddPicture and Finish
    // refuse to work outside that span.
    bool headerWritten = false;

    // Also runs on a half-opened writer, since these calls accept null pointers. The output file
    // must be closed before the format context goes, because freeing the context does not close
    // it. The streams belong to that context and are not freed separately.
    ~Impl() {
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
    }

    // Needs `format` to exist already, as the container's flags shape the encoder's setup. On
    // failure the context stays in the caller's pointer and the destructor releases it.
    bool OpenEncoder(const char* name, AVCodecContext*& context, AVStream*& stream, bool isVideo,
                     std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) {
            error = std::string("this FFmpeg has no ") + name + " encoder";
            return false;
        }
        context = avcodec_alloc_context3(codec);
        if (isVideo) {
            context->width = width;
            context->height = height;
            context->time_base = {1, fps};
            context->framerate = {fps, 1};
            context->pix_fmt = AV_PIX_FMT_YUV420P;
            context->gop_size = fps * 2;
            // libvpx treats crf as pure constant quality only when the bit rate is zero; any other
            // value would act as a cap.
            context->bit_rate = 0;
            // Constant quality: flat procedural art needs few bits, fast motion gets what it needs.
            av_opt_set(context->priv_data, "crf", "36", 0);
            av_opt_set(context->priv_data, "deadline", "good", 0);
            av_opt_set(context->priv_data, "cpu-used", "4", 0);
            av_opt_set(context->priv_data, "row-mt", "1", 0);
            context->thread_count = 4;
        } else {
            context->sample_rate = SoundRate;
            av_channel_layout_default(&context->ch_layout, SoundChannels);
            context->sample_fmt = AV_SAMPLE_FMT_FLT;
            context->bit_rate = 64000;
            context->time_base = {1, SoundRate};
        }
        // Some containers keep codec headers in the file header instead of in the packets. The
        // encoder must know this before avcodec_open2.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int status = avcodec_open2(context, codec, nullptr);
        if (status < 0) {
            error = Message(std::string("cannot open ") + name, status);
            return false;
        }
        stream = avformat_new_stream(format, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, context) < 0) {
            error = "cannot add a stream";
            return false;
        }
        stream->time_base = context->time_base;
        return true;
    }

    // Takes out all packets that are ready. EAGAIN means the encoder wants more input and EOF that
    // it is fully flushed, so both count as success.
    bool Drain(AVCodecContext* context, AVStream* stream, std::string& error) {
        for (;;) {
            int status = avcodec_receive_packet(context, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
            if (status < 0) {
                error = Message("cannot encode", status);
                return false;
            }
            // Writing the header may change the stream's time base. WebM counts milliseconds, so
            // picture 3 at 30 fps goes from 3 (in 1/30 s) to 100.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            status = av_interleaved_write_frame(format, packet);
            if (status < 0) {
                error = Message("cannot write", status);
                return false;
            }
        }
    }

    // A null frame tells the encoder that no more input follows, which makes Drain return
    // everything it still holds.
    bool Encode(AVCodecContext* context, AVStream* stream, AVFrame* frame, std::string& error) {
        int status = avcodec_send_frame(context, frame);
        if (status < 0) {
            error = Message("cannot encode", status);
            return false;
        }
        return Drain(context, stream, error);
    }

    // The sound up to `until` samples, in the encoder's frame size (the last one padded with silence).
    bool WriteSound(std::int64_t until, std::string& error) {
        const int size = audio->frame_size > 0 ? audio->frame_size : 960;
        const auto total = static_cast<std::int64_t>(sound.size() / SoundChannels);
        // Whole frames only, so it may run past `until`. At 30 fps with 960-sample frames, the
        // first picture asks for 1600 samples and gets 1920; the second asks for 3200 and gets
        // 3840.
        while (soundWritten < std::min(until, total)) {
            // The encoder may still hold a reference to the last buffer, and writing into it would
            // alter sound already handed over.
            if (av_frame_make_writable(soundFrame) < 0) {
                error = "out of memory";
                return false;
            }
            auto* out = reinterpret_cast<float*>(soundFrame->data[0]);
            for (int i = 0; i < size * SoundChannels; ++i) {
                const std::size_t at = static_cast<std::size_t>(soundWritten) * SoundChannels + i;
                out[i] = at < sound.size() ? sound[at] : 0.0f;
            }
            soundFrame->pts = soundWritten;
            soundWritten += size;
            if (!Encode(audio, audioStream, soundFrame, error)) return false;
        }
        return true;
    }
};

ClipWriter::ClipWriter(int width, int height, int fps) : impl_(std::make_unique<Impl>()) {
    impl_->width = width;
    impl_->height = height;
    // At least 1, because the sound position is divided by fps.
    impl_->fps = std::max(1, fps);
}

// Defined here because unique_ptr can destroy Impl only where the type is complete.
ClipWriter::~ClipWriter() = default;

bool ClipWriter::Open(const std::filesystem::path& file, std::span<const float> sound, std::string& error) {
    Impl& m = *impl_;
    if (m.width <= 0 || m.height <= 0 || m.width % 2 || m.height % 2) {
        error = "the picture size must be even";
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);  // the encoders' banners are noise here
    // Copied, so the caller's span need not outlive this call.
    m.sound.assign(sound.begin(), sound.end());
    int status = avformat_alloc_output_context2(&m.format, nullptr, "webm", file.string().c_str());
    if (status < 0) {
        error = Message("cannot make a WebM file", status);
        return false;
    }
    // The encoders open before the file is created, so a missing encoder leaves no file behind.
    // Opening the audio one also settles frame_size, which the sound frame below needs.
    if (!m.OpenEncoder("libvpx-vp9", m.video, m.videoStream, true, error) ||
        !m.OpenEncoder("libopus", m.audio, m.audioStream, false, error))
        return false;
    m.picture = av_frame_alloc();
    m.soundFrame = av_frame_alloc();
    m.packet = av_packet_alloc();
    m.picture->format = AV_PIX_FMT_YUV420P;
    m.picture->width = m.width;
    m.picture->height = m.height;
    m.soundFrame->format = AV_SAMPLE_FMT_FLT;
    m.soundFrame->nb_samples = m.audio->frame_size > 0 ? m.audio->frame_size : 960;
    m.soundFrame->sample_rate = SoundRate;
    av_channel_layout_default(&m.soundFrame->ch_layout, SoundChannels);
    if (av_frame_get_buffer(m.picture, 0) < 0 || av_frame_get_buffer(m.soundFrame, 0) < 0) {
        error = "out of memory";
        return false;
    }
    // Same size in and out: this only converts BGRA to the planar YUV the encoder takes.
    m.scaler = sws_getContext(m.width, m.height, AV_PIX_FMT_BGRA, m.width, m.height, AV_PIX_FMT_YUV420P,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
    if ((status = avio_open(&m.format->pb, file.string().c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = Message("cannot create " + file.string(), status);
        return false;
    }
    if ((status = avformat_write_header(m.format, nullptr)) < 0) {
        error = Message("cannot write the header", status);
        return false;
    }
    m.headerWritten = true;
    return true;
}

bool ClipWriter::AddPicture(std::span<const std::uint8_t> bgra, std::string& error) {
    Impl& m = *impl_;
    if (!m.headerWritten || bgra.size() != static_cast<std::size_t>(m.width) * m.height * 4) {
        error = "a picture of the wrong size, or the clip is not open";
        return false;
    }
    // The sound runs a picture ahead, so the file interleaves the two closely.
    if (!m.WriteSound((m.pictures + 1) * ClipWriter::SoundRate / m.fps, error)) return false;
    if (av_frame_make_writable(m.picture) < 0) {
        error = "out of memory";
        return false;
    }
    const std::uint8_t* planes[1] = {bgra.data()};
    const int pitches[1] = {m.width * 4};
    sws_scale(m.scaler, planes, pitches, 0, m.height, m.picture->data, m.picture->linesize);
    // Timestamps are plain picture numbers, matching the encoder's 1/fps time base.
    m.picture->pts = m.pictures++;
    return m.Encode(m.video, m.videoStream, m.picture, error);
}

bool ClipWriter::Finish(std::string& error) {
    Impl& m = *impl_;
    if (!m.headerWritten) {
        error = "the clip is not open";
        return false;
    }
    // Sound is written only up to the end of the last picture, plus the rest of its frame;
    // anything longer is dropped. Both encoders are then flushed, as they may hold packets back.
    if (!m.WriteSound(m.pictures * ClipWriter::SoundRate / m.fps, error) ||
        !m.Encode(m.video, m.videoStream, nullptr, error) || !m.Encode(m.audio, m.audioStream, nullptr, error))
        return false;
    // Cleared before the trailer, so a second Finish or a late AddPicture is refused even if the
    // trailer fails.
    m.headerWritten = false;
    int status = av_write_trailer(m.format);
    if (status < 0) {
        error = Message("cannot finish the file", status);
        return false;
    }
    // Sets the pointer to null, so the destructor does not close the file again.
    avio_closep(&m.format->pb);
    return true;
}

}  // namespace intro_generator
