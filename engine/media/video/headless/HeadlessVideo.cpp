#include "engine/media/video/headless/HeadlessVideo.h"

#include "engine/core/Log.h"
#include "engine/media/video/Container.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace engine::media {

bool HeadlessVideo::open(const std::string& path, std::string* error) { return openSource(MovieSource{path, nullptr}, error); }

bool HeadlessVideo::openBytes(std::string bytes, std::string* error) {
    return openSource(MovieSource{{}, std::make_shared<const std::string>(std::move(bytes))}, error);
}

bool HeadlessVideo::openSource(const MovieSource& source, std::string* error) {
    stop();
    m_open = false;
    m_length = m_position = 0;
    m_width = m_height = 0;
    auto container = Container::open(source, error);
    if (!container) return false;
    m_length = container->headerLength();
    if (m_length <= 0) {
        // A header that does not say: the streams may (this may decode a little).
        std::string why;
        if (container->probeStreams(&why)) m_length = container->headerLength();
        if (m_length <= 0) logWarning("movie length unknown; it ends at once" + (why.empty() ? "" : ": " + why));
    }
    AVFormatContext* f = container->format();
    for (unsigned i = 0; i < f->nb_streams; ++i)
        if (f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m_width = f->streams[i]->codecpar->width;
            m_height = f->streams[i]->codecpar->height;
            break;
        }
    m_open = true;
    return true;
}

void HeadlessVideo::play() {
    if (!m_open) return;
    m_position = 0;
    m_playing = true;
}

void HeadlessVideo::advance(double dt) {
    if (!m_playing) return;
    m_position += dt;
    if (m_position >= m_length) {
        m_position = m_length;
        ended();
    }
}

} // namespace engine::media
