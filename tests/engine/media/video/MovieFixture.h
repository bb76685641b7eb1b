// Tiny movies made at test time (tools/encode): frames of solid colours and, when asked, a
// PCM tone as the sound track.
#pragma once
#include "tools/encode/Encode.h"

namespace movie_fixture {

using encode::MovieSpec;
using encode::Rgb;
using encode::writeMovie;

// The usual clip: 12 frames at 10 fps (1.2 s), red for 0.4 s, then green, then blue.
inline MovieSpec threeColours() {
    MovieSpec s;
    for (Rgb c : {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}})
        for (int i = 0; i < 4; ++i) s.frames.push_back(c);
    return s;
}

} // namespace movie_fixture
