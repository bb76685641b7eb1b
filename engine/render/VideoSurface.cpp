/*
 * Ties a video player to the current world's frame loop and audio for the component's lifetime.
 */
#include "engine/render/VideoSurface.h"

#include "engine/scene/World.h"

namespace engine::render {

VideoSurface::VideoSurface(std::unique_ptr<media::VideoPlayer> player)
    : m_player(player ? std::move(player) : media::createVideoPlayer()), m_loop(&scene::World::current().loop()) {
    m_player->setOnEnd([this] { onEnd.fire(); });
    m_player->setAudio(&scene::World::current().audio());
    m_hook = m_loop->on(Phase::Update, [this] { m_player->advance(m_loop->clock().deltaTime()); });
}

VideoSurface::~VideoSurface() {
    // The hook captures this, so it must leave the loop before the player is destroyed.
    m_loop->remove(m_hook);
    m_player->stop();
}

} // namespace engine::render
