// The video libraries, opened when the first video opens rather than at start-up: linking
// them would load them and the hundred codec libraries they pull in before the first frame.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace engine::media::ffmpeg {

// One function a line: the formatter would pack the list into a staircase.
// clang-format off
#define QUORVEL_FFMPEG_FUNCTIONS(X) \
    X(util, av_free) \
    X(util, av_freep) \
    X(util, av_malloc) \
    X(util, av_strerror) \
    X(util, av_log_set_level) \
    X(util, av_log_set_callback) \
    X(util, av_log_format_line2) \
    X(util, av_frame_alloc) \
    X(util, av_frame_free) \
    X(util, av_frame_unref) \
    X(util, av_frame_move_ref) \
    X(util, av_get_bytes_per_sample) \
    X(util, av_get_packed_sample_fmt) \
    X(util, av_sample_fmt_is_planar) \
    X(codec, av_packet_alloc) \
    X(codec, av_packet_free) \
    X(codec, av_packet_unref) \
    X(codec, avcodec_alloc_context3) \
    X(codec, avcodec_free_context) \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_open2) \
    X(codec, avcodec_send_packet) \
    X(codec, avcodec_receive_frame) \
    X(codec, avcodec_flush_buffers) \
    X(format, avformat_alloc_context) \
    X(format, avformat_open_input) \
    X(format, avformat_find_stream_info) \
    X(format, avformat_close_input) \
    X(format, avio_alloc_context) \
    X(format, avio_context_free) \
    X(format, av_find_best_stream) \
    X(format, av_read_frame) \
    X(format, av_seek_frame) \
    X(scale, sws_getCachedContext) \
    X(scale, sws_scale) \
    X(scale, sws_freeContext)
// clang-format on

struct Libraries {
    bool loaded = false;
    std::string error; // why they are not
#define QUORVEL_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    QUORVEL_FFMPEG_FUNCTIONS(QUORVEL_FFMPEG_POINTER)
#undef QUORVEL_FFMPEG_POINTER
};

// Opened on the first call (from any thread); kept open for the program's life.
const Libraries& libraries();

} // namespace engine::media::ffmpeg
