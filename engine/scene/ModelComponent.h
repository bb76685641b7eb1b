// A layered 2D character model on a node. The model's origin sits at the node's pivot
// point; one model unit is `pixelsPerUnit` view pixels (times the node's scale). Motions
// advance in the animation phase with game time, so later writes (costumes, in the late
// update) win; the renderer takes the draw list.
#pragma once
#include "engine/model2d/Model.h"
#include "engine/scene/ParameterSource.h"

#include <memory>
#include <vector>

namespace engine::scene {

class ModelComponent : public ParameterSource {
public:
    ModelComponent(std::shared_ptr<const model2d::ModelTemplate> modelTemplate, std::uint32_t seed = 1);
    ~ModelComponent() override;

    model2d::Model& model() { return m_model; }
    const model2d::Model& model() const { return m_model; }
    float pixelsPerUnit = 100;

    std::optional<float> parameterValue(std::string_view id) const override { return m_model.findParameter(id); }

    // Advances every model whose node is shown (the animation phase).
    static void animateAll(float dt);
    static const std::vector<ModelComponent*>& all();

private:
    model2d::Model m_model;
};

} // namespace engine::scene
