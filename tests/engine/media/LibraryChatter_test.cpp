// A library's lines on stderr while the sound device opens: caught for one log line, the rest
// passed on.
#include "engine/media/audio/sdl/LibraryChatter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

using engine::media::catchStderrLines;

TEST(LibraryChatter, LinesOfTheLibraryAreCaughtAndOthersPassOn) {
    testing::internal::CaptureStderr();
    auto caught = catchStderrLines("ALSA lib", [] {
        const char raw[] = "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\nour own line\n";
        [[maybe_unused]] auto n = ::write(STDERR_FILENO, raw, sizeof raw - 1); // as the library does: no stdio
        std::fprintf(stderr, "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n");
    });
    std::string passed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(caught.size(), 2u);
    EXPECT_EQ(caught[1], "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default");
    EXPECT_EQ(passed, "our own line\n");
    // stderr is itself again.
    testing::internal::CaptureStderr();
    std::fprintf(stderr, "after\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
}
