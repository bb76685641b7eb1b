/*
 * Plays a movie as a clock without pictures: opening takes length and size from the header, play
 * sets the clock to zero, and advance adds game time until the length is reached and ended() is
 * called.
 */
#include "engine/media/video/headless/HeadlessVideo.h"

#include "engine/core/Log.h"
#include "engine/media/video/headless/MovieHeader.h"

namespace engine::media {

bool HeadlessVideo::open(const std::string& path, std::string* error) {
    return openSource(MovieSource{path, nullptr}, error);
}

bool HeadlessVideo::openBytes(std::string bytes, std::string* error) {
    return openSource(MovieSource{{}, std::make_shared<const std::string>(std::move(bytes))}, error);
}

bool HeadlessVideo::openSource(const MovieSource& source, std::string* error) {
    stop();
    // Stays false until the header is read, so after a failed open play does nothing, even if an
    // earlier movie was open.
    m_open = false;
    m_length = m_position = 0;
    m_width = m_height = 0;
    std::optional<MovieHeader> header = readMovieHeader(source, error);
    if (!header) return false;
    m_length = header->length;
    if (m_length <= 0) logWarning("movie length unknown; it ends at once");
    m_width = header->width;
    m_height = header->height;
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
