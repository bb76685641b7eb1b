// The stage commands' log-only defaults.
#include "game/story/player/StageCommands.h"

#include "engine/core/Log.h"

namespace game {

namespace {
// The label is captured by value because the returned function outlives this call.
StageCommands::Named Logged(std::string what) {
    return [what](GetScript&, const std::string& name) {
        engine::logInfo("stage " + what + " " + name + " (not staged)");
    };
}
} // namespace

// The two decode-ahead entries are left empty, so a caller has to test them before calling: an
// empty std::function throws. The logOnly mark is what lets real commands replace this set later.
StageCommands StageCommands::LogOnly() {
    StageCommands s;
    s.logOnly = true;
    s.place = Logged("place");
    s.background = Logged("background");
    s.subImage = Logged("sub-image");
    s.effectSound = Logged("effect");
    s.music = Logged("music");
    s.illustration = Logged("illustration");
    s.character = [](GetScript&, const std::string& letter, const std::string& motion) {
        engine::logInfo("stage character " + letter + " motion " + motion + " (not staged)");
    };
    s.hideCharacters = [](GetScript&) { engine::logInfo("stage characters hidden (not staged)"); };
    // The id parameter stays unnamed because the log prints the whole argument instead.
    s.costume = [](GetScript&, const std::string& letter, const std::string&, const std::string& whole) {
        engine::logInfo("stage costume " + letter + ": " + whole + " (not staged)");
    };
    s.storyPreview = [](GetScript&) { engine::logInfo("stage preview models (not staged)"); };
    return s;
}

} // namespace game
