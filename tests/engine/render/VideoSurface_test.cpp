// A movie on a node: the world's frames move it on with game time, the renderer draws its
// frame over the node's rectangle, and its end reaches the component's event.
#include "engine/render/VideoSurface.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "tests/engine/media/video/MovieFixture.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::scene;
using engine::render::VideoSurface;

namespace {

// Each test gets a fresh movie file, a renderer without a window and a one-node world. Tests add
// the VideoSurface themselves, since the choice of player backend is what differs between them. An
// ASSERT that fails in SetUp keeps the test body from running.
class VideoSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        path = t.dir.file("intro.avi");
        ASSERT_TRUE(movie_fixture::writeMovie(path, movie_fixture::threeColours(), why)) << why;
        render::RenderOptions o;
        o.window = false;
        renderer = render::SdlRenderer::create(o, why);
        ASSERT_TRUE(renderer) << why;
        ASSERT_TRUE(t.world.scenes().loadFromText("V", R"({ "scene": "V", "nodes": [
          { "name": "Movie", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 100], "size": [720, 540] } } ] })"));
    }
    // Captures the whole scene anew on each call, so it shows the state after the latest frame or
    // play(). Pixels are four bytes each in rows of w, and the fourth byte is dropped. The check
    // is an EXPECT because ASSERT macros need a function returning void.
    std::array<int, 3> pixel(int x, int y) {
        std::vector<std::uint8_t> px;
        int w, h;
        std::string why;
        EXPECT_TRUE(renderer->capture(t.world.scenes(), px, w, h, why)) << why;
        const std::uint8_t* p = &px[std::size_t((y * w + x) * 4)];
        return {p[0], p[1], p[2]};
    }
    // Frames until the end event, at most five seconds of them.
    int framesToEnd(VideoSurface& v) {
        // A movie that never ends leaves the loop at 300 frames, far enough from the expected 72
        // to fail the callers' checks.
        bool ended = false;
        v.onEnd.listen([&](const std::string&) { ended = true; });
        int frames = 0;
        while (!ended && frames < 300) {
            t.world.runFrame();
            ++frames;
        }
        return frames;
    }

    // Declared before the renderer, so it is destroyed after it.
    testing_support::TestWorld t;
    std::unique_ptr<render::SdlRenderer> renderer;
    std::string path;
};

} // namespace

TEST_F(VideoSurfaceTest, DrawsTheCurrentFrameOverItsNodeAndEndsOnTime) {
    auto& video = t.find("Movie")->add<VideoSurface>(media::createVideoPlayer(media::VideoBackend::Decoding));
    ASSERT_TRUE(video.player().open(path));
    // (360, 370) is the centre of the node: 720 / 2 across, and 100 + 540 / 2 down.
    EXPECT_EQ(pixel(360, 370), (std::array<int, 3>{0, 0, 0})) << "nothing before it plays";
    video.player().play();
    auto red = pixel(360, 370);
    EXPECT_GT(red[0], 220);
    EXPECT_LT(red[1], 40);
    // The node starts at y = 100, so y = 50 lies above it.
    EXPECT_EQ(pixel(360, 50), (std::array<int, 3>{0, 0, 0})) << "outside the node";
    // 64 × 48 fitted into 720 × 540: the whole rectangle.
    EXPECT_GT(pixel(5, 105)[0], 200);
    t.world.runFrames(30); // half a second of game time
    EXPECT_GT(pixel(360, 370)[1], 200);
    int frames = framesToEnd(video);
    // The 30 frames already run count too: 72 frames at 60 a second are 1.2 seconds.
    EXPECT_NEAR(30 + frames, 72, 2);
    EXPECT_FALSE(video.player().isPlaying());
}

TEST_F(VideoSurfaceTest, HeadlessMovieDrawsNothingAndEndsAfterItsLength) {
    auto& video = t.find("Movie")->add<VideoSurface>(media::createVideoPlayer(media::VideoBackend::Headless));
    ASSERT_TRUE(video.player().open(path));
    video.player().play();
    EXPECT_EQ(pixel(360, 370), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NEAR(framesToEnd(video), 72, 2);
}

TEST_F(VideoSurfaceTest, SoundTrackPlaysOnTheWorldsAudioDevice) {
    movie_fixture::MovieSpec spec = movie_fixture::threeColours();
    spec.sound = true;
    std::string why, withSound = t.dir.file("voiced.avi");
    ASSERT_TRUE(movie_fixture::writeMovie(withSound, spec, why)) << why;
    {
        // The reference lives in its own block because loading the next scene destroys the
        // component.
        auto& video = t.find("Movie")->add<VideoSurface>(media::createVideoPlayer(media::VideoBackend::Decoding));
        ASSERT_TRUE(video.player().open(withSound));
        video.player().play();
        ASSERT_EQ(t.audio.plays().size(), 1u);
        EXPECT_EQ(t.audio.voices().size(), 1u);
    }
    // The node goes with its scene; the movie's voice stops with it.
    ASSERT_TRUE(t.world.scenes().loadFromText("Empty", R"({ "scene": "Empty", "nodes": [] })"));
    EXPECT_TRUE(t.audio.voices().empty());
}

TEST_F(VideoSurfaceTest, StopsWithTheGameClock) {
    auto& video = t.find("Movie")->add<VideoSurface>(media::createVideoPlayer(media::VideoBackend::Headless));
    ASSERT_TRUE(video.player().open(path));
    video.player().play();
    t.world.clock().setTimeScale(0);
    // 200 frames would outlast the movie nearly three times if it counted frames instead of game
    // time.
    t.world.runFrames(200);
    EXPECT_TRUE(video.player().isPlaying());
    t.world.clock().setTimeScale(1);
    // Still the full 72, so the stopped frames used up none of the movie.
    EXPECT_NEAR(framesToEnd(video), 72, 2);
}
