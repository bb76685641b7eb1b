/*
 * Turns a letter into a model node in the scene. InstanceLoadedModel fetches the shared template
 * and passes it to InstanceModel, which creates the node, positions it with Place and then
 * attaches the model and the controllers. A loader holding its own template calls InstanceModel
 * directly. The placement table is constant, and the bundles and parsed templates belong to
 * Model_Down_New.
 */
#include "game/assets/ModelPlacement.h"

#include "engine/core/Log.h"
#include "engine/scene/Controller.h"
#include "engine/scene/ModelComponent.h"
#include "engine/scene/SceneManager.h"
#include "game/assets/Model_Down_New.h"
#include "game/characters/Costume.h"

namespace game {

using engine::scene::Node;

namespace {

// Initialisers follow the member order: story, room, preview, each as x, y, scale.
struct Row {
    Placement story, room, preview;
};
// A … G.
constexpr Row kTable[7] = {
    {{0, -0.61f, 6}, {0.2f, -0.75f, 5.5f}, {1.94f, -0.57f, 5}},
    {{0, -0.17f, 5.8f}, {0.25f, -0.65f, 5.5f}, {1.94f, -0.7f, 5}},
    {{0, 0, 6}, {0.5f, -0.3f, 5.8f}, {1.88f, -0.17f, 5.5f}},
    {{0, -0.44f, 5.8f}, {0.4f, -0.6f, 5.5f}, {2.01f, -0.43f, 5}},
    {{0, -0.22f, 6}, {0.28f, -0.57f, 5.5f}, {1.83f, -0.46f, 5.3f}},
    {{0, -0.17f, 6}, {0.1f, -0.58f, 5.5f}, {1.46f, -0.35f, 5.4f}},
    {{0, 0, 6}, {0.3f, -0.45f, 5.8f}, {1.73f, -0.28f, 5.5f}},
};

} // namespace

// The range check guards the table index: 'C' gives row 2, while 'c' or 'H' gets the default
// placement (0, 0, scale 1).
Placement PlacementOf(Stage stage, char letter) {
    if (letter < 'A' || letter > 'G') return {};
    const Row& r = kTable[letter - 'A'];
    switch (stage) {
    case Stage::Story: return r.story;
    case Stage::Room: return r.room;
    case Stage::Preview: return r.preview;
    }
    return {};
}

void Place(Node& node, Placement p) {
    // The model's origin sits at the node's pivot: a point-sized node centred on its parent.
    node.rect.anchorMin = node.rect.anchorMax = {0.5f, 0.5f};
    node.rect.pivot = {0.5f, 0.5f};
    node.rect.size = {0, 0};
    // The view's y runs downwards, hence the sign: A in the room, (0.2, -0.75), lands at (20, 75)
    // pixels.
    node.rect.position = {p.x * kPixelsPerUnit, -p.y * kPixelsPerUnit};
    node.rect.rotation = 0;
    node.rect.scale = {p.scale, p.scale};
}

// Reading scale.x alone is enough because Place writes the same scale to both axes.
Placement PlacementOfNode(const Node& node) {
    return {node.rect.position.x / kPixelsPerUnit, -node.rect.position.y / kPixelsPerUnit, node.rect.scale.x};
}

std::array<std::string, 3> CharacterControllerNames(char letter) {
    std::string l(1, letter);
    return {l + "_CostumeLastUpdate", "InitCostume_" + l, l + "_MotionPlayer"};
}

// Strips one suffix only: "A(Clone)(Clone)" becomes "A(Clone)".
std::string WithoutClone(std::string name) {
    if (name.size() >= kCloneSuffix.size() && name.ends_with(kCloneSuffix))
        name.resize(name.size() - kCloneSuffix.size());
    return name;
}

// `modelTemplate` must not be null; the callers test it first. The model component goes on before
// the controllers, so it is already on the node when they are added.
Node& InstanceModel(char letter, std::shared_ptr<const engine::model2d::ModelTemplate> modelTemplate, Node& parent,
                    Placement p, bool keepClone) {
    // The template is the bundle's asset of the letter's name; that is its object name.
    std::string objectName(1, letter);
    Node& node = parent.createChild(keepClone ? objectName + std::string(kCloneSuffix) : objectName);
    Place(node, p);
    // Blinks of the seven differ a little.
    node.add<engine::scene::ModelComponent>(std::move(modelTemplate), std::uint32_t(letter));
    auto& registry = engine::scene::ControllerRegistry::instance();
    for (const std::string& c : CharacterControllerNames(letter))
        if (registry.has(c)) engine::scene::SceneManager::current().addController(node, c);
    // The opacity controller comes with models whose clips drive it by their events.
    if (registry.has("RenderLastUpdate") &&
        RenderLastUpdate::UsedBy(Model_Down_New::MotionBundleOf(std::string(1, letter))))
        engine::scene::SceneManager::current().addController(node, "RenderLastUpdate");
    return node;
}

Node* InstanceLoadedModel(char letter, Node& parent, Placement p, bool keepClone) {
    std::string l(1, letter);
    if (!Model_Down_New::ModelBundleOf(l)) {
        engine::logWarning("model " + l + ": its bundle is not loaded; not placed");
        return nullptr;
    }
    // Repeated calls share one parsed template for as long as the letter's bundle stays the same.
    auto t = Model_Down_New::TemplateOf(l);
    if (!t) {
        engine::logWarning("model " + l + ": no usable template; not placed");
        return nullptr;
    }
    return &InstanceModel(letter, std::move(t), parent, p, keepClone);
}

} // namespace game
