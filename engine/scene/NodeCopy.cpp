/*
 * Clones a node subtree: copyNode makes a node, copies its plain settings, offers each component
 * to copyWidget for one widget type after another, then calls itself for the children. The result
 * has no parent and belongs to the caller.
 */
#include "engine/scene/NodeCopy.h"

#include "engine/scene/Widgets.h"

namespace engine::scene {

namespace {

// A copy of the widget when the component is one of type T; the copy keeps the layout's
// bindings and drops listeners added in code.
template <class T> bool copyWidget(const Component& c, Node& into) {
    const T* w = dynamic_cast<const T*>(&c);
    if (!w) return false;
    auto copy = std::make_unique<T>(*w);
    if constexpr (std::is_same_v<T, Button>) copy->onClick.clearListeners();
    if constexpr (std::is_same_v<T, Toggle>) copy->onValueChanged.clearListeners();
    if constexpr (std::is_same_v<T, Slider>) {
        copy->onValueChanged.clearListeners();
        copy->onPointerUp.clearListeners();
    }
    if constexpr (std::is_same_v<T, InputField>) {
        copy->onValueChanged.clearListeners();
        copy->onEndEdit.clearListeners();
    }
    // Until this call the copy's node pointer does not name its new node.
    into.addComponent(std::move(copy));
    return true;
}

} // namespace

std::unique_ptr<Node> copyNode(const Node& source) {
    auto n = std::make_unique<Node>(source.name);
    n->rect = source.rect;
    n->color = source.color;
    n->sortingOrder = source.sortingOrder;
    n->setShown(source.shownSelf());
    // The chain stops at the first matching type, so a component is copied at most once. A type
    // derived from another listed one must stand before it, or only its base part is copied.
    for (const auto& c : source.components())
        copyWidget<Image>(*c, *n) || copyWidget<Label>(*c, *n) || copyWidget<Button>(*c, *n) ||
            copyWidget<Toggle>(*c, *n) || copyWidget<Slider>(*c, *n) || copyWidget<InputField>(*c, *n) ||
            copyWidget<ScrollView>(*c, *n);
    for (const auto& child : source.children()) n->addChild(copyNode(*child));
    return n;
}

} // namespace engine::scene
