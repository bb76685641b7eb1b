// The intro movie panel of the start-up screen: plays the movie (with its sound) when the
// panel is shown; its end, or a tap on it, opens "Main".
#pragma once
#include "engine/media/video/VideoPlayer.h"
#include "engine/scene/Controller.h"

#include <string>

namespace engine::render {
class VideoSurface;
}

namespace game {

class IntroVideo : public engine::scene::ControllerOf<IntroVideo> {
public:
    static void describe(engine::scene::Operations<IntroVideo>& ops);

    // The movie file (set by the app from its resources).
    static inline std::string moviePath;

    engine::media::VideoPlayer* m_VideoPlayer = nullptr;

    void created() override;
    void shown() override;
    // A tap anywhere on the movie: button sound 2, then "Main" at once.
    void TouchScreen();

private:
    void GoMain();
    engine::render::VideoSurface* m_surface = nullptr;
    bool m_leaving = false;
};

} // namespace game
