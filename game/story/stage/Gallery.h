// Registering an illustration the player has unlocked: the gallery form POST to the
// server and, when it answers "ok", the preference the gallery reads (character number,
// "_", illustration name) = "True". A refused registration is only logged; one the server
// did not answer is kept and sent again when the next story scene starts.
#pragma once
#include "engine/core/Task.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

// The preference key of illustration `illust` unlocked in a story of character number `ch`.
std::string IllustrationKey(std::string_view ch, std::string_view illust);

// Request task: registers `illust` for the current story's character (read when it starts).
// Until the server answers, the unlock is kept in the preferences ("gallery_pending").
engine::Task PostGallery(std::string illust);
engine::Task PostGalleryFor(std::string ch, std::string illust);
// The unlocks whose post has not been answered yet: (character number, illustration).
std::vector<std::pair<std::string, std::string>> PendingGalleryPosts();

} // namespace game
