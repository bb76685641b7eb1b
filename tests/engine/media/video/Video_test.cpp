// The two video backends on movies made here: frames shown as game time reaches them, the
// end event (once, also after replaying), stopping, movies in memory, bad data, the sound
// track, and the headless player's end after the container's length.
#include "MovieFixture.h"
#include "engine/media/audio/headless/HeadlessAudio.h"
#include "engine/media/video/ffmpeg/FfmpegVideo.h"
#include "engine/media/video/headless/HeadlessVideo.h"
#include "engine/storage/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace engine::media;
using movie_fixture::MovieSpec;

namespace {

// Signed ints, so that -1 can stand for no frame and differences between channels can go below
// zero.
struct Colour {
    int r, g, b;
};

// The colour at the frame's centre.
Colour centre(const VideoPlayer& p) {
    const Texture* f = p.frame();
    // With no frame the result matches none of the three test colours: each has a channel at 255,
    // far outside the tolerance. A missing picture thus fails as a wrong colour and does not
    // crash.
    if (!f) return {-1, -1, -1};
    // Rows are packed without padding, four bytes to a pixel. At 64×48 the centre is pixel 24 * 64
    // + 32 = 1568, so its bytes start at 6272.
    std::size_t i = (std::size_t(f->height / 2) * std::size_t(f->width) + std::size_t(f->width / 2)) * 4;
    return {f->rgba[i], f->rgba[i + 1], f->rgba[i + 2]};
}

::testing::AssertionResult looksLike(Colour c, Colour want) {
    // Lossy codecs and the trip through YUV shift the values a little. The pure colours differ by
    // 255 in two channels, so a tolerance of 24 cannot confuse them.
    if (std::abs(c.r - want.r) <= 24 && std::abs(c.g - want.g) <= 24 && std::abs(c.b - want.b) <= 24)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << c.r << "," << c.g << "," << c.b << ") is not (" << want.r << ","
                                         << want.g << "," << want.b << ")";
}

constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

class MovieTest : public ::testing::Test {
protected:
    // Writes the movie into the test's directory and returns its path. A failed write is reported
    // with its reason, but the path is still returned, so the caller's own open has to be checked
    // too.
    std::string make(MovieSpec spec, const std::string& name) {
        std::string path = dir.file(name);
        std::string why;
        EXPECT_TRUE(movie_fixture::writeMovie(path, spec, why)) << why;
        return path;
    }
    testing_support::TempDir dir;
};

// One parameter set of the suite: container and codec go into the MovieSpec, file is the name
// written in the test's directory.
struct Format {
    const char* container;
    const char* codec;
    const char* file;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Format.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.codec << " in " << f.container; }
class Formats : public MovieTest, public ::testing::WithParamInterface<Format> {};

} // namespace

