// The headless video backend: reads the movie's length (and the picture size, when the
// header carries it) from the container without decoding a frame, and ends after that much
// game time.
#pragma once
#include "engine/media/video/VideoPlayer.h"

namespace engine::media {

struct MovieSource;

class HeadlessVideo : public VideoPlayer {
public:
    bool open(const std::string& path, std::string* error = nullptr) override;
    bool openBytes(std::string bytes, std::string* error = nullptr) override;
    void play() override;
    void advance(double dt) override;

private:
    bool openSource(const MovieSource& source, std::string* error);
};

} // namespace engine::media
