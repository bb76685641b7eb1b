// What the stage commands of a script do to the stage: pictures, the place caption, models,
// sounds and costumes. The interpreter parses each command and records the stage state;
// then it calls the entry here, which the stage media code fills in. Until then every entry
// logs the command and changes nothing, so a script plays through with an unchanged stage.
#pragma once
#include <functional>
#include <future>
#include <string>

namespace game {

class GetScript;

struct StageCommands {
    using Named = std::function<void(GetScript&, const std::string& name)>;

    Named place;        // "장소@": show the place caption
    Named background;   // "배경@": background picture
    Named subImage;     // "조연@", "이미지@": sub-image picture
    Named effectSound;  // "효과음@", "사운드@": one sound effect
    Named music;        // "배경음악@": music track
    Named illustration; // "일러스트@": illustration as background, registered on the server
    // "캐릭터@" letter "_" motion: show that model and start the motion.
    std::function<void(GetScript&, const std::string& letter, const std::string& motion)> character;
    // "캐릭터@99": hide every model.
    std::function<void(GetScript&)> hideCharacters;
    // "의상@" letter "_" id (letter is "A" … "G"): id "1" is the base outfit.
    std::function<void(GetScript&, const std::string& letter, const std::string& id, const std::string& whole)> costume;
    // Before a story jump ends the episode: place the next-episode preview models.
    std::function<void(GetScript&)> storyPreview;
    // Starts decoding, on a thread, the picture a later background / sub-image command will
    // show; returns what to wait for (none for a missing picture or bundle, which the command
    // reports). Optional.
    std::function<std::shared_future<void>(GetScript&, const std::string& name)> decodeBackgroundAhead;
    std::function<std::shared_future<void>(GetScript&, const std::string& name)> decodeSubImageAhead;

    // True for the log-only defaults: the stage media code installs its commands only over
    // these, never over commands someone else installed.
    bool logOnly = false;

    // Every entry logs and changes nothing.
    static StageCommands LogOnly();
};

} // namespace game
