/*
 * Plays a movie's pictures against game time and its sound as one prepared clip. Opening builds
 * the demuxer, the decoder, a packet and two frames, then decodes the sound through a second
 * container. After that each advance moves the position and calls showDue, which has decodeNext
 * fill m_next, holds that frame until its time comes, moves it to m_due and converts only the last
 * one due into the RGBA texture. play needs a successful open, and a repeated play rewinds first
 * because the demuxer and decoder have moved on.
 */
#include "engine/media/video/ffmpeg/FfmpegVideo.h"
#include "engine/media/video/ffmpeg/Container.h"
#include "engine/media/video/ffmpeg/Libraries.h"

#include "engine/core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine::media {

namespace {

// One sample of any packed or planar format as -1 … 1.
float sampleAt(const AVFrame* f, AVSampleFormat fmt, int channels, int index, int channel) {
    const bool planar = ffmpeg::libraries().av_sample_fmt_is_planar(fmt) != 0;
    const int bytes = ffmpeg::libraries().av_get_bytes_per_sample(fmt);
    // Planar formats keep a buffer per channel, packed ones interleave the channels in one. In
    // packed stereo S16, index 3 of channel 1 lies at byte (3 * 2 + 1) * 2 = 14.
    const std::uint8_t* p =
        planar ? f->extended_data[channel] + std::size_t(index) * std::size_t(bytes)
               : f->extended_data[0] +
                     (std::size_t(index) * std::size_t(channels) + std::size_t(channel)) * std::size_t(bytes);
    // Asking for the packed twin of the format lets one case serve both layouts.
    switch (ffmpeg::libraries().av_get_packed_sample_fmt(fmt)) {
    // Unsigned bytes are silent at 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
    case AV_SAMPLE_FMT_U8: return (float(*p) - 128.f) / 128.f;
    case AV_SAMPLE_FMT_S16: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 32768.f;
    }
    case AV_SAMPLE_FMT_S32: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return float(double(v) / 2147483648.0);
    }
    case AV_SAMPLE_FMT_S64: {
        std::int64_t v;
        std::memcpy(&v, p, 8);
        return float(double(v) / 9223372036854775808.0);
    }
    case AV_SAMPLE_FMT_FLT: {
        float v;
        std::memcpy(&v, p, 4);
        // Float samples are not scaled and may lie beyond -1 … 1; decodeSound clamps them.
        return v;
    }
    case AV_SAMPLE_FMT_DBL: {
        double v;
        std::memcpy(&v, p, 8);
        return float(v);
    }
    default: return 0;
    }
}

// The whole sound track as a clip of 16-bit samples (up to two channels), or null.
std::shared_ptr<AudioClip> decodeSound(const MovieSource& source) {
    // A container of its own, so that reading to the end for sound does not move the picture's
    // read position. No error text is asked for, as a null clip only means a silent movie.
    auto container = Container::open(source, nullptr);
    if (!container || !container->probeStreams(nullptr)) return nullptr;
    AVFormatContext* fmt = container->format();
    const AVCodec* codec = nullptr;
    int stream = ffmpeg::libraries().av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return nullptr;
    AVCodecContext* ctx = ffmpeg::libraries().avcodec_alloc_context3(codec);
    AVPacket* packet = ffmpeg::libraries().av_packet_alloc();
    AVFrame* frame = ffmpeg::libraries().av_frame_alloc();
    std::vector<std::int16_t> pcm;
    int channels = 0, rate = 0;
    // The chain stops at the first failure; the decoding below is then skipped but the frees are
    // still reached.
    bool ok = ctx && packet && frame &&
              ffmpeg::libraries().avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar) >= 0 &&
              ffmpeg::libraries().avcodec_open2(ctx, codec, nullptr) >= 0;
    auto drain = [&] {
        while (ffmpeg::libraries().avcodec_receive_frame(ctx, frame) == 0) {
            int inChannels = frame->ch_layout.nb_channels;
            if (inChannels <= 0) continue;
            // The first frame fixes the channel count and rate of the clip. Of six input channels
            // the first two are kept, without mixing.
            if (!channels) {
                channels = std::min(inChannels, 2);
                rate = frame->sample_rate;
            }
            auto sf = AVSampleFormat(frame->format);
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int ch = 0; ch < channels; ++ch) {
                    // Should a later frame be mono after a stereo start, its one channel fills
                    // both, which keeps the interleaving intact.
                    float v = sampleAt(frame, sf, inChannels, i, std::min(ch, inChannels - 1));
                    // Clamping comes first because a sample of 1.5 would not fit 16 bits; it
                    // becomes 32767.
                    pcm.push_back(std::int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f)));
                }
            ffmpeg::libraries().av_frame_unref(frame);
        }
    };
    while (ok && ffmpeg::libraries().av_read_frame(fmt, packet) >= 0) {
        if (packet->stream_index == stream && ffmpeg::libraries().avcodec_send_packet(ctx, packet) >= 0) drain();
        ffmpeg::libraries().av_packet_unref(packet);
    }
    if (ok) {
        // A null packet tells the decoder that no more input comes, so it gives up the frames it
        // still holds.
        ffmpeg::libraries().avcodec_send_packet(ctx, nullptr);
        drain();
    }
    // These accept null pointers, so a partly failed allocation is cleaned up here too.
    ffmpeg::libraries().av_frame_free(&frame);
    ffmpeg::libraries().av_packet_free(&packet);
    ffmpeg::libraries().avcodec_free_context(&ctx);
    if (pcm.empty() || channels == 0 || rate <= 0) return nullptr;

    auto clip = clipFromSamples("movie sound", pcm, rate, channels);
    if (!clip) logWarning("movie sound unusable");
    return clip;
}

} // namespace

