// The story position: which episode the story scene plays, kept class-wide so that every
// scene can set it before "Story" loads. The episode-flow controller of the story scene
// builds on this class and installs the end-of-episode handler.
#pragma once
#include "engine/core/Log.h"

#include <functional>
#include <string>

namespace game {

class StoryManager {
public:
    static inline std::string story = "main";  // "prologue", "main", "another", "side"
    static inline std::string ch = "1";        // character number, "0" in the prologue
    static inline std::string ep = "1";        // episode number as decimal text
    static inline std::string title;
    static inline std::string assetUrl;        // the episode's asset key, e.g. "m-1-3"
    static inline std::string previousStory;
    static inline std::string previousCh = "1";
    static inline std::string previousEp = "1";
    static inline std::string previousTitle;
    static inline std::string previousAssetUrl;
    static inline bool previousNewStory = false;
    static inline bool isSkipSkip = false;     // the next story scene skips its episode at once
    static inline bool isload = false;         // the next story scene restores a saved position
    static inline std::string Choice_Ch_Prologue = "1";

    // The end of the script or a story jump: offers the next episode. Installed by the
    // episode-flow controller; until one is there the end is only logged.
    static inline std::function<void()> endEpisode = [] {
        engine::logInfo("episode end: " + story + " " + ch + "-" + ep + " (no episode flow installed)");
    };
};

} // namespace game
