// The intro movie that ships with the app: the game's title fading in over a painted
// background, with a short music sting. Theora picture and Vorbis sound in one Ogg file,
// both encoders of the system's codec library. Also the title picture the main screen shows.
#pragma once
#include "tools/content/Raster.h"

#include <string>

namespace content {

// The title on a transparent ground (640 × 300), as the movie and the main screen show it.
Image titlePicture();
// Writes the movie; false with *error. Needs the fonts (initText) like every text drawing.
bool writeIntroMovie(const std::string& path, std::string* error);

} // namespace content
