// Movies: a player that opens a file or bytes, plays in step with game time, shows its
// current frame as an RGBA texture and reports its end once.
// Backends: ffmpeg/ (decodes frames with libavformat/libavcodec/libswscale; the sound track
// plays through an audio device when given one) and headless/ (reads only the length from
// the container's header with its own small reader, needs no FFmpeg, decodes nothing).
#pragma once
#include "engine/media/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine::media {

class AudioDevice;

// Where a movie comes from; kept so a second reader (the sound track) can open it again.
struct MovieSource {
    std::string path;
    std::shared_ptr<const std::string> bytes; // when set, the movie is in memory
};

class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    // Opens a movie, closing the one before. False with *error when it cannot be read.
    virtual bool open(const std::string& path, std::string* error = nullptr) = 0;
    virtual bool openBytes(std::string bytes, std::string* error = nullptr) = 0;
    bool isOpen() const { return m_open; }

    // Plays from the start (also after the end or a stop).
    virtual void play() = 0;
    // Stops without an end event; the last frame stays.
    virtual void stop();
    bool isPlaying() const { return m_playing; }
    // Seconds, from the container's header (0 when it does not say).
    double length() const { return m_length; }
    double position() const { return m_position; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Moves playback on by dt game seconds; the end event fires from here.
    virtual void advance(double dt) = 0;

    // The frame to show, or null (none decoded yet, or a headless player).
    virtual const Texture* frame() const { return nullptr; }
    // Changes whenever the frame's pixels change.
    std::uint64_t frameSerial() const { return m_serial; }

    // Called once each time playback passes the end.
    void setOnEnd(std::function<void()> f) { m_onEnd = std::move(f); }
    // The device for the sound track and its volume (null: silent).
    void setAudio(AudioDevice* device, float volume = 1) {
        m_audio = device;
        m_volume = volume;
    }

protected:
    void ended(); // stops and fires the end event
    bool m_open = false;
    bool m_playing = false;
    double m_length = 0;
    double m_position = 0;
    int m_width = 0, m_height = 0;
    std::uint64_t m_serial = 0;
    AudioDevice* m_audio = nullptr;
    float m_volume = 1;

private:
    std::function<void()> m_onEnd;
};

enum class VideoBackend { Decoding, Headless };

// A player of that backend; without one, of the backend chosen for this run.
std::unique_ptr<VideoPlayer> createVideoPlayer(VideoBackend backend);
std::unique_ptr<VideoPlayer> createVideoPlayer();
// The backend of this run (set at start-up; decoding unless told otherwise).
void setVideoBackend(VideoBackend backend);
VideoBackend videoBackend();

} // namespace engine::media
