/*
 * Implements the node tree: colour text, ownership and order of children, lookup by name or path,
 * and placement in the view. Each parent owns its children and holds a plain pointer back from
 * them, so addChild, detach and setSiblingIndex change both sides together. Visibility, scale and
 * rectangles are not cached; they are worked out from the chain of parents on each call, so a
 * change high in the tree shows at once in everything below it.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cstdio>

namespace engine::scene {

// One bad digit rejects the whole text, so the fallback never mixes with parsed channels.
// "#ff8000" gives 255, 128, 0, hence about (1, 0.502, 0), and alpha stays 1 because the short form
// has none.
Color Color::parse(std::string_view hex, Color fallback) {
    if (hex.empty() || hex[0] != '#' || (hex.size() != 7 && hex.size() != 9)) return fallback;
    auto byte = [&](std::size_t at, int& out) {
        unsigned v = 0;
        for (std::size_t i = at; i < at + 2; ++i) {
            char c = hex[i];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else return false;
        }
        out = int(v);
        return true;
    };
    int r, g, b, a = 255;
    if (!byte(1, r) || !byte(3, g) || !byte(5, b) || (hex.size() == 9 && !byte(7, a))) return fallback;
    return Color{r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

std::string Color::hex() const {
    // Clamping keeps each channel to two digits, and adding 0.5 rounds to the nearest step: 0.5
    // becomes 128, written 80.
    auto c = [](float v) { return int(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c(r), c(g), c(b), c(a));
    return buf;
}

Node::~Node() {
    // Components (controllers among them) go before the children they may point at.
    m_components.clear();
    m_children.clear();
}

// Hiding a parent hides its whole subtree without touching the children's own flags, so they come
// back as they were.
bool Node::shown() const {
    for (const Node* n = this; n; n = n->m_parent)
        if (!n->m_shown) return false;
    return true;
}

// Takes ownership. The returned reference stays good when the list grows, since the list moves
// pointers and not nodes.
Node& Node::addChild(std::unique_ptr<Node> child) {
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return *m_children.back();
}

Node& Node::createChild(std::string childName) { return addChild(std::make_unique<Node>(std::move(childName))); }

// Hands ownership to the caller; ignoring the result destroys the node with everything below it. A
// root has no owner here and gives null.
std::unique_ptr<Node> Node::detach() {
    if (!m_parent) return nullptr;
    auto& siblings = m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    m_parent = nullptr;
    return self;
}

// The index counts the siblings left after removal: moving A to 1 in A, B, C gives B, A, C. Too
// large an index puts the node last.
void Node::setSiblingIndex(std::size_t index) {
    if (!m_parent) return;
    Node* parent = m_parent;
    auto self = detach();
    auto& siblings = parent->m_children;
    index = std::min(index, siblings.size());
    self->m_parent = parent;
    siblings.insert(siblings.begin() + long(index), std::move(self));
}

std::size_t Node::siblingIndex() const {
    if (!m_parent) return 0;
    auto& s = m_parent->m_children;
    return std::size_t(std::find_if(s.begin(), s.end(), [&](auto& c) { return c.get() == this; }) - s.begin());
}

Node* Node::child(std::string_view childName) const {
    for (auto& c : m_children)
        if (c->name == childName) return c.get();
    return nullptr;
}

// For a path, an exact parent match anywhere below beats a looser match that comes earlier in the
// tree.
Node* Node::find(std::string_view nameOrPath) {
    if (nameOrPath.find('/') == std::string_view::npos) return findPath(nameOrPath, true);
    if (Node* n = findPath(nameOrPath, true)) return n;
    return findPath(nameOrPath, false);
}

Node* Node::findPath(std::string_view nameOrPath, bool parentsOnly) {
    auto slash = nameOrPath.rfind('/');
    if (slash == std::string_view::npos) {
        if (name == nameOrPath) return this;
        for (auto& c : m_children)
            if (Node* n = c->findPath(nameOrPath, parentsOnly)) return n;
        return nullptr;
    }
    // A path: the last name, whose parents carry the earlier names in order; or, looser,
    // whose ancestors carry them in order, nearest last ("Panel/okBtn" below Panel/box/okBtn).
    std::string_view last = nameOrPath.substr(slash + 1);
    std::string_view parents = nameOrPath.substr(0, slash);
    // Climbs from the candidate, using up the wanted names from the right. For "A/B/c" it needs B
    // and then A above c; reaching the root with names left over is no match.
    auto matches = [&](const Node& n) {
        std::string_view rest = parents;
        for (const Node* p = n.m_parent; !rest.empty() && p; p = p->m_parent) {
            auto s = rest.rfind('/');
            std::string_view want = s == std::string_view::npos ? rest : rest.substr(s + 1);
            if (p->name != want) {
                if (parentsOnly) return false;
                continue;
            }
            rest = s == std::string_view::npos ? std::string_view{} : rest.substr(0, s);
        }
        return rest.empty();
    };
    Node* found = nullptr;
    // The visit cannot be stopped early, so the test of found keeps the first match from being
    // replaced.
    visit([&](Node& n) {
        if (!found && n.name == last && matches(n)) found = &n;
    });
    return found;
}

// The root's name is left out, so the result can be passed to find again.
std::string Node::path() const { return m_parent && m_parent->m_parent ? m_parent->path() + "/" + name : name; }

void Node::attach(std::unique_ptr<Component> c) {
    c->m_node = this;
    m_components.push_back(std::move(c));
}

// Example: in a 720 × 1280 parent, anchors (0,1) to (1,1), pivot (0.5,1), offset (0,-40) and size
// (-40,300) give width 680 and height 300 with the pivot at (360,1240), so the rectangle starts at
// (20,940).
Rect Node::worldRect() const {
    if (!m_parent) return viewRect;
    Rect p = m_parent->worldRect();
    float ax0 = p.x + p.width * rect.anchorMin.x, ax1 = p.x + p.width * rect.anchorMax.x;
    float ay0 = p.y + p.height * rect.anchorMin.y, ay1 = p.y + p.height * rect.anchorMax.y;
    float w = (ax1 - ax0) + rect.size.x;
    float h = (ay1 - ay0) + rect.size.y;
    // The pivot sits at the anchor point (the anchors' box at the pivot's fractions) + offset.
    float px = ax0 + (ax1 - ax0) * rect.pivot.x + rect.position.x;
    float py = ay0 + (ay1 - ay0) * rect.pivot.y + rect.position.y;
    Vec2 s = worldScale();
    return Rect{px - w * rect.pivot.x * s.x, py - h * rect.pivot.y * s.y, w * s.x, h * s.y};
}

Vec2 Node::worldScale() const {
    Vec2 s = rect.scale;
    for (const Node* n = m_parent; n; n = n->m_parent) {
        s.x *= n->rect.scale.x;
        s.y *= n->rect.scale.y;
    }
    return s;
}

} // namespace engine::scene
