// The asset key of a world.json episode entry, as the game names its scripts and bundles.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace content {

// "prologue", "m-1-3", "a-1-1", "s-1-3"; empty when the entry has no usable story kind,
// character or episode number.
inline std::string episodeKey(const nlohmann::json& e) {
    if (!e.is_object()) return "";
    const std::string story = e.value("story", "");
    if (story == "prologue") return "prologue";
    const std::string letter = story == "main" ? "m" : story == "another" ? "a" : story == "side" ? "s" : "";
    if (letter.empty() || !e.contains("ch") || !e.contains("ep") || !e["ch"].is_number_integer() ||
        !e["ep"].is_number_integer())
        return "";
    return letter + "-" + std::to_string(e["ch"].get<int>()) + "-" + std::to_string(e["ep"].get<int>());
}

} // namespace content
