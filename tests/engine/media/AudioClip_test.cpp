// Audio clips: WAV and Ogg Vorbis headers give the format check and the length.
#include "AudioFixtures.h"
#include "engine/media/audio/Audio.h"

#include <gtest/gtest.h>

using namespace engine::media;
using fixtures::WavShape;

namespace {

// Builds a small Ogg stream from page flags, granule, serial number, page number and packets. Flag
// 0x02 opens the stream and 0x04 ends it. The page before the last carries half the granule, so a
// reader that stops too early reports half the length. The audio packets are filler: only headers
// and page data matter here.
std::string vorbisFile(std::uint32_t rate, std::uint64_t lastGranule) {
    std::string f = fixtures::oggPage(0x02, 0, 7, 0, {fixtures::vorbisIdHeader(rate, 2)});
    f += fixtures::oggPage(0x00, 0, 7, 1, {std::string("\x03vorbis", 7) + std::string(40, 'c')});
    f += fixtures::oggPage(0x00, lastGranule / 2, 7, 2, {std::string(300, 'a')});
    f += fixtures::oggPage(0x04, lastGranule, 7, 3, {std::string(100, 'b')});
    return f;
}

} // namespace

TEST(AudioClip, WavLengthComesFromTheDataChunk) {
    struct Case {
        const char* what;
        WavShape shape;
        double seconds;
    };
    WavShape listChunk;
    // Five bytes of content are followed by one padding byte. A reader that doesn't skip it looks
    // for the next chunk one byte too early.
    listChunk.chunksBeforeData = fixtures::riffChunk("LIST", std::string(5, 'x')); // odd size, padded
    // The values are rate, channels, bits, format tag, sub tag and frame count. The length is
    // frames over rate, whatever the channels and bits: 22050 / 44100 = 0.5 here.
    WavShape stereo{44100, 2, 16, 1, 1, 22050};
    WavShape bytes8{11025, 1, 8, 1, 1, 11025 * 3};
    WavShape wide{48000, 2, 24, 1, 1, 12000};
    // Format tag 3 is floating point.
    WavShape flt{22050, 1, 32, 3, 1, 22050};
    // Tag 0xfffe says that the real format is in the sub tag, here 1 for plain PCM.
    WavShape extensible{16000, 2, 16, 0xfffe, 1, 4000};
    // A data chunk with no samples is a valid clip of length zero, not an error.
    WavShape empty{8000, 1, 16, 1, 1, 0};
    const Case cases[] = {
        {"mono 16", WavShape{}, 1.0},     {"padded extra chunk", listChunk, 1.0},
        {"stereo", stereo, 0.5},          {"8 bit", bytes8, 3.0},
        {"24 bit", wide, 0.25},           {"float", flt, 1.0},
        {"extensible", extensible, 0.25}, {"no samples", empty, 0.0},
    };
    for (const auto& c : cases) {
        std::string bytes = fixtures::makeWav(c.shape);
        std::string error;
        auto clip = loadAudioClip(bytes, c.what, &error);
        ASSERT_TRUE(clip) << c.what << ": " << error;
        EXPECT_EQ(clip->name, c.what);
        // The clip keeps the whole file byte for byte, headers included.
        EXPECT_EQ(clip->encoded, bytes) << c.what;
        EXPECT_NEAR(clip->lengthSeconds, c.seconds, 1e-9) << c.what;
    }
}

