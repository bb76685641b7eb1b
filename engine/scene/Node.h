// The node tree: named nodes with a rectangle, visibility, colour and sorting order, and
// components (widgets, audio players, models, controllers) attached to them.
//
// Coordinates: the root is the reference view (720 × 1280 by default), origin at the top
// left, y down. A node's rectangle is placed in its parent's by anchors (0..1 of the parent),
// a pivot (0..1 of itself), an offset of the pivot from the anchor point and a size added to
// the anchors' span (anchors apart stretch with the parent).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::scene {

struct Vec2 {
    float x = 0, y = 0;
};
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    static Color parse(std::string_view hex, Color fallback); // "#rrggbb" or "#rrggbbaa"
    std::string hex() const;
};

struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position;       // offset of the pivot from the anchor point
    Vec2 size{100, 100}; // added to the anchors' span
    Vec2 scale{1, 1};
    float rotation = 0; // degrees, clockwise
};

class Node;
class Scene;

class Component {
public:
    virtual ~Component() = default;
    Node& node() const { return *m_node; }

private:
    friend class Node;
    Node* m_node = nullptr;
};

class Node {
public:
    explicit Node(std::string name) : name(std::move(name)) {}
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string name;
    RectTransform rect;
    Color color;
    int sortingOrder = 0;

    // Visibility of this node alone, and of it with all its parents.
    bool shownSelf() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }
    bool shown() const;

    Node* parent() const { return m_parent; }
    const std::vector<std::unique_ptr<Node>>& children() const { return m_children; }
    Node& addChild(std::unique_ptr<Node> child);
    Node& createChild(std::string childName);
    std::unique_ptr<Node> detach(); // removes this node from its parent
    // Marks the node for removal at the end of the frame (like every removal during play).
    void destroyLater() { m_destroyRequested = true; }
    bool destroyRequested() const { return m_destroyRequested; }
    void setSiblingIndex(std::size_t index);
    std::size_t siblingIndex() const;

    // The first node named `name` at or below this one (depth first), or a path "A/B" of
    // names where each is the parent of the next; when no node has such parents, the first
    // whose ancestors carry the names in that order.
    Node* find(std::string_view nameOrPath);
    // One kind of match only: parentsOnly, a path's names must be the exact parents.
    Node* findPath(std::string_view nameOrPath, bool parentsOnly);
    Node* child(std::string_view childName) const;
    std::string path() const;

    template <class T, class... Args> T& add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    Component& addComponent(std::unique_ptr<Component> c) {
        Component& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <class T> T* get() const {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // The rectangle in view coordinates (reference pixels), from the parents' rectangles.
    Rect worldRect() const;
    Vec2 worldScale() const;

    // Depth-first visit of this node and all below it (a node removed meanwhile is not visited).
    template <class F> void visit(F&& f) {
        f(*this);
        for (std::size_t i = 0; i < m_children.size(); ++i) m_children[i]->visit(f);
    }

    // The root's rectangle is the view (set by the scene).
    Rect viewRect{0, 0, 720, 1280};

private:
    void attach(std::unique_ptr<Component> c);
    Node* m_parent = nullptr;
    bool m_shown = true;
    bool m_destroyRequested = false;
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

} // namespace engine::scene
