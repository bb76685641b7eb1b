// Checking an episode script against the game's line grammar and against the content it
// names (pictures, sounds, models, motions, costumes, episodes), and collecting the assets
// each episode's bundles must hold. The builder checks scripts against its sources before it
// draws anything; the lint checks them against a built folder's bundles. Both use this.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace content {

enum class Severity { Error, Warning };

// One finding, in the compiler's convention: FILE:LINE: error: MESSAGE (LINE 0: the file).
struct Diagnostic {
    std::string file;
    int line = 0;
    Severity severity = Severity::Error;
    std::string message;
};

std::string formatDiagnostic(const Diagnostic& d);

// What a script may name; each test answers whether the name exists.
struct ScriptNames {
    std::function<bool(const std::string&)> background, subImage, illustration, music, effect;
    std::function<bool(const std::string& key)> episode; // "m-1-2", "a-1-1"
    // Is LETTER a model, does it have the motion clip CLIP, the costume parameter ID?
    std::function<bool(const std::string& letter)> model;
    std::function<bool(const std::string& letter, const std::string& clip)> motion;
    std::function<bool(const std::string& letter, const std::string& parameter)> costume;
};

struct ScriptAssets {
    std::set<std::string> backgrounds;   // 배경@ and 일러스트@
    std::set<std::string> subImages;     // 조연@, 이미지@
    std::set<std::string> music;         // 배경음악@
    std::set<std::string> effects;       // 효과음@, 사운드@
    std::set<std::string> illustrations; // 일러스트@
    std::set<std::string> commands;      // every prefix used, and "[나]", "[", "narration", "empty", "]"
};

// Findings for the script TEXT of FILE. `chapter` is the episode's character number ("0" for
// the prologue): illustrations need a character.
std::vector<Diagnostic> checkScript(const std::string& file, const std::string& text, const std::string& chapter,
                                    const ScriptNames& names, ScriptAssets& assets);

// The command prefixes of the grammar, in the interpreter's order.
const std::vector<std::string>& commandPrefixes();

} // namespace content