TEST(AudioClip, BadWavGivesNullAndAnError) {
    WavShape mp3;
    // 0x55 is the tag for MP3 data inside a WAV file. It must be refused both here and as the sub
    // tag of an extensible format.
    mp3.tag = 0x55;
    WavShape extensibleMp3;
    extensibleMp3.tag = 0xfffe;
    extensibleMp3.subTag = 0x55;
    WavShape noChannels;
    noChannels.channels = 0;
    WavShape noRate;
    noRate.rate = 0;
    WavShape oddBits;
    oddBits.bits = 12;
    WavShape truncated;
    // The size written in the data chunk is larger than the data that follows it.
    truncated.declaredDataBytes = 16002;
    WavShape dataFirst;
    dataFirst.dataBeforeFormat = true;

    std::string good = fixtures::makeWav(WavShape{});
    std::string wrongBlock = good;
    // Offset 32 is the low byte of the block align: 12 bytes of RIFF header, 8 of chunk header,
    // then 12 of format fields. The expected 2 comes from 1 channel * 16 bits / 8.
    wrongBlock[32] = 4; // block align of mono 16-bit must be 2
    // 12 + 8 + 16 = 36 bytes end exactly after the format chunk.
    std::string noData = good.substr(0, 36);

    const std::pair<const char*, std::string> cases[] = {
        {"compressed", fixtures::makeWav(mp3)},
        {"extensible compressed", fixtures::makeWav(extensibleMp3)},
        {"no channels", fixtures::makeWav(noChannels)},
        {"no rate", fixtures::makeWav(noRate)},
        {"12 bit", fixtures::makeWav(oddBits)},
        {"data longer than the file", fixtures::makeWav(truncated)},
        {"data before format", fixtures::makeWav(dataFirst)},
        {"block size mismatch", wrongBlock},
        {"no data chunk", noData},
        {"short format chunk", good.substr(0, 12) + fixtures::riffChunk("fmt ", std::string(10, '\1'))},
        {"riff but not wave", "RIFF\4\0\0\0AVI "},
        {"riff only", "RIFF"},
        {"empty", ""},
        {"text", "noData"},
        {"mp3 frame", "\xff\xfb\x90\x00"},
    };
    for (const auto& [what, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(loadAudioClip(bytes, what, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(AudioClip, OggLengthIsTheLastGranuleOverTheRate) {
    // The last granule is 72000 frames, and 72000 / 48000 = 1.5 seconds.
    std::string file = vorbisFile(48000, 48000 * 3 / 2);
    std::string error;
    auto clip = loadAudioClip(file, "music", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_NEAR(clip->lengthSeconds, 1.5, 1e-9);
}

TEST(AudioClip, OggLastPageChoiceSkipsOtherStreamsAndBrokenTails) {
    // Another logical stream opens first and ends later, with a larger granule.
    std::string other = fixtures::oggPage(0x02, 0, 99, 0, {"\x80theora" + std::string(34, '\0')});
    std::string vorbisFirst = fixtures::oggPage(0x02, 0, 7, 0, {fixtures::vorbisIdHeader(22050, 1)});
    // Pages belong together by serial number, 7 for Vorbis and 99 for the other stream. The right
    // length is 44100 / 22050 = 2.0; taking the very last page would give about 45 seconds.
    std::string multiplexed = other + vorbisFirst + fixtures::oggPage(0, 44100, 7, 1, {std::string(50, 'v')}) +
                              fixtures::oggPage(0x04, 999999, 99, 1, {std::string(50, 't')});

    std::string tailCut = vorbisFile(44100, 44100);
    // The extra page would make the clip 441000 / 44100 = 10 seconds long. Once it is cut short,
    // the complete page before it decides, with 1.0.
    std::string cut = tailCut + fixtures::oggPage(0x04, 441000, 7, 4, {std::string(200, 'z')});
    cut.resize(cut.size() - 20); // the final page is incomplete

    std::string badChecksum = vorbisFile(44100, 44100) + fixtures::oggPage(0x04, 441000, 7, 4, {"zz"});
    // One flipped bit in the last body byte no longer fits the page checksum, so this page must
    // not count either.
    badChecksum[badChecksum.size() - 1] ^= 1;

    // Pages that end no packet carry no granule (all ones) and do not count.
    std::string noGranule = vorbisFile(44100, 88200) + fixtures::oggPage(0x01, ~0ull, 7, 4, {std::string(255, 'c')});

    // The file's own bytes may contain "OggS" by chance.
    std::string fakeCapture = vorbisFile(44100, 44100) + "OggS" + std::string(40, '\0');

    // In the stray pattern case the zero bytes after "OggS" read as a page with serial 0 and not
    // 7, so the true last page still gives 1.0.
    const struct {
        const char* what;
        std::string bytes;
        double seconds;
    } cases[] = {
        {"multiplexed", multiplexed, 2.0},           {"incomplete last page", cut, 1.0},
        {"damaged last page", badChecksum, 1.0},     {"continued page without granule", noGranule, 2.0},
        {"stray capture pattern", fakeCapture, 1.0},
    };
    for (const auto& c : cases) {
        std::string error;
        auto clip = loadAudioClip(c.bytes, c.what, &error);
        ASSERT_TRUE(clip) << c.what << ": " << error;
        EXPECT_NEAR(clip->lengthSeconds, c.seconds, 1e-9) << c.what;
    }
}

TEST(AudioClip, BadOggGivesNullAndAnError) {
    std::string good = vorbisFile(44100, 44100);
    std::string badFirstChecksum = good;
    // The page header takes 27 bytes and its segment table 1, so offset 30 is inside the
    // identification packet. The stored checksum no longer fits.
    badFirstChecksum[30] ^= 0x40;
    std::string id = fixtures::vorbisIdHeader(44100, 2);
    // Puts a header into a well-formed page and adds a final page with a granule, so the header is
    // the only reason left for a refusal.
    auto withId = [](std::string header) {
        return fixtures::oggPage(0x02, 0, 1, 0, {header}) + fixtures::oggPage(0x04, 100, 1, 1, {"x"});
    };
    std::string zeroRate = id, zeroChannels = id, noFraming = id, badBlocks = id, badVersion = id;
    // The packet starts with 7 bytes of type and name, then come the version at 7, the channels at
    // 11, the rate at 12 to 15, the block sizes at 28 and the framing bit at 29.
    zeroRate[12] = zeroRate[13] = zeroRate[14] = zeroRate[15] = 0;
    zeroChannels[11] = 0;
    noFraming[29] = 0;
    // The low half of the byte is the exponent of the small block: 11 gives 2048 samples. The high
    // half, 8, gives only 256 for the large one.
    badBlocks[28] = char(0x8b); // small block larger than the large one
    badVersion[7] = 1;

    const std::pair<const char*, std::string> cases[] = {
        {"damaged first page", badFirstChecksum},
        {"opus", withId("OpusHead" + std::string(11, '\1'))},
        {"zero rate", withId(zeroRate)},
        {"zero channels", withId(zeroChannels)},
        {"no framing bit", withId(noFraming)},
        {"bad block sizes", withId(badBlocks)},
        {"unknown version", withId(badVersion)},
        {"short header", withId(id.substr(0, 20))},
        {"first page not a stream start", fixtures::oggPage(0x00, 0, 1, 0, {id})},
        {"header only, no audio pages", fixtures::oggPage(0x02, 0, 1, 0, {id})},
        {"truncated first page", good.substr(0, 40)},
        {"capture pattern only", "OggS"},
    };
    for (const auto& [what, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(loadAudioClip(bytes, what, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(AudioClip, OggFromARealEncoderHasItsLength) {
    // An empty result means that no encoder is available, which skips the test instead of failing
    // it.
    std::string ogg = fixtures::encodeOggVorbis(44100, 2, 44100 * 2);
    if (ogg.empty()) GTEST_SKIP() << "no Vorbis encoder in this FFmpeg";
    std::string error;
    auto clip = loadAudioClip(ogg, "tone", &error);
    ASSERT_TRUE(clip) << error;
    // The tolerance of 0.05 seconds is 2205 frames at this rate, which leaves room for how an
    // encoder ends its stream.
    EXPECT_NEAR(clip->lengthSeconds, 2.0, 0.05);
}

TEST(AudioClip, ClipsMadeFromSamplesReadBackAsWrittenWav) {
    struct Case {
        int rate, channels;
        std::size_t samples;
        double seconds;
    };
    // The sample count covers all channels together: 16000 / 2 channels / 8000 = 1.0 second. The
    // last case has no samples and must still give a readable clip.
    for (const Case& c : {Case{22050, 1, 2205, 0.1}, Case{8000, 2, 16000, 1.0}, Case{44100, 1, 0, 0.0}}) {
        std::vector<std::int16_t> samples(c.samples);
        // The sequence starts at -20000 and climbs in steps of 37, so negative samples are
        // covered.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i * 37 - 20000);
        auto made = clipFromSamples("made", samples, c.rate, c.channels);
        ASSERT_TRUE(made) << c.rate;
        EXPECT_DOUBLE_EQ(made->lengthSeconds, c.seconds);
        std::string error;
        auto read = loadAudioClip(made->encoded, "read", &error);
        ASSERT_TRUE(read) << error;
        EXPECT_DOUBLE_EQ(read->lengthSeconds, made->lengthSeconds);
        // 44 bytes are the RIFF header (12), the format chunk (8 + 16) and the data chunk header
        // (8); each sample adds two.
        ASSERT_EQ(made->encoded.size(), 44 + 2 * c.samples);
        if (!samples.empty()) { // little-endian samples right after the header
            // The first sample, -20000, is 0xB1E0 as 16 bits, so E0 is stored before B1.
            EXPECT_EQ(std::uint8_t(made->encoded[44]), std::uint8_t(samples[0] & 0xff));
            EXPECT_EQ(std::uint8_t(made->encoded[45]), std::uint8_t((samples[0] >> 8) & 0xff));
        }
    }
    // Zero channels give a null clip, as there is no frame size to work out a length from.
    EXPECT_FALSE(clipFromSamples("no channels", std::vector<std::int16_t>(4), 8000, 0));
}
