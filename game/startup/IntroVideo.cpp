// The intro movie.
#include "game/startup/IntroVideo.h"

#include "engine/core/Log.h"
#include "engine/render/VideoSurface.h"
#include "engine/scene/SceneManager.h"
#include "game/startup/DontDestroy.h"

namespace game {

using namespace engine::scene;

void IntroVideo::describe(Operations<IntroVideo>& ops) { ops.add("TouchScreen", &IntroVideo::TouchScreen); }

void IntroVideo::created() {
    // The picture goes on the child "IntroScreen" (above the panel's black ground) when there is one.
    Node* screen = node().child("IntroScreen");
    Node& target = screen ? *screen : node();
    m_surface = target.get<engine::render::VideoSurface>();
    if (!m_surface) m_surface = &target.add<engine::render::VideoSurface>();
    m_VideoPlayer = &m_surface->player();
    std::string error;
    if (moviePath.empty() || !m_VideoPlayer->open(moviePath, &error))
        engine::logError("IntroVideo: cannot open the movie " + moviePath + (error.empty() ? "" : ": " + error));
    m_surface->onEnd.listen([this](const std::string&) { GoMain(); });
}

void IntroVideo::shown() {
    // Without a movie the player would wait on an empty panel: go on at once.
    if (!m_VideoPlayer->isOpen()) return GoMain();
    m_VideoPlayer->play();
}

void IntroVideo::TouchScreen() {
    if (DontDestroy::ins) DontDestroy::ins->PlayButtonSound2();
    GoMain();
}

void IntroVideo::GoMain() {
    if (m_leaving) return;
    m_leaving = true;
    m_VideoPlayer->stop();
    SceneManager::current().load("Main");
}

} // namespace game
