// Contact sheets of the built models (every outfit, accessories, a few poses), for people
// checking the look of the art. Not part of the served content.
#pragma once
#include "tools/content/ModelArt.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::model2d {
class ModelTemplate;
}

namespace content {

// Loads a template back out of its packed bundle, as the game does. Null and *error on failure.
std::shared_ptr<const engine::model2d::ModelTemplate> loadBuiltModel(const std::string& letter, const ModelFiles& files,
                                                                     std::string* error);

// Lays pictures out in a grid at a scale and writes it as PNG.
void writeSheet(const std::vector<Image>& pictures, int columns, float scale, const std::string& path);

// Writes DIR/model_L.png for the character. False and *error on failure.
bool writeModelSheet(const CharacterSpec& spec, const ModelFiles& files, const std::string& dir, std::string* error);

} // namespace content
