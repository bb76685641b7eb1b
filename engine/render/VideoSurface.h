// A movie on a node: the component owns a player, moves it on with game time every frame
// (in the update phase), its sound track plays on the world's audio device, and the renderer
// draws its current frame over the node's rectangle.
#pragma once
#include "engine/core/FrameLoop.h"
#include "engine/media/video/VideoPlayer.h"
#include "engine/scene/Widgets.h"

#include <memory>

namespace engine::render {

class VideoSurface : public scene::Component {
public:
    // Needs a world. Without a player, one of this run's backend.
    explicit VideoSurface(std::unique_ptr<media::VideoPlayer> player = {});
    ~VideoSurface() override;
    VideoSurface(const VideoSurface&) = delete;
    VideoSurface& operator=(const VideoSurface&) = delete;

    media::VideoPlayer& player() { return *m_player; }
    const media::VideoPlayer& player() const { return *m_player; }

    bool preserveAspect = true; // fit the frame inside the rectangle instead of stretching it
    scene::Event onEnd;         // the movie played to its end

private:
    std::unique_ptr<media::VideoPlayer> m_player;
    FrameLoop* m_loop;
    FrameLoop::HookId m_hook;
};

} // namespace engine::render
