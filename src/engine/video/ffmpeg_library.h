#pragma once
// FFmpeg's functions as the decoder uses them, opened the first time a clip is decoded rather than when
// the program starts: its five libraries pull in over a hundred more (every codec they were built with),
// which the loader would otherwise map and relocate before the first frame, although the decoder first
// runs on its own thread once the intro plays.
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace engine::video {

// X(function) for each library function the decoder calls.
// clang-format off
#define BRAKMOOR_FFMPEG_FUNCTIONS(X)                                                               \
    X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_find_best_stream)                \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_log_set_level) X(av_packet_alloc)    \
    X(av_packet_free) X(av_packet_unref) X(av_read_frame) X(av_strerror) X(avcodec_alloc_context3) \
    X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context)                      \
    X(avcodec_receive_frame) X(avcodec_send_packet) X(avformat_alloc_context)                      \
    X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input)                    \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)           \
    X(sws_freeContext) X(sws_getCachedContext) X(sws_scale)
// clang-format on

struct FFmpeg {
#define BRAKMOOR_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    BRAKMOOR_FFMPEG_FUNCTIONS(BRAKMOOR_FFMPEG_POINTER)
#undef BRAKMOOR_FFMPEG_POINTER
};

// The libraries, opened once for the whole process (any thread may ask, the first one opens them), with
// their log silenced: what goes wrong reaches the game as the clip's error. nullptr when they cannot be
// opened, with the reason in `error`.
const FFmpeg* OpenFFmpeg(std::string& error);

}  // namespace engine::video
