// Placing a character model into a scene: the placement tables of the story stage, the
// room and the next-episode preview, and instancing a letter's template as a node that
// carries the model and the character's own controllers (costumes, motions).
#pragma once
#include "engine/model2d/ModelTemplate.h"
#include "engine/scene/Node.h"
#include "game/characters/Letters.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace game {

inline constexpr const auto& kLetters = kCharacterLetters;
// Local positions are in units of this many view pixels, y up (as pictures: 100 per unit).
inline constexpr float kPixelsPerUnit = 100;
inline constexpr std::string_view kCloneSuffix = "(Clone)";

enum class Stage { Story, Room, Preview };

struct Placement {
    float x = 0, y = 0; // local position in units, y up
    float scale = 1;    // uniform local scale
};

// The table's placement of a letter "A" … "G" on that stage.
Placement PlacementOf(Stage stage, char letter);
// Sets the node's local position (units → pixels, y flipped), zero rotation and the scale.
void Place(engine::scene::Node& node, Placement p);
// The local position in units of a placed node (the inverse of Place).
Placement PlacementOfNode(const engine::scene::Node& node);

// The controllers a character's model carries, by class name (those that are registered
// are added to every instance).
std::array<std::string, 3> CharacterControllerNames(char letter);

// A new instance of `modelTemplate` under `parent`: a node named after the template's
// asset name (the letter) followed by "(Clone)", unless `keepClone` is false; placed as `p`; with the model and the
// character's registered controllers. Shown.
engine::scene::Node& InstanceModel(char letter, std::shared_ptr<const engine::model2d::ModelTemplate> modelTemplate,
                                   engine::scene::Node& parent, Placement p, bool keepClone);

// Instances the letter's template from its model bundle (Model_Down_New); null, logged,
// when that bundle is not loaded or holds no usable template.
engine::scene::Node* InstanceLoadedModel(char letter, engine::scene::Node& parent, Placement p, bool keepClone);

// "A(Clone)" → "A"; other names unchanged.
std::string WithoutClone(std::string name);

} // namespace game
