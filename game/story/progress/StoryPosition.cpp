// Story position from an asset key. See StoryPosition.h.
#include "game/story/progress/StoryPosition.h"

#include "game/startup/MainManager.h"
#include "game/story/progress/StoryManager.h"

#include <charconv>
#include <string>

namespace game {

namespace {

bool WholeNumber(std::string_view s) {
    int n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && n >= 0;
}

} // namespace

bool SetStoryPosition(std::string_view key) {
    std::string story, ch = "0", ep = "0";
    if (key == "prologue") {
        story = "prologue";
    } else {
        const std::size_t a = key.find('-'), b = a == std::string_view::npos ? a : key.find('-', a + 1);
        if (b == std::string_view::npos || a != 1) return false;
        const char letter = key[0];
        story = letter == 'm' ? "main" : letter == 'a' ? "another" : letter == 's' ? "side" : "";
        ch = std::string(key.substr(2, b - 2));
        ep = std::string(key.substr(b + 1));
        if (story.empty() || !WholeNumber(ch) || !WholeNumber(ep)) return false;
    }
    StoryManager::story = story;
    StoryManager::ch = ch;
    StoryManager::ep = ep;
    StoryManager::assetUrl = std::string(key);
    // Only the prologue is a new game; the story scene would otherwise start over there.
    MainManager::NewStart = story == "prologue";
    return true;
}

} // namespace game
