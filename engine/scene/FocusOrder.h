// The order the keyboard visits a screen's controls in (Tab forward, Shift+Tab back): every
// shown, interactable button, toggle, slider and input field the pointer could reach now
// (nothing under an open panel or popup), top to bottom and, on one row, left to right. A
// scroll view's controls come as one block where the view stands, also those scrolled out of
// sight; a control that covers the whole view (a tap area) comes last.
#pragma once
#include "engine/scene/Node.h"

#include <vector>

namespace engine::scene {

class SceneManager;

std::vector<Node*> focusOrder(SceneManager& scenes);
// The control after `from` in that order (before it, backward), wrapping; from null or from
// a control no longer in the order: the first (the last). Null when there is none.
Node* nextFocus(SceneManager& scenes, const Node* from, bool backward);
// Scrolls the scroll views around `n` so that it is in sight.
void scrollIntoView(Node& n);

} // namespace engine::scene
