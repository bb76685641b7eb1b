// What a movie's container header declares, read without a decoder library: the length and
// the picture size. Reads AVI (RIFF), MP4 / QuickTime (ISO boxes), Matroska / WebM (EBML) and
// Ogg (Theora picture, Vorbis sound).
#pragma once
#include "engine/media/video/VideoPlayer.h"

#include <optional>
#include <string>

namespace engine::media {

struct MovieHeader {
    double length = 0;         // seconds; 0 when the header does not say
    int width = 0, height = 0; // 0 when the header does not say
};

// Null with *error when the source cannot be read or is none of the containers above.
std::optional<MovieHeader> readMovieHeader(const MovieSource& source, std::string* error);

} // namespace engine::media
