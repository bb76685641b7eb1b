// The SDL_mixer backend on SDL's dummy sound driver, and the choice of backend.
#include "engine/media/audio/sdl/SdlAudio.h"
#include "AudioFixtures.h"
#include "engine/media/audio/headless/HeadlessAudio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine::media;

namespace {

// Runs each test on SDL's dummy driver, so no sound card is needed. SDL reads the variable when
// its audio starts, so it has to be set before a test calls SdlAudio::open; TearDown also clears
// the bad driver name that the factory test sets.
class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    // The default shape is 8000 Hz mono, so frames / 8000 is the length in seconds: 800 frames
    // last 0.1 s. The check is EXPECT because gtest's ASSERT macros need a function returning
    // void; after a failure the caller gets null.
    static std::shared_ptr<const AudioClip> wav(const char* name, std::uint32_t frames) {
        fixtures::WavShape shape;
        shape.frames = frames;
        auto clip = loadAudioClip(fixtures::makeWav(shape), name);
        EXPECT_TRUE(clip);
        return clip;
    }
};

} // namespace

TEST_F(SdlAudioTest, LoopingVoicePlaysUntilStopped) {
    std::string error;
    auto audio = SdlAudio::open(&error);
    ASSERT_TRUE(audio) << error;
    auto music = wav("music", 800);
    VoiceId v = audio->play(music, 0.5f, true);
    ASSERT_NE(v, 0u);
    EXPECT_TRUE(audio->isPlaying(v));
    audio->setVolume(v, 0.2f);
    audio->update(1.0 / 60);
    EXPECT_TRUE(audio->isPlaying(v));
    audio->stop(v);
    EXPECT_FALSE(audio->isPlaying(v));
    // The clip outlives the stopped voice and keeps what was decoded for it.
    EXPECT_TRUE(music->backendData) << "the decoded copy stays with the clip";
}

TEST_F(SdlAudioTest, ManyOneShotsEachGetAChannel) {
    auto audio = SdlAudio::open();
    ASSERT_TRUE(audio);
    auto shot = wav("shot", 8000 * 60); // a minute: none ends during the test
    const int initial = audio->channelCount();
    std::vector<VoiceId> voices;
    // More than twice the initial channels are asked for at once, so the device has to add some:
    // starting from 8, this would be 19 voices.
    for (int i = 0; i < initial * 2 + 3; ++i) voices.push_back(audio->play(shot, 1.0f, false));
    EXPECT_GT(audio->channelCount(), initial * 2);
    for (VoiceId v : voices) {
        ASSERT_NE(v, 0u);
        EXPECT_TRUE(audio->isPlaying(v)) << v;
    }
    audio->stop(voices[0]);
    // The stopped voice has freed its channel, which this play may take. Voice ids must therefore
    // stand for a play and not for a channel, or the old id would seem to play again.
    VoiceId again = audio->play(shot, 1.0f, false);
    EXPECT_TRUE(audio->isPlaying(again));
    EXPECT_FALSE(audio->isPlaying(voices[0])) << "a reused channel does not revive the old voice";
    EXPECT_TRUE(audio->isPlaying(voices[1]));
}

TEST_F(SdlAudioTest, OneShotEndsByItself) {
    auto audio = SdlAudio::open();
    ASSERT_TRUE(audio);
    // 8 frames are 1 ms of sound.
    VoiceId v = audio->play(wav("tick", 8), 1.0f, false);
    ASSERT_NE(v, 0u);
    // The dummy driver mixes in real time; give it up to a few seconds.
    for (int i = 0; i < 500 && audio->isPlaying(v); ++i) {
        // 500 waits of 10 ms bound the loop at about 5 s, so a voice that never ends fails the
        // test and does not hang it.
        SDL_Delay(10);
        audio->update(0.01);
    }
    EXPECT_FALSE(audio->isPlaying(v));
}

TEST_F(SdlAudioTest, PlaysOggVorbis) {
    // 30 s of tone, so the voice cannot run out before the check that it plays.
    std::string ogg = fixtures::encodeOggVorbis(22050, 1, 22050 * 30);
    if (ogg.empty()) GTEST_SKIP() << "no Vorbis encoder in this FFmpeg";
    auto clip = loadAudioClip(ogg, "ogg");
    ASSERT_TRUE(clip);
    auto audio = SdlAudio::open();
    ASSERT_TRUE(audio);
    VoiceId v = audio->play(clip, 1.0f, false);
    ASSERT_NE(v, 0u);
    EXPECT_TRUE(audio->isPlaying(v));
}

TEST_F(SdlAudioTest, UndecodableClipDoesNotPlay) {
    // Passes the header check but has no audio the decoder can use.
    std::string bytes = fixtures::oggPage(0x02, 0, 3, 0, {fixtures::vorbisIdHeader(44100, 2)}) +
                        fixtures::oggPage(0x04, 44100, 3, 1, {std::string(64, '\x55')});
    // The first page carries a proper identification header, but the packet on the second is only
    // filler bytes and no Vorbis header, so loading succeeds and the fault shows only when the
    // clip is played.
    auto clip = loadAudioClip(bytes, "broken");
    ASSERT_TRUE(clip);
    auto audio = SdlAudio::open();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->play(clip, 1.0f, false), 0u);
    EXPECT_EQ(audio->play(clip, 1.0f, false), 0u) << "the failure is remembered, not retried";
}

TEST_F(SdlAudioTest, OnlyOneDeviceAtATimeAndReopenDecodesAgain) {
    auto clip = wav("c", 800);
    {
        // The inner scope closes the first device before the second opens. The clip outlives both,
        // so whatever the first device left with it must not keep the second from playing it.
        auto first = SdlAudio::open();
        ASSERT_TRUE(first);
        std::string error;
        // While one device is open, another open returns null and gives a reason.
        EXPECT_FALSE(SdlAudio::open(&error));
        EXPECT_FALSE(error.empty());
        first->play(clip, 1, false);
    }
    auto second = SdlAudio::open();
    ASSERT_TRUE(second);
    VoiceId v = second->play(clip, 1, true);
    EXPECT_TRUE(second->isPlaying(v));
}

TEST_F(SdlAudioTest, FactoryPicksTheBackend) {
    EXPECT_TRUE(dynamic_cast<HeadlessAudio*>(createAudioDevice(true).get()));
    EXPECT_TRUE(dynamic_cast<SdlAudio*>(createAudioDevice(false).get()));
    // SDL cannot start a driver of this name, so opening the real device fails. The factory must
    // then still hand out a working device and not null.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_TRUE(dynamic_cast<HeadlessAudio*>(createAudioDevice(false).get())) << "falls back when the device fails";
}