// The clip has 12 frames of 0.1 s: red until 0.4 s, green until 0.8 s, blue until 1.2 s. The steps
// below land well inside these spans, so small differences in a container's timestamps do not
// matter.
TEST_P(Formats, FramesFollowGameTimeAndTheEndFiresOnce) {
    MovieSpec spec = movie_fixture::threeColours();
    spec.container = GetParam().container;
    spec.codec = GetParam().codec;
    std::string path = make(spec, GetParam().file);
    FfmpegVideo v;
    int ends = 0;
    v.setOnEnd([&] { ++ends; });
    std::string error;
    ASSERT_TRUE(v.open(path, &error)) << error;
    EXPECT_NEAR(v.length(), 1.2, 0.05);
    EXPECT_EQ(v.width(), 64);
    EXPECT_EQ(v.height(), 48);
    EXPECT_EQ(v.frame(), nullptr) << "nothing shown before playing";
    // Playing shows the first frame at once, with no advance needed.
    v.play();
    ASSERT_NE(v.frame(), nullptr);
    EXPECT_EQ(v.frame()->width, 64);
    EXPECT_TRUE(looksLike(centre(v), kRed));
    // The serial tells a user of the frame that its pixels changed; it must have risen by the time
    // green is shown.
    std::uint64_t serial = v.frameSerial();
    v.advance(0.2);
    EXPECT_TRUE(looksLike(centre(v), kRed));
    v.advance(0.25); // 0.45 s
    EXPECT_TRUE(looksLike(centre(v), kGreen));
    EXPECT_GT(v.frameSerial(), serial);
    v.advance(0.4); // 0.85 s
    EXPECT_TRUE(looksLike(centre(v), kBlue));
    EXPECT_TRUE(v.isPlaying());
    EXPECT_EQ(ends, 0);
    v.advance(0.3); // 1.15 s: the last frame, not yet the end
    EXPECT_EQ(ends, 0);
    // 1.25 s in all, past the length of 1.2 s. The end comes when the last frame's time is over,
    // not when that frame appears.
    v.advance(0.1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(v.isPlaying());
    EXPECT_TRUE(looksLike(centre(v), kBlue)) << "the last frame stays";
    v.advance(1);
    EXPECT_EQ(ends, 1);
    // Again from the start.
    v.play();
    EXPECT_TRUE(looksLike(centre(v), kRed));
    // A single step longer than the whole movie still reports the end just once.
    v.advance(2);
    EXPECT_EQ(ends, 2);
}

INSTANTIATE_TEST_SUITE_P(Movies, Formats,
                         ::testing::Values(Format{"avi", "mpeg4", "m.avi"}, Format{"avi", "mjpeg", "j.avi"},
                                           Format{"mp4", "mpeg4", "m.mp4"}));

TEST_F(MovieTest, LateFramesAreSkippedWithoutConverting) {
    FfmpegVideo v;
    ASSERT_TRUE(v.open(make(movie_fixture::threeColours(), "a.avi")));
    v.play();
    std::uint64_t first = v.frameSerial();
    // 0.95 s falls in the tenth frame, so eight frames between it and the first are passed over.
    // The serial goes up by one, for the frame shown, and not by nine.
    v.advance(0.95);
    EXPECT_TRUE(looksLike(centre(v), kBlue));
    EXPECT_EQ(v.frameSerial(), first + 1);
}

TEST_F(MovieTest, StopEndsWithoutTheEndEvent) {
    FfmpegVideo v;
    int ends = 0;
    v.setOnEnd([&] { ++ends; });
    ASSERT_TRUE(v.open(make(movie_fixture::threeColours(), "a.avi")));
    v.play();
    v.advance(0.5);
    v.stop();
    EXPECT_FALSE(v.isPlaying());
    // Far beyond the movie's length: a stopped player must ignore time, so neither the end event
    // nor a later picture may come. The green frame from 0.5 s stays.
    v.advance(5);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(looksLike(centre(v), kGreen));
}

TEST_F(MovieTest, MovieInMemoryPlaysLikeAFile) {
    // An MP4 can keep its index behind the picture data, so reading one from memory may need
    // seeking and not just reading forward.
    auto bytes = engine::storage::readFile(make(movie_fixture::threeColours(), "a.mp4"));
    ASSERT_TRUE(bytes);
    FfmpegVideo v;
    std::string error;
    ASSERT_TRUE(v.openBytes(*bytes, &error)) << error;
    EXPECT_NEAR(v.length(), 1.2, 0.05);
    v.play();
    EXPECT_TRUE(looksLike(centre(v), kRed));
    v.advance(0.9);
    EXPECT_TRUE(looksLike(centre(v), kBlue));
}

TEST_F(MovieTest, BadMoviesAreRefusedByBothBackends) {
    FfmpegVideo decoding;
    HeadlessVideo headless;
    // Both players go through the base class, so they are held to the same rules. The casts give
    // the list one element type.
    for (VideoPlayer* p : {static_cast<VideoPlayer*>(&decoding), static_cast<VideoPlayer*>(&headless)}) {
        std::string error;
        EXPECT_FALSE(p->openBytes("this is not a movie at all", &error));
        EXPECT_FALSE(error.empty());
        // Emptied so that the next message is known to come from the missing file.
        error.clear();
        EXPECT_FALSE(p->open(dir.file("missing.avi"), &error));
        EXPECT_NE(error.find("missing.avi"), std::string::npos) << error;
        EXPECT_FALSE(p->isOpen());
        // Playing with nothing open must do nothing, since a failed open may be followed by play.
        p->play();
        EXPECT_FALSE(p->isPlaying());
    }
}

TEST_F(MovieTest, SoundTrackPlaysOnTheAudioDevice) {
    MovieSpec spec = movie_fixture::threeColours();
    spec.sound = true;
    std::string path = make(spec, "s.avi");
    // Declared before the player, so it is destroyed after it: the player keeps a pointer to this
    // device.
    HeadlessAudio audio;
    FfmpegVideo v;
    v.setAudio(&audio, 0.5f);
    ASSERT_TRUE(v.open(path));
    ASSERT_TRUE(v.sound());
    EXPECT_NEAR(v.sound()->lengthSeconds, 1.2, 0.01);
    v.play();
    ASSERT_EQ(audio.plays().size(), 1u);
    EXPECT_FLOAT_EQ(audio.plays()[0].volume, 0.5f);
    EXPECT_EQ(audio.voices().size(), 1u);
    // Stopping the movie has to stop its sound as well. The voice goes, while the record of plays
    // keeps its one entry, which the last check relies on.
    v.stop();
    EXPECT_TRUE(audio.voices().empty());
    // Without a sound track nothing plays.
    FfmpegVideo silent;
    silent.setAudio(&audio);
    ASSERT_TRUE(silent.open(make(movie_fixture::threeColours(), "q.avi")));
    EXPECT_FALSE(silent.sound());
    silent.play();
    EXPECT_EQ(audio.plays().size(), 1u);
}

TEST_F(MovieTest, HeadlessPlayerEndsAfterTheContainersLength) {
    struct Case {
        const char* file;
        const char* container;
        const char* codec;
    };
    // In the ogg case the codec text is only a label: that movie comes from writeOggMovie with
    // settings of its own, and spec is not used for it.
    for (const Case& c : {Case{"h.avi", "avi", "mpeg4"}, Case{"h.mp4", "mp4", "mpeg4"},
                          Case{"h.mkv", "matroska", "mpeg4"}, Case{"h.ogv", "ogg", "theora and vorbis"}}) {
        const char* name = c.file;
        MovieSpec spec = movie_fixture::threeColours();
        spec.container = c.container;
        spec.codec = c.codec;
        HeadlessVideo v;
        int ends = 0;
        v.setOnEnd([&] { ++ends; });
        std::string path = dir.file(name);
        if (std::string(c.container) == "ogg") {
            // As the intro movie is made: Theora picture, Vorbis sound as long as the picture.
            encode::OggMovie ogg;
            ogg.width = 64;
            ogg.height = 48;
            ogg.fps = 10;
            ogg.frames = 12;
            // A flat light grey will do, as this test checks times and sizes but no colours.
            ogg.frame = [](int, std::vector<std::uint8_t>& rgba) { rgba.assign(64 * 48 * 4, 200); };
            // 12 frames at 10 fps last 1.2 s, hence rate * 12 / 10 samples. Multiplying first
            // keeps the integer division from losing part of the rate.
            ogg.sound.assign(std::size_t(ogg.rate * 12 / 10), 0.1f);
            std::string why;
            ASSERT_TRUE(encode::writeOggMovie(path, ogg, why)) << why;
        } else {
            path = make(spec, name);
        }
        ASSERT_TRUE(v.open(path)) << name;
        EXPECT_NEAR(v.length(), 1.2, 0.05) << name;
        EXPECT_EQ(v.width(), 64) << name;
        EXPECT_EQ(v.height(), 48) << name;
        HeadlessVideo inMemory;
        ASSERT_TRUE(inMemory.openBytes(*engine::storage::readFile(path))) << name;
        // The same player reads the same bytes, so the lengths must agree exactly. The decoding
        // backend below works its length out separately and is allowed 2 ms.
        EXPECT_DOUBLE_EQ(inMemory.length(), v.length()) << name;
        FfmpegVideo decoding;
        ASSERT_TRUE(decoding.open(path)) << name;
        EXPECT_NEAR(v.length(), decoding.length(), 0.002) << name << ": both backends end at the same time";
        v.play();
        int frames = 0;
        // The cap of 1000 steps, about 16.7 s of game time, turns an end that never comes into a
        // failure and not an endless loop.
        while (v.isPlaying() && frames < 1000) {
            v.advance(1.0 / 60);
            ++frames;
        }
        EXPECT_EQ(ends, 1);
        // 1.2 s at 60 steps a second is 72; the margin allows one step either way for rounding and
        // for the container's own length.
        EXPECT_NEAR(frames, v.length() * 60, 1.5) << name;
        // This backend keeps time but shows no picture, so callers must cope with a null frame
        // even after a full run.
        EXPECT_EQ(v.frame(), nullptr);
        v.advance(1);
        EXPECT_EQ(ends, 1);
    }
}

TEST(VideoBackend, RunsChoiceMakesThePlayers) {
    EXPECT_TRUE(dynamic_cast<HeadlessVideo*>(createVideoPlayer(VideoBackend::Headless).get()));
    EXPECT_TRUE(dynamic_cast<FfmpegVideo*>(createVideoPlayer(VideoBackend::Decoding).get()));
    // The setting decides what createVideoPlayer makes when called without an argument, and it
    // outlasts the call. The test ends with Decoding set, so tests run after it in the same
    // process find that choice.
    setVideoBackend(VideoBackend::Headless);
    EXPECT_TRUE(dynamic_cast<HeadlessVideo*>(createVideoPlayer().get()));
    setVideoBackend(VideoBackend::Decoding);
    EXPECT_TRUE(dynamic_cast<FfmpegVideo*>(createVideoPlayer().get()));
}
