#include "engine/scene/FocusOrder.h"

#include "engine/scene/Input.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"

#include <algorithm>
#include <cmath>

namespace engine::scene {

namespace {

bool isControl(const Node& n) {
    if (auto* b = n.get<Button>()) return b->interactable;
    if (auto* t = n.get<Toggle>()) return t->interactable;
    if (auto* s = n.get<Slider>()) return s->interactable;
    if (auto* f = n.get<InputField>()) return f->interactable;
    return false;
}

ScrollView* outermostScrollAbove(const Node& n) {
    ScrollView* found = nullptr;
    for (Node* p = n.parent(); p; p = p->parent())
        if (auto* v = p->get<ScrollView>()) found = v;
    return found;
}

bool within(const Node* n, const Node& ancestor) {
    for (; n; n = n->parent())
        if (n == &ancestor) return true;
    return false;
}

// How far the scroll views above n move it up.
float scrolledBy(const Node& n) {
    float shift = 0;
    for (Node* p = n.parent(); p; p = p->parent())
        if (auto* v = p->get<ScrollView>())
            shift += v->scroll * std::max(0.f, v->contentHeight() - p->worldRect().height);
    return shift;
}

// The pointer would reach it: what is hit at its centre, or at one of four points between
// the centre and its corners, is it or inside it (a large control partly covered by smaller
// ones still counts). A control in a scroll view counts when the view itself can be reached.
bool reachable(SceneManager& scenes, Node& n) {
    Node& target = outermostScrollAbove(n) ? outermostScrollAbove(n)->node() : n;
    Rect r = target.worldRect();
    r.y -= scrolledBy(target);
    if (r.width <= 0 || r.height <= 0) return false;
    constexpr float kAt[][2] = {{0.5f, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    for (const auto& at : kAt)
        if (within(Input::hit(scenes, Vec2{r.x + r.width * at[0], r.y + r.height * at[1]}), target)) return true;
    return false;
}

struct Entry {
    Node* node;
    const ScrollView* group; // the scroll view it is in, or null
    Rect place;              // where it sorts: its own rectangle, or its scroll view's
    Rect own;
    bool coversView;
};

} // namespace

std::vector<Node*> focusOrder(SceneManager& scenes) {
    std::vector<Entry> entries;
    const Vec2 view = scenes.view();
    for (Node* root : scenes.drawRoots())
        root->visit([&](Node& n) {
            if (!isControl(n) || !n.shown() || !reachable(scenes, n)) return;
            const Rect own = n.worldRect();
            ScrollView* scroll = outermostScrollAbove(n);
            const bool covers = own.x <= 0 && own.y <= 0 && own.x + own.width >= view.x && own.y + own.height >= view.y;
            entries.push_back({&n, scroll, scroll ? scroll->node().worldRect() : own, own, covers});
        });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.coversView != b.coversView) return b.coversView;
        if (a.place.y != b.place.y) return a.place.y < b.place.y;
        if (a.place.x != b.place.x) return a.place.x < b.place.x;
        return a.own.y < b.own.y;
    });
    // Rows: controls of one group whose tops lie within a few pixels of the row's first one
    // are one row, read left to right.
    constexpr float kRow = 12;
    std::vector<Node*> order;
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].coversView == entries[i].coversView &&
               entries[end].group == entries[i].group && entries[end].own.y - entries[i].own.y < kRow)
            ++end;
        std::stable_sort(entries.begin() + long(i), entries.begin() + long(end),
                         [](const Entry& a, const Entry& b) { return a.own.x < b.own.x; });
        for (std::size_t k = i; k < end; ++k) order.push_back(entries[k].node);
        i = end;
    }
    return order;
}

Node* nextFocus(SceneManager& scenes, const Node* from, bool backward) {
    const std::vector<Node*> order = focusOrder(scenes);
    if (order.empty()) return nullptr;
    auto at = std::find(order.begin(), order.end(), from);
    if (at == order.end()) return backward ? order.back() : order.front();
    const std::size_t i = std::size_t(at - order.begin());
    return order[backward ? (i + order.size() - 1) % order.size() : (i + 1) % order.size()];
}

void scrollIntoView(Node& n) {
    for (Node* p = n.parent(); p; p = p->parent()) {
        auto* v = p->get<ScrollView>();
        if (!v) continue;
        const Rect view = p->worldRect();
        const float range = v->contentHeight() - view.height;
        if (range <= 0) continue;
        // The control's place inside the content, from the content's top.
        const Rect r = n.worldRect();
        Node* content = v->content();
        const float top = r.y - (content ? content->worldRect().y : view.y);
        float offset = v->scroll * range;
        if (top < offset) offset = top;
        else if (top + r.height > offset + view.height) offset = top + r.height - view.height;
        v->scroll = std::clamp(offset / range, 0.f, 1.f);
    }
}

} // namespace engine::scene
