// Checking an episode script against the game's line grammar and against the content it
// names (pictures, sounds, characters, costumes, episodes), and collecting the assets each
// episode's bundles must hold.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace content {

// What a script may name; each test answers whether the name exists.
struct ScriptNames {
    std::function<bool(const std::string&)> background, subImage, illustration, music, effect;
    std::function<bool(const std::string& key)> episode;  // "m-1-2", "a-1-1"
    int motions = 4;   // clips "1" … motions
    int costumes = 4;  // outfits 1 … costumes
};

struct ScriptAssets {
    std::set<std::string> backgrounds;    // 배경@ and 일러스트@
    std::set<std::string> subImages;      // 조연@, 이미지@
    std::set<std::string> music;          // 배경음악@
    std::set<std::string> effects;        // 효과음@, 사운드@
    std::set<std::string> illustrations;  // 일러스트@
    std::set<std::string> commands;       // every prefix used, and "[나]", "[", "narration", "empty", "]"
};

// Problems as "KEY:LINE: text"; empty when the script is sound. `chapter` is the episode's
// character number ("0" for the prologue): illustrations need a character.
std::vector<std::string> checkScript(const std::string& key, const std::string& text, const std::string& chapter,
                                     const ScriptNames& names, ScriptAssets& assets);

// The command prefixes of the grammar, in the interpreter's order.
const std::vector<std::string>& commandPrefixes();

} // namespace content
