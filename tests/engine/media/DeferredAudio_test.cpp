// The sound device opened when first needed: nothing to act on before, the first sound opens it.
#include "engine/media/audio/DeferredAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace engine::media;

TEST(DeferredAudio, NothingHappensBeforeItOpensAndTheFirstSoundOpensIt) {
    DeferredAudio audio(true); // opens the recording device
    audio.update(1.0 / 60);
    audio.stop(1);
    audio.setVolume(1, 0.5f);
    EXPECT_FALSE(audio.isPlaying(1)) << "no voice before the device opens";
    auto theme = std::make_shared<AudioClip>();
    theme->name = "theme";
    theme->lengthSeconds = 0.5;
    VoiceId music = audio.play(theme, 0.4f, true);
    ASSERT_NE(music, 0u);
    audio.update(1.0);
    EXPECT_TRUE(audio.isPlaying(music));
    audio.prepare(); // already open: the voice goes on
    EXPECT_TRUE(audio.isPlaying(music));
    audio.stop(music);
    EXPECT_FALSE(audio.isPlaying(music));
}

// A prepared device opens off the frame thread: frames take it once it is open, and a sound
// played while it still opens waits for it rather than being lost.
TEST(DeferredAudio, APreparedDeviceOpensOnAThreadAndTheFirstSoundWaitsForIt) {
    auto theme = std::make_shared<AudioClip>();
    theme->name = "theme";
    theme->lengthSeconds = 0.5;
    {
        DeferredAudio audio(true);
        audio.prepare();
        audio.prepare(); // one opening
        VoiceId music = audio.play(theme, 0.4f, true);
        EXPECT_NE(music, 0u) << "played at once after prepare";
        EXPECT_TRUE(audio.isPlaying(music));
    }
    DeferredAudio audio(true);
    audio.prepare();
    for (int i = 0; i < 5000 && !audio.isOpen(); ++i) {
        audio.update(1.0 / 60);
        if (!audio.isOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(audio.isOpen()) << "taken by a frame once open";
}
