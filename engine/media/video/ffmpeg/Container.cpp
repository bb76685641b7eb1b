/*
 * Opens a movie through libavformat, from a path or from bytes in memory, and finds its length.
 * FFmpeg's functions are called through ffmpeg::libraries(), so open() first checks that they
 * loaded. For bytes, FFmpeg pulls its data through readBytes() and seekBytes(), which share the
 * position m_at. probeStreams() is a separate step on an opened container, for stream details the
 * header may lack.
 */
#include "engine/media/video/ffmpeg/Container.h"
#include "engine/media/video/ffmpeg/Libraries.h"

#include "engine/core/Log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace engine::media {

std::string avErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg::libraries().av_strerror(code, buf, sizeof buf);
    return buf;
}

void routeFfmpegLog() {
    static bool routed = false;
    if (routed) return;
    routed = true;
    ffmpeg::libraries().av_log_set_level(AV_LOG_ERROR);
    ffmpeg::libraries().av_log_set_callback([](void* avcl, int level, const char* fmt, va_list args) {
        // A custom callback also receives messages above the set level, so it filters them itself;
        // larger numbers are less severe.
        if (level > AV_LOG_ERROR) return;
        char line[512];
        int prefix = 1;
        ffmpeg::libraries().av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &prefix);
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty()) logWarning("video: " + text);
    });
}

// Hands over at most what is left: with 100 bytes, m_at at 90 and size 32 it copies 10, and the
// next call returns AVERROR_EOF, FFmpeg's sign for the end.
int Container::readBytes(void* opaque, unsigned char* buf, int size) {
    auto* c = static_cast<Container*>(opaque);
    const std::string& b = *c->m_bytes;
    if (c->m_at >= b.size()) return AVERROR_EOF;
    std::size_t n = std::min(std::size_t(size), b.size() - c->m_at);
    std::memcpy(buf, b.data() + c->m_at, n);
    c->m_at += n;
    return int(n);
}

std::int64_t Container::seekBytes(void* opaque, std::int64_t offset, int whence) {
    auto* c = static_cast<Container*>(opaque);
    const auto size = std::int64_t(c->m_bytes->size());
    // With this flag FFmpeg asks for the total size, and the position must not move.
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = std::int64_t(c->m_at) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return AVERROR(EINVAL);
    }
    // Going exactly to the size is allowed; the next read then reports the end.
    if (to < 0 || to > size) return AVERROR(EINVAL);
    c->m_at = std::size_t(to);
    return to;
}

std::unique_ptr<Container> Container::open(const MovieSource& source, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (!ffmpeg::libraries().loaded) return fail(ffmpeg::libraries().error);
    routeFfmpegLog();
    // From here on, a failing return destroys the Container, whose destructor releases what was
    // made so far.
    std::unique_ptr<Container> c(new Container());
    c->m_format = ffmpeg::libraries().avformat_alloc_context();
    if (!c->m_format) return fail("out of memory");
    std::string url;
    if (source.bytes) {
        if (source.bytes->empty()) return fail("no movie data");
        // Shares ownership, so the bytes last as long as the callbacks may read them.
        c->m_bytes = source.bytes;
        constexpr int kBuffer = 32 * 1024;
        auto* buffer = static_cast<unsigned char*>(ffmpeg::libraries().av_malloc(kBuffer));
        if (!buffer) return fail("out of memory");
        // FFmpeg keeps c.get() for the callbacks, so the Container must stay at this address;
        // moving the unique_ptr does not change it. The 0 makes the context read-only.
        c->m_io = ffmpeg::libraries().avio_alloc_context(buffer, kBuffer, 0, c.get(), &Container::readBytes, nullptr,
                                                         &Container::seekBytes);
        // Without a context nothing owns the buffer yet, so it is freed by hand.
        if (!c->m_io) {
            ffmpeg::libraries().av_free(buffer);
            return fail("out of memory");
        }
        c->m_format->pb = c->m_io;
        // Marks the I/O context as the caller's, so closing the format leaves m_io to the
        // destructor.
        c->m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        url = source.path;
    }
    AVFormatContext* format = c->m_format;
    int rc = ffmpeg::libraries().avformat_open_input(&format, source.bytes ? nullptr : url.c_str(), nullptr, nullptr);
    if (rc < 0) {
        c->m_format = nullptr; // freed by avformat_open_input on failure
        return fail("cannot read the movie" + (source.bytes ? std::string() : " " + source.path) + ": " +
                    avErrorText(rc));
    }
    c->m_format = format;
    return c;
}

// The format goes first because it reads through m_io. The buffer is freed through m_io->buffer,
// as FFmpeg may have replaced the one open() allocated.
Container::~Container() {
    if (m_format) ffmpeg::libraries().avformat_close_input(&m_format);
    if (m_io) {
        ffmpeg::libraries().av_freep(&m_io->buffer);
        ffmpeg::libraries().avio_context_free(&m_io);
    }
}

// Prefers the container's own duration, in units of 1/AV_TIME_BASE s: 12500000 gives 12.5. Failing
// that, it takes the longest stream, each in its own time base: 900 at 1/30 gives 30 s. With
// neither known the result is 0.
double Container::headerLength() const {
    if (!m_format) return 0;
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        return double(m_format->duration) / AV_TIME_BASE;
    double longest = 0;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* s = m_format->streams[i];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            longest = std::max(longest, double(s->duration) * av_q2d(s->time_base));
    }
    return longest;
}

// Reads ahead into the movie, so it can cost far more than opening. A failure leaves the container
// open.
bool Container::probeStreams(std::string* error) {
    int rc = ffmpeg::libraries().avformat_find_stream_info(m_format, nullptr);
    if (rc < 0) {
        if (error) *error = "cannot read the movie's streams: " + avErrorText(rc);
        return false;
    }
    return true;
}

} // namespace engine::media
