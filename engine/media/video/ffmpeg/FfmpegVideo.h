// The decoding video backend on libavformat, libavcodec and libswscale. Frames are
// decoded on the game's thread as game time reaches them (a frame that is already late is
// skipped without being converted) and converted to RGBA. The sound track, if any, is
// decoded whole when the movie opens and plays as one clip on the audio device given.
#pragma once
#include "engine/media/audio/Audio.h"
#include "engine/media/video/VideoPlayer.h"
#include "engine/media/video/ffmpeg/Container.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace engine::media {

class FfmpegVideo : public VideoPlayer {
public:
    FfmpegVideo();
    ~FfmpegVideo() override;
    FfmpegVideo(const FfmpegVideo&) = delete;
    FfmpegVideo& operator=(const FfmpegVideo&) = delete;

    bool open(const std::string& path, std::string* error = nullptr) override;
    bool openBytes(std::string bytes, std::string* error = nullptr) override;
    void play() override;
    void stop() override;
    void advance(double dt) override;
    const Texture* frame() const override { return m_shown ? &m_frame : nullptr; }

    // The decoded sound track (null when the movie has none).
    const std::shared_ptr<AudioClip>& sound() const { return m_sound; }

private:
    bool openSource(const MovieSource& source, std::string* error);
    void close();
    bool decodeNext(); // into m_next; false at the end of the stream
    void showDue();    // shows the latest frame whose time has come
    bool convert(AVFrame* f);

    MovieSource m_source;
    std::unique_ptr<Container> m_container;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_next = nullptr;
    AVFrame* m_due = nullptr;
    SwsContext* m_sws = nullptr;
    int m_stream = -1;
    double m_timeBase = 0, m_startTime = 0, m_nextTime = 0, m_lastTime = 0;
    bool m_haveNext = false, m_demuxDone = false, m_eof = false, m_fresh = true, m_shown = false;
    Texture m_frame;
    std::shared_ptr<AudioClip> m_sound;
    VoiceId m_voice = 0;
};

} // namespace engine::media
