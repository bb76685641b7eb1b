// What every player shares, and the choice of backend for the run.
#include "engine/media/video/VideoPlayer.h"

#include "engine/media/video/ffmpeg/FfmpegVideo.h"
#include "engine/media/video/headless/HeadlessVideo.h"

namespace engine::media {

namespace {
VideoBackend g_backend = VideoBackend::Decoding;
}

void VideoPlayer::stop() { m_playing = false; }

void VideoPlayer::ended() {
    stop();
    // A copy: the handler may replace it (or open another movie and play again).
    if (auto f = m_onEnd) f();
}

std::unique_ptr<VideoPlayer> createVideoPlayer(VideoBackend backend) {
    if (backend == VideoBackend::Headless) return std::make_unique<HeadlessVideo>();
    return std::make_unique<FfmpegVideo>();
}

std::unique_ptr<VideoPlayer> createVideoPlayer() { return createVideoPlayer(g_backend); }
void setVideoBackend(VideoBackend backend) { g_backend = backend; }
VideoBackend videoBackend() { return g_backend; }

} // namespace engine::media
