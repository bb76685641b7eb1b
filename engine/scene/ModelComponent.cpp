/*
 * Keeps a list of the living model components, which the constructor joins and the destructor
 * leaves, and animates the shown ones from it.
 */
#include "engine/scene/ModelComponent.h"

#include <algorithm>

namespace engine::scene {

namespace {
std::vector<ModelComponent*>& live() {
    static std::vector<ModelComponent*> models;
    return models;
}
} // namespace

ModelComponent::ModelComponent(std::shared_ptr<const model2d::ModelTemplate> modelTemplate, std::uint32_t seed)
    : m_model(std::move(modelTemplate), seed) {
    live().push_back(this);
}

ModelComponent::~ModelComponent() { std::erase(live(), this); }

const std::vector<ModelComponent*>& ModelComponent::all() { return live(); }

void ModelComponent::animateAll(float dt) {
    // A model created while animating starts next frame.
    std::vector<ModelComponent*> models = live();
    // This walks a copy, so each pointer is looked up in the live list before use; a model
    // destroyed during the loop is skipped.
    for (ModelComponent* m : models)
        if (std::find(live().begin(), live().end(), m) != live().end() && m->node().shown()) m->m_model.update(dt);
}

} // namespace engine::scene
