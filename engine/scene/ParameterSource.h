// A component with named numeric parameters (a character model), readable by tools.
#pragma once
#include "engine/scene/Node.h"

#include <optional>
#include <string_view>

namespace engine::scene {

class ParameterSource : public Component {
public:
    virtual std::optional<float> parameterValue(std::string_view id) const = 0;
};

} // namespace engine::scene
