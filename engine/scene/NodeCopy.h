// Copies of a template subtree: list entries and stamps made from a hidden template node.
//
//   Node& entry = container.addChild(copyNode(*templateNode));
//   entry.name = "com.example.app";
//
// The copy has the template's rectangles, visibility, colours, sorting orders and widgets
// (images, labels, buttons with their layout bindings, toggles, sliders, input fields,
// scroll views), recursively. Listeners added in code, controllers, audio players and models
// are not copied: a list entry gets its own.
#pragma once
#include "engine/scene/Node.h"

#include <memory>

namespace engine::scene {

std::unique_ptr<Node> copyNode(const Node& source);

} // namespace engine::scene
