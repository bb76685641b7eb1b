// The recording audio backend: voices end after their clip, loops go on, plays are recorded.
#include "engine/media/audio/headless/HeadlessAudio.h"

#include <gtest/gtest.h>

using namespace engine::media;

namespace {
std::shared_ptr<const AudioClip> clip(const char* name, double seconds) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->lengthSeconds = seconds;
    return c;
}
} // namespace

TEST(HeadlessAudio, OneShotEndsAfterItsLengthLoopGoesOn) {
    HeadlessAudio audio;
    VoiceId shot = audio.play(clip("click", 0.5), 1.0f, false);
    VoiceId music = audio.play(clip("theme", 0.5), 0.4f, true);
    ASSERT_NE(shot, 0u);
    ASSERT_NE(music, shot);
    // 29 frames come to about 0.483 s, just short of the clip's 0.5 s. The two further updates
    // reach about 0.517 s, so the test does not hang on how thirty rounded sixtieths add up.
    for (int frame = 0; frame < 29; ++frame) audio.update(1.0 / 60);
    EXPECT_TRUE(audio.isPlaying(shot));
    audio.update(1.0 / 60);
    audio.update(1.0 / 60);
    EXPECT_FALSE(audio.isPlaying(shot));
    // Twenty times the loop's length in one step: a single large update must not end a looping
    // voice either.
    audio.update(10.0);
    EXPECT_TRUE(audio.isPlaying(music));
    ASSERT_EQ(audio.voices().size(), 1u);
    EXPECT_EQ(audio.voices()[0].clip->name, "theme");
}

TEST(HeadlessAudio, OneShotsOfOneClipDoNotCutEachOtherOff) {
    HeadlessAudio audio;
    auto c = clip("step", 1.0);
    VoiceId first = audio.play(c, 1.0f, false);
    audio.update(0.6);
    VoiceId second = audio.play(c, 0.5f, false);
    EXPECT_TRUE(audio.isPlaying(first));
    EXPECT_TRUE(audio.isPlaying(second));
    // The device is now at 1.2 s. The first voice began at 0 and has outlived its 1 s, while the
    // second began at 0.6 and has 0.4 s left.
    audio.update(0.6);
    EXPECT_FALSE(audio.isPlaying(first));
    EXPECT_TRUE(audio.isPlaying(second));
    ASSERT_NE(audio.voice(second), nullptr);
    // Start times are on the device's own clock, the sum of the updates so far.
    EXPECT_DOUBLE_EQ(audio.voice(second)->startTime, 0.6);
}

TEST(HeadlessAudio, RecordsEveryPlayAndCurrentVolumes) {
    HeadlessAudio audio;
    VoiceId a = audio.play(clip("a", 3), 0.25f, true);
    audio.update(1);
    audio.play(clip("b", 3), 2.0f, false);  // clamped
    audio.play(clip("c", 3), -1.0f, false); // clamped
    // A null clip gets voice 0 and leaves no entry, which is why the record below holds three
    // plays and not four.
    EXPECT_EQ(audio.play(nullptr, 1.0f, false), 0u);

    ASSERT_EQ(audio.plays().size(), 3u);
    // Volumes are recorded after clamping to 0..1, so 2.0 reads 1 and -1.0 reads 0. The times show
    // that the last two were played after the one-second update.
    const std::tuple<std::string, float, bool, double> want[] = {
        {"a", 0.25f, true, 0}, {"b", 1, false, 1}, {"c", 0, false, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& p = audio.plays()[i];
        EXPECT_EQ(std::tie(p.clip, p.volume, p.loop, p.time), want[i]) << i;
    }
    audio.setVolume(a, 0.75f);
    EXPECT_FLOAT_EQ(audio.voice(a)->volume, 0.75f);
    audio.setVolume(a, 7);
    EXPECT_FLOAT_EQ(audio.voice(a)->volume, 1.0f);

    audio.stop(a);
    EXPECT_FALSE(audio.isPlaying(a));
    // The two one-shots of 3 s remain, among them the one at volume 0: a silent voice is still a
    // voice.
    EXPECT_EQ(audio.voices().size(), 2u);
    EXPECT_EQ(audio.plays().size(), 3u) << "stopping does not rewrite the record";
    audio.clearPlays();
    EXPECT_TRUE(audio.plays().empty());
}

TEST(HeadlessAudio, UnknownVoicesAreIgnored) {
    HeadlessAudio audio;
    // 0 is what a refused play returns, so callers may pass it on unchecked. 42 was never handed
    // out, and stopping it or setting its volume must not create a voice.
    EXPECT_FALSE(audio.isPlaying(0));
    EXPECT_FALSE(audio.isPlaying(42));
    audio.stop(42);
    audio.setVolume(42, 0.5f);
    EXPECT_TRUE(audio.voices().empty());
}