FfmpegVideo::FfmpegVideo() = default;

FfmpegVideo::~FfmpegVideo() { close(); }

// Returns to the state before any open. openSource also calls this halfway through a failed open,
// so any of the pointers may still be null.
void FfmpegVideo::close() {
    if (ffmpeg::libraries().loaded) { // else nothing was ever made
        if (m_sws) ffmpeg::libraries().sws_freeContext(m_sws);
        ffmpeg::libraries().av_frame_free(&m_next);
        ffmpeg::libraries().av_frame_free(&m_due);
        ffmpeg::libraries().av_packet_free(&m_packet);
        ffmpeg::libraries().avcodec_free_context(&m_codec);
    }
    // FFmpeg's other free calls clear the pointer they are given; sws_freeContext takes it by
    // value, so it is cleared here.
    m_sws = nullptr;
    m_container.reset();
    m_sound.reset();
    m_open = m_playing = m_shown = m_haveNext = m_demuxDone = m_eof = false;
    m_fresh = true;
    m_stream = -1;
    m_length = m_position = 0;
    m_width = m_height = 0;
}

bool FfmpegVideo::open(const std::string& path, std::string* error) {
    return openSource(MovieSource{path, nullptr}, error);
}

// The bytes move into a shared read-only string, so copies of the source such as m_source share
// one buffer.
bool FfmpegVideo::openBytes(std::string bytes, std::string* error) {
    return openSource(MovieSource{{}, std::make_shared<const std::string>(std::move(bytes))}, error);
}

bool FfmpegVideo::openSource(const MovieSource& source, std::string* error) {
    // The old voice is stopped before close drops the clip it plays.
    stop();
    close();
    // The text is taken by value because it may be a copy of *error itself.
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        close();
        return false;
    };
    m_source = source;
    m_container = Container::open(source, error);
    if (!m_container) return fail(error ? *error : std::string("cannot read the movie"));
    std::string why;
    if (!m_container->probeStreams(&why)) return fail(why);
    AVFormatContext* fmt = m_container->format();
    const AVCodec* codec = nullptr;
    m_stream = ffmpeg::libraries().av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec) return fail("the movie has no picture stream this build can decode");
    AVStream* st = fmt->streams[m_stream];
    m_codec = ffmpeg::libraries().avcodec_alloc_context3(codec);
    if (!m_codec) return fail("out of memory");
    int rc = ffmpeg::libraries().avcodec_parameters_to_context(m_codec, st->codecpar);
    if (rc >= 0) {
        // Must be set before avcodec_open2, which creates the threads.
        m_codec->thread_count = 0; // as many as the machine has
        rc = ffmpeg::libraries().avcodec_open2(m_codec, codec, nullptr);
    }
    if (rc < 0) return fail("cannot start the picture decoder: " + avErrorText(rc));
    m_packet = ffmpeg::libraries().av_packet_alloc();
    m_next = ffmpeg::libraries().av_frame_alloc();
    m_due = ffmpeg::libraries().av_frame_alloc();
    if (!m_packet || !m_next || !m_due) return fail("out of memory");
    // Time stamps count ticks of the stream's time base: at 1/90000, 180000 ticks are 2 seconds.
    // The stream's start time is subtracted later so that its first picture falls at position 0.
    m_timeBase = av_q2d(st->time_base);
    m_startTime = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * m_timeBase : 0;
    m_length = m_container->headerLength();
    m_width = m_codec->width;
    m_height = m_codec->height;
    m_frame.name = source.path.empty() ? std::string("movie") : source.path;
    m_sound = decodeSound(source);
    m_open = true;
    return true;
}

void FfmpegVideo::play() {
    if (!m_open) return;
    stop();
    if (!m_fresh) {
        // Back to the start: the demuxer, the decoder and the frame waiting to be shown.
        const AVStream* st = m_container->format()->streams[m_stream];
        // Seeking backward lands on a key frame at or before the start, from which decoding can
        // begin.
        ffmpeg::libraries().av_seek_frame(m_container->format(), m_stream,
                                          st->start_time != AV_NOPTS_VALUE ? st->start_time : 0, AVSEEK_FLAG_BACKWARD);
        // Besides dropping old pictures, this takes the decoder out of its drained state; without
        // it a replay would meet the end of the stream at once.
        ffmpeg::libraries().avcodec_flush_buffers(m_codec);
        ffmpeg::libraries().av_frame_unref(m_next);
        m_haveNext = m_demuxDone = m_eof = false;
    }
    m_fresh = false;
    m_position = 0;
    m_lastTime = 0;
    m_playing = true;
    showDue();
    if (m_sound && m_audio) m_voice = m_audio->play(m_sound, m_volume, false);
}

