// Read-aloud devices: the queue every backend shares (order, cut, empty text), the headless
// backend's timing, and the synthesiser speaking through the audio device.
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/speech/espeak/EspeakSpeech.h"
#include "engine/speech/headless/HeadlessSpeech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace engine::speech;

namespace {

constexpr double kFrame = 1.0 / 60.0;

Utterance U(std::string text, int pitch = 50, int rate = 175) {
    return Utterance{std::move(text), Voice{"ko", pitch, rate}, 1};
}

// Frames until nothing is said; the seconds it took.
double RunOut(SpeechDevice& d, double limit = 60) {
    double t = 0;
    while (d.speaking() && t < limit) {
        d.update(kFrame);
        t += kFrame;
    }
    return t;
}

} // namespace

TEST(SpeechQueue, SaysInOrderOneAtATimeAndCutDropsTheRest) {
    HeadlessSpeech d;
    d.say(U("첫째 줄입니다"));
    d.say(U("   ")); // nothing to say: passed over
    d.say(U("둘째 줄", 70));
    d.say(U("셋째 줄"));
    ASSERT_EQ(d.spoken().size(), 1u); // the first begins at once, the rest wait
    EXPECT_TRUE(d.speaking());
    const double first = HeadlessSpeech::Duration(U("첫째 줄입니다"));
    double t = 0;
    while (d.spoken().size() < 2 && t < 10) {
        d.update(kFrame);
        t += kFrame;
    }
    EXPECT_NEAR(t, first, 2 * kFrame);
    EXPECT_EQ(d.spoken()[1].utterance.text, "둘째 줄");
    EXPECT_EQ(d.spoken()[1].utterance.voice.pitch, 70);
    d.cut();
    EXPECT_FALSE(d.speaking());
    RunOut(d);
    ASSERT_EQ(d.spoken().size(), 2u); // the third was never begun
    EXPECT_FALSE(d.spoken()[0].cut);
    EXPECT_TRUE(d.spoken()[1].cut);
    d.cut(); // nothing to cut: nothing changes
    EXPECT_TRUE(d.spoken()[1].cut);
    d.say(U("다시"));
    EXPECT_TRUE(d.speaking());
    EXPECT_EQ(d.spoken().size(), 3u);
}

TEST(HeadlessSpeech, LastsByCharactersAndRate) {
    struct Case {
        const char* text;
        int rate;
        double seconds;
    } cases[] = {
        {"가나다라마바사아자차", 175, 10 / (175 * 5 / 60.0)},
        {"가 나 다 라 마 바 사 아 자 차", 175, 10 / (175 * 5 / 60.0)}, // spaces take no time
        {"가나다라마바사아자차", 350, 10 / (350 * 5 / 60.0)},
        {"가나다라마바사아자차", 10000, 10 / (450 * 5 / 60.0)}, // the fastest rate
        {"아", 175, 0.2},                                       // the shortest utterance
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HeadlessSpeech::Duration(U(c.text, 50, c.rate)), c.seconds, 1e-9) << c.text << " " << c.rate;
        HeadlessSpeech d;
        d.say(U(c.text, 50, c.rate));
        EXPECT_NEAR(RunOut(d), c.seconds, 2 * kFrame) << c.text;
    }
}

// The real synthesiser (its voice data comes with scripts/setup): a Korean line becomes a
// clip on the audio device, a faster voice a shorter one, and a cut stops the clip.
TEST(EspeakSpeech, SpeaksThroughTheAudioDeviceAndStopsWhenCut) {
    engine::media::HeadlessAudio audio;
    engine::CurrentScope<engine::media::AudioDevice> installed(&audio);
    std::string why;
    auto d = EspeakSpeech::open(&why);
    ASSERT_TRUE(d) << why;
    EXPECT_FALSE(EspeakSpeech::open(&why)) << "one synthesiser at a time";

    auto clipLength = [&](const Utterance& u) {
        const std::size_t before = audio.plays().size();
        d->say(u);
        // Synthesis runs on its own thread, in real time.
        for (int i = 0; i < 5000 && audio.plays().size() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            d->update(kFrame);
        }
        EXPECT_EQ(audio.plays().size(), before + 1) << u.text;
        if (audio.voices().empty()) return 0.0;
        return audio.voices().back().clip->lengthSeconds;
    };
    const double normal = clipLength(U("안녕하세요, 오늘부터 잘 부탁드립니다.", 50, 175));
    EXPECT_GT(normal, 1.0);
    EXPECT_TRUE(d->speaking());
    d->cut();
    EXPECT_FALSE(d->speaking());
    EXPECT_TRUE(audio.voices().empty());
    const double fast = clipLength(U("안녕하세요, 오늘부터 잘 부탁드립니다.", 50, 350));
    EXPECT_LT(fast, normal * 0.8);
    while (!audio.voices().empty()) audio.update(kFrame);
    d->update(kFrame);
    EXPECT_FALSE(d->speaking());
    ASSERT_EQ(d->spoken().size(), 2u);
    EXPECT_TRUE(d->spoken()[0].cut);
    EXPECT_FALSE(d->spoken()[1].cut);
}
