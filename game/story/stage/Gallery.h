// Registering an illustration the player has unlocked: the gallery form POST to the
// server and, when it answers "ok", the preference the gallery reads (character number,
// "_", illustration name) = "True". A failed or refused registration is only logged and
// leaves the preference alone.
#pragma once
#include "engine/core/Task.h"

#include <string>
#include <string_view>

namespace game {

// The preference key of illustration `illust` unlocked in a story of character number `ch`.
std::string IllustrationKey(std::string_view ch, std::string_view illust);

// Request task: registers `illust` for the current story's character (read when it starts).
engine::Task PostGallery(std::string illust);

} // namespace game