void FfmpegVideo::stop() {
    if (m_voice && m_audio) m_audio->stop(m_voice);
    m_voice = 0;
    VideoPlayer::stop();
}

void FfmpegVideo::advance(double dt) {
    if (!m_playing) return;
    // A negative step counts as zero, since decoding only runs forward.
    m_position += std::max(0.0, dt);
    showDue();
    // A known length decides the end by the clock alone: with 10 seconds in the header and the
    // last frame at 9.8, that picture stays up until 10. With length 0 the movie ends when the
    // decoder is finished and no frame waits.
    bool over = m_length > 0 ? m_position >= m_length : (m_eof && !m_haveNext);
    if (over) {
        if (m_length > 0) m_position = m_length;
        ended();
    }
}

// Asks the decoder for a frame first and feeds it one packet only when it wants more, so it has
// room for each packet sent. Call it only while m_haveNext is false, as m_next is overwritten.
bool FfmpegVideo::decodeNext() {
    AVFormatContext* fmt = m_container->format();
    for (;;) {
        int rc = ffmpeg::libraries().avcodec_receive_frame(m_codec, m_next);
        if (rc == 0) {
            std::int64_t ts = m_next->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                m_nextTime = double(ts) * m_timeBase - m_startTime;
            } else {
                // Without a time stamp the frame follows the previous one by one frame length: at
                // 50 frames a second, 2.00 is followed by 2.02. An unknown rate counts as 25.
                m_nextTime = m_lastTime + (m_codec->framerate.num > 0 ? 1.0 / av_q2d(m_codec->framerate) : 1.0 / 25);
            }
            m_lastTime = m_nextTime;
            m_haveNext = true;
            return true;
        }
        if (rc == AVERROR_EOF) {
            m_eof = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            logWarning("movie decoding stopped: " + avErrorText(rc));
            m_eof = true;
            return false;
        }
        // A decoder still asking for input after the drain would otherwise keep this loop going
        // forever.
        if (m_demuxDone) {
            m_eof = true;
            return false;
        }
        rc = ffmpeg::libraries().av_read_frame(fmt, m_packet);
        // Any read failure counts as the end of the file, not only a regular one.
        if (rc < 0) {
            ffmpeg::libraries().avcodec_send_packet(m_codec, nullptr); // drain what the decoder holds
            m_demuxDone = true;
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            int sent = ffmpeg::libraries().avcodec_send_packet(m_codec, m_packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) logWarning("bad movie packet skipped: " + avErrorText(sent));
        }
        ffmpeg::libraries().av_packet_unref(m_packet);
    }
}

void FfmpegVideo::showDue() {
    bool fresh = false;
    // With frames at 0.04, 0.08 and 0.12 and the position at 0.10, the first is replaced in m_due
    // by the second, which is converted, and the third waits in m_next.
    for (;;) {
        if (!m_haveNext && !decodeNext()) break;
        // The first frame shows at once, whatever its time stamp.
        if (m_nextTime > m_position + 1e-6 && (m_shown || fresh)) break;
        // av_frame_move_ref overwrites its target without releasing it, so m_due is emptied first;
        // m_next is left blank for the next decode.
        ffmpeg::libraries().av_frame_unref(m_due);
        ffmpeg::libraries().av_frame_move_ref(m_due, m_next);
        m_haveNext = false;
        fresh = true;
    }
    // m_serial rises once per converted picture, not per decoded one, and frame() stays null until
    // a first conversion succeeds.
    if (fresh && convert(m_due)) {
        m_shown = true;
        ++m_serial;
    }
}

bool FfmpegVideo::convert(AVFrame* f) {
    if (f->width <= 0 || f->height <= 0) return false;
    // The picture size may change within a stream, so the buffer follows the frame and not the
    // size found at opening.
    if (m_frame.width != f->width || m_frame.height != f->height) {
        m_frame.width = f->width;
        m_frame.height = f->height;
        m_frame.rgba.assign(std::size_t(f->width) * std::size_t(f->height) * 4, 0);
        m_width = f->width;
        m_height = f->height;
    }
    // Reuses the context while size and format stay the same and otherwise frees it and makes
    // another, so the result must replace m_sws.
    m_sws =
        ffmpeg::libraries().sws_getCachedContext(m_sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                                 f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws) {
        logWarning("cannot convert the movie's pictures");
        return false;
    }
    std::uint8_t* dst[4] = {m_frame.rgba.data(), nullptr, nullptr, nullptr};
    // Rows are packed without padding: a width of 640 gives 2560 bytes a row, matching the size of
    // m_frame.rgba.
    int stride[4] = {f->width * 4, 0, 0, 0};
    ffmpeg::libraries().sws_scale(m_sws, f->data, f->linesize, 0, f->height, dst, stride);
    return true;
}

} // namespace engine::media
