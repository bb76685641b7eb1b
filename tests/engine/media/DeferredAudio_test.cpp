// The sound device opened when first needed: nothing to act on before, the first sound opens it.
#include "engine/media/audio/DeferredAudio.h"

#include <gtest/gtest.h>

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
