// The sound device opened when first needed or prepared, on a thread of its own.
#include "engine/media/audio/DeferredAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

// A prepared device opens off the frame thread, and frames take it once it is open.
TEST(DeferredAudio, APreparedDeviceOpensOnAThread) {
    DeferredAudio audio(true);
    audio.prepare();
    audio.prepare(); // one opening
    for (int i = 0; i < 5000 && !audio.isOpen(); ++i) {
        audio.update(1.0 / 60);
        if (!audio.isOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(audio.isOpen()) << "taken by a frame once open";
}

namespace {
// What a device was asked to play.
struct Listening : AudioDevice {
    struct Voice {
        std::string clip;
        float volume;
        bool loop, playing = true;
    };
    std::vector<Voice>* voices;
    explicit Listening(std::vector<Voice>* v) : voices(v) {}
    VoiceId play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) override {
        voices->push_back({clip->name, volume, loop});
        return voices->size();
    }
    void stop(VoiceId v) override {
        if (v && v <= voices->size()) (*voices)[v - 1].playing = false;
    }
    void setVolume(VoiceId v, float volume) override {
        if (v && v <= voices->size()) (*voices)[v - 1].volume = volume;
    }
    bool isPlaying(VoiceId v) const override { return v && v <= voices->size() && (*voices)[v - 1].playing; }
    void update(double) override {}
};
} // namespace

// Sounds played while the device still opens do not wait for it (a frame would stand still):
// they are kept, count as playing, take later changes, and start in order once it is open.
TEST(DeferredAudio, SoundsPlayedWhileItOpensStartOnceItIsOpen) {
    std::vector<Listening::Voice> voices;
    std::promise<void> opened;
    DeferredAudio audio([&voices, ready = opened.get_future().share()] {
        ready.wait();
        return std::unique_ptr<AudioDevice>(std::make_unique<Listening>(&voices));
    });
    auto clip = [](const char* name) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        return c;
    };
    VoiceId music = audio.play(clip("theme"), 0.4f, true);
    VoiceId click = audio.play(clip("click"), 1.0f, false);
    VoiceId door = audio.play(clip("door"), 1.0f, false);
    ASSERT_NE(music, 0u);
    EXPECT_NE(music, click);
    audio.update(1.0 / 60);
    EXPECT_FALSE(audio.isOpen());
    EXPECT_TRUE(audio.isPlaying(music) && audio.isPlaying(click));
    audio.setVolume(music, 0.8f);
    audio.stop(click);
    EXPECT_FALSE(audio.isPlaying(click));

    opened.set_value();
    for (int i = 0; i < 5000 && !audio.isOpen(); ++i) {
        audio.update(1.0 / 60);
        if (!audio.isOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(audio.isOpen());
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].clip, "theme");
    EXPECT_FLOAT_EQ(voices[0].volume, 0.8f);
    EXPECT_TRUE(voices[0].loop);
    EXPECT_EQ(voices[1].clip, "door");
    EXPECT_TRUE(audio.isPlaying(music));
    audio.setVolume(music, 0.2f);
    EXPECT_FLOAT_EQ(voices[0].volume, 0.2f) << "the kept voice is the device's voice now";
    audio.stop(music);
    EXPECT_FALSE(audio.isPlaying(music));
    EXPECT_FALSE(voices[0].playing);
    EXPECT_TRUE(audio.isPlaying(door));
    VoiceId later = audio.play(clip("later"), 1.0f, false);
    EXPECT_EQ(voices.size(), 3u) << "played at once on the open device";
    EXPECT_TRUE(audio.isPlaying(later));
}
