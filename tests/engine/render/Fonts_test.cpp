// The fonts behind the renderer: metrics from the font files, and the bounded cache of
// rendered runs.
#include "engine/render/sdl/Fonts.h"
#include "engine/render/sdl/SdlRenderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace engine::render;

namespace {

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        fonts = Fonts::open(kDefaultRegularFont, kDefaultBoldFont, error);
        ASSERT_TRUE(fonts) << error;
        surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_TRUE(renderer) << SDL_GetError();
    }
    void TearDown() override {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    std::unique_ptr<Fonts> fonts;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

} // namespace

TEST_F(FontsTest, MetricsComeFromTheFaces) {
    FontKey regular{30, false}, bold{30, true}, big{60, false};
    EXPECT_GT(fonts->advance(regular, U'가'), fonts->advance(regular, U'i'));
    EXPECT_NEAR(fonts->advance(regular, U'가'), 30, 6) << "a syllable is about an em";
    EXPECT_GT(fonts->lineSkip(regular), 30);
    EXPECT_GT(fonts->ascent(big), fonts->ascent(regular));
    EXPECT_GE(fonts->measure(bold, "Hello"), fonts->measure(regular, "Hello"));
    // Measuring a piece agrees with the sum of its advances (no kerning in Hangul).
    EXPECT_NEAR(fonts->measure(regular, "한국어"), 3 * fonts->advance(regular, U'한'), 2);
}

TEST_F(FontsTest, RenderedRunsAreCachedWithinTheirBounds) {
    TextTextures cache(renderer, *fonts, 2);
    auto a = cache.get("하나", FontKey{24, false});
    ASSERT_TRUE(a);
    EXPECT_GT(a->width, 20);
    EXPECT_EQ(cache.get("하나", FontKey{24, false}), a);
    EXPECT_NE(cache.get("하나", FontKey{24, true}), a) << "bold is another run";
    cache.get("둘", FontKey{24, false});
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.renders(), 3u);
    cache.get("하나", FontKey{24, false}); // pushed out by the two after it
    EXPECT_EQ(cache.renders(), 4u);
    EXPECT_FALSE(cache.get("   ", FontKey{24, false})) << "blank runs draw nothing";

    TextTextures tight(renderer, *fonts, 100, 1); // a byte budget smaller than any run
    tight.get("셋", FontKey{24, false});
    tight.get("넷", FontKey{24, false});
    EXPECT_EQ(tight.size(), 1u);
    EXPECT_GT(tight.bytes(), 0u);
}
