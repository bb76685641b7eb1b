/*
 * Runs scenes: turns layouts into live node trees, creates their controllers by class name, and
 * drives those controllers through each frame. Two roots hold the nodes, one replaced at each
 * scene change and one that lasts. Controllers are owned by their nodes; the manager keeps plain
 * pointers in creation order, which the controller's destructor sets to null through forget. A
 * frame runs update and lateUpdate, then endOfFrame, where marked nodes are destroyed and a
 * requested scene is loaded.
 */
#include "engine/scene/SceneManager.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine::scene {

ControllerRegistry& ControllerRegistry::instance() {
    static ControllerRegistry r;
    return r;
}

// The node becomes the owner. The class name is stored first because setField and call use it to
// find the entry again. The caller still has to register the controller and call created().
Controller* ControllerRegistry::create(const std::string& name, Node& node) const {
    auto it = m_entries.find(name);
    if (it == m_entries.end()) {
        logError("unknown controller " + name + " on " + node.path());
        return nullptr;
    }
    auto c = it->second.create();
    c->m_className = name;
    return static_cast<Controller*>(&node.addComponent(std::move(c)));
}

// False covers two cases, each with its own message: the class has no such field, or the setter
// refused the kind of value.
bool ControllerRegistry::setField(Controller& c, const std::string& field, const FieldValue& value) const {
    auto it = m_entries.find(c.className());
    if (it != m_entries.end())
        if (auto f = it->second.fields.find(field); f != it->second.fields.end()) {
            if (f->second(c, value)) return true;
            logError("layout: the field " + c.className() + "." + field + " takes another kind of value");
            return false;
        }
    logError("layout: no field " + c.className() + "." + field);
    return false;
}

bool ControllerRegistry::call(Controller& c, const std::string& operation, const std::string& argument) const {
    auto it = m_entries.find(c.className());
    if (it != m_entries.end())
        if (auto op = it->second.operations.find(operation); op != it->second.operations.end()) {
            op->second(c, argument);
            return true;
        }
    logError("no operation " + c.className() + "." + operation);
    return false;
}

// Without this the manager would go on calling a destroyed controller. The null check covers
// controllers that go when no manager is current.
Controller::~Controller() {
    if (SceneManager* scenes = SceneManager::currentOrNull()) scenes->forget(this);
}

Node* Controller::findNode(std::string_view nameOrPath) const {
    SceneManager* scenes = SceneManager::currentOrNull();
    return scenes ? scenes->find(nameOrPath) : nullptr;
}

// The caller gets a usable node even when the name is missing: a hidden one outside the tree,
// owned by this controller and living as long as it does. Each failed lookup logs and makes
// another, so keep the reference instead of asking again.
Node& Controller::nodeNamed(std::string_view nameOrPath) {
    if (Node* n = findNode(nameOrPath)) return *n;
    logError(m_className + ": missing node " + std::string(nameOrPath));
    auto& n = m_standIns.emplace_back(std::make_unique<Node>(std::string(nameOrPath)));
    n->setShown(false);
    return *n;
}

SceneManager::SceneManager(std::string layoutFolder)
    : m_folder(std::move(layoutFolder)),
      m_sceneRoot(std::make_unique<Node>("(scene)")),
      m_persistent(std::make_unique<Node>("(persistent)")) {
    // The dispatcher is shared by all events and captures no manager; it looks up the current one
    // when an event fires. A binding such as "GetScript.TouchScript" names a controller class and
    // an operation, and the event's value becomes the argument.
    Event::dispatcher = [](const Binding& b, const std::string& value) {
        Controller* c = SceneManager::current().controller(b.controller);
        if (!c) {
            logError("no controller " + b.controller + " for " + b.text());
            return;
        }
        ControllerRegistry::instance().call(*c, b.operation, value);
    };
}

// Both trees go while the controller list still exists, because their controllers call forget on
// the way out. The dispatcher is cleared only when no other manager is current, as that one would
// still need it.
SceneManager::~SceneManager() {
    m_sceneRoot.reset();
    m_persistent.reset();
    m_installed.end();
    if (!currentOrNull()) Event::dispatcher = nullptr;
}

// Only notes the name; endOfFrame does the work, so a controller may ask for a new scene from its
// own update without being destroyed in the middle of it. A later request in the same frame
// replaces the earlier one.
void SceneManager::load(const std::string& name) { m_pending = name; }

// Layouts registered in memory win over files of the same name.
std::optional<std::string> SceneManager::layoutText(const std::string& name) const {
    if (auto it = m_extraLayouts.find(name); it != m_extraLayouts.end()) return it->second;
    std::ifstream in(m_folder + "/" + name + ".json", std::ios::binary);
    if (!in) {
        logError("no layout " + name + " in " + m_folder);
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks in the same order as layoutText but logs nothing. The error code form reports a failed
// file check as false instead of throwing.
bool SceneManager::hasLayout(const std::string& name) const {
    if (m_extraLayouts.count(name)) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(m_folder + "/" + name + ".json", ec);
}

bool SceneManager::loadNow(const std::string& name) {
    auto text = layoutText(name);
    return text && loadFromText(name, *text);
}

// The running scene is untouched until adopt, so a layout that cannot be built leaves it in place.
// A broken include is logged and skipped, and the rest still loads.
bool SceneManager::loadFromText(const std::string& name, const std::string& layoutJson) {
    BuiltLayout layout;
    std::string error;
    if (!buildLayout(layoutJson, layout, error)) {
        logError("layout " + name + ": " + error);
        return false;
    }
    // Included layouts (shared persistent objects) come first, so their nodes draw below.
    for (const std::string& inc : layout.includes) {
        auto text = layoutText(inc);
        BuiltLayout part;
        if (!text || !buildLayout(*text, part, error)) {
            logError("layout " + inc + " (included by " + name + "): " + (text ? error : "missing"));
            continue;
        }
        // The three lists run in parallel by index and must be changed together. Each include is
        // put at the front, so includes A, B end up as B's nodes, A's nodes, then the layout's
        // own.
        for (std::size_t i = 0; i < part.nodes.size(); ++i) {
            layout.nodes.insert(layout.nodes.begin() + long(i), std::move(part.nodes[i]));
            layout.persistent.insert(layout.persistent.begin() + long(i), part.persistent[i]);
            layout.parents.insert(layout.parents.begin() + long(i), part.parents[i]);
        }
        // The specs point at nodes by address, which moving the owning pointers does not change.
        layout.controllers.insert(layout.controllers.begin(), part.controllers.begin(), part.controllers.end());
    }
    joinParents(layout, name);
    return adopt(layout, name);
}

// Top-level nodes that name a parent (a piece of screen kept in its own layout file) move
// under that node of the other top-level nodes; one whose parent is missing stays on top.
void SceneManager::joinParents(BuiltLayout& layout, const std::string& name) {
    // After a join the next node slides into slot i, so i advances only when a node stays. A
    // joined node loses its own persistent mark and lives as long as its new parent.
    for (std::size_t i = 0; i < layout.nodes.size();) {
        const std::string parentName = layout.parents[i];
        Node* target = nullptr;
        if (!parentName.empty())
            for (std::size_t k = 0; k < layout.nodes.size() && !target; ++k)
                if (k != i) target = layout.nodes[k]->find(parentName);
        if (!target) {
            if (!parentName.empty())
                logError("layout " + name + ": no node " + parentName + " for " + layout.nodes[i]->name + " to join");
            ++i;
            continue;
        }
        target->addChild(std::move(layout.nodes[i]));
        layout.nodes.erase(layout.nodes.begin() + long(i));
        layout.persistent.erase(layout.persistent.begin() + long(i));
        layout.parents.erase(layout.parents.begin() + long(i));
    }
}

bool SceneManager::adopt(BuiltLayout& layout, const std::string& name) {
    // The old scene goes first: its controllers, tasks and delayed calls end here.
    m_sceneRoot = std::make_unique<Node>("(scene)");
    // Destroying the old tree left nulls in the list; what remains are the controllers of
    // persistent nodes, which carry on into the new scene.
    std::erase(m_controllers, nullptr);
    m_sceneName = name;
    m_view = layout.view;
    m_sceneRoot->viewRect = Rect{0, 0, m_view.x, m_view.y};
    m_persistent->viewRect = m_sceneRoot->viewRect;

    std::vector<Node*> dropped;
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        Node* n = layout.nodes[i].get();
        if (layout.persistent[i]) {
            if (m_persistent->child(n->name)) {
                // The duplicate stays owned by layout.nodes for now, so the specs pointing into it
                // can still be checked below.
                dropped.push_back(n);
                continue;
            }
            m_persistent->addChild(std::move(layout.nodes[i]));
        } else {
            m_sceneRoot->addChild(std::move(layout.nodes[i]));
        }
    }
    // Climbs the parents because a controller may sit deep inside a dropped node, not just on its
    // top.
    auto isDropped = [&](Node* n) {
        for (; n; n = n->parent())
            if (std::find(dropped.begin(), dropped.end(), n) != dropped.end()) return true;
        return false;
    };
    // All nodes exist before any controller is created, so controllers can find their widgets.
    std::vector<Controller*> created;
    for (auto& spec : layout.controllers) {
        if (isDropped(spec.node)) continue;
        if (Controller* c = ControllerRegistry::instance().create(spec.className, *spec.node)) {
            // Fields are set before created() runs, so a controller can rely on its layout values
            // there.
            for (auto& [field, value] : spec.fields) ControllerRegistry::instance().setField(*c, field, value);
            m_controllers.push_back(c);
            created.push_back(c);
        }
    }
    layout.nodes.clear(); // dropped duplicates of persistent objects go here
    // A separate pass, so that each created() can already look up the other controllers of the
    // layout by class.
    for (Controller* c : created) c->created();
    logInfo("scene " + name);
    return true;
}

// For a controller added from code: no layout fields are set, and created() runs before this
// returns.
Controller* SceneManager::addController(Node& node, const std::string& className) {
    Controller* c = ControllerRegistry::instance().create(className, node);
    if (!c) return nullptr;
    m_controllers.push_back(c);
    c->created();
    return c;
}

// Sets the entry to null instead of erasing it, so the index loops in update and lateUpdate keep
// their place when a controller dies during a call.
void SceneManager::forget(Controller* c) {
    for (auto& p : m_controllers)
        if (p == c) p = nullptr;
}

Node* SceneManager::find(std::string_view nameOrPath) const {
    // A path's exact parents win over its looser ancestors, in the scene and the persistent
    // objects alike (the roots' own names are never part of a path).
    const bool path = nameOrPath.find('/') != std::string_view::npos;
    for (bool parentsOnly : {true, false}) {
        if (Node* n = m_sceneRoot->findPath(nameOrPath, parentsOnly)) return n;
        if (Node* n = m_persistent->findPath(nameOrPath, parentsOnly)) return n;
        // A plain name gives the same result in both passes, so one is enough.
        if (!path) break;
    }
    return nullptr;
}

// With several of one class, the first created in the scene wins, then the first persistent one.
// Hidden controllers count too.
Controller* SceneManager::controller(std::string_view className) const {
    Controller* persistent = nullptr;
    for (Controller* c : m_controllers) {
        if (!c || c->className() != className) continue;
        bool inScene = false;
        for (const Node* n = &c->node(); n; n = n->parent())
            if (n == m_sceneRoot.get()) inScene = true;
        if (inScene) return c;
        if (!persistent) persistent = c;
    }
    return persistent;
}

std::vector<Node*> SceneManager::drawRoots() const {
    std::vector<Node*> roots;
    for (auto& c : m_sceneRoot->children()) roots.push_back(c.get());
    for (auto& c : m_persistent->children()) roots.push_back(c.get());
    // A stable sort keeps tree order among equal sorting orders: scene nodes of order 0 and 5 with
    // a persistent one of order 0 come out as scene 0, persistent 0, scene 5.
    std::stable_sort(roots.begin(), roots.end(), [](Node* a, Node* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

void SceneManager::update() {
    // Controllers created meanwhile join next frame; destroyed ones are null.
    std::size_t n = m_controllers.size();
    for (std::size_t i = 0; i < n; ++i) {
        Controller* c = m_controllers[i];
        if (!c) continue;
        bool shown = c->node().shown();
        // Callbacks fire on changes of visibility, parents included. started() comes once, just
        // before the first shown(), so a controller on a hidden node does not start until it
        // appears.
        if (shown != c->m_wasShown) {
            c->m_wasShown = shown;
            if (shown && !c->m_started) {
                c->m_started = true;
                c->started();
            }
            // Any callback may destroy the controller, which sets its entry to null; comparing the
            // entry with c avoids calling into a dead object.
            if (m_controllers[i] != c) continue;
            if (shown) c->shown();
            else c->hidden();
        }
        if (m_controllers[i] == c && shown) c->update();
    }
}

void SceneManager::lateUpdate() {
    std::size_t n = m_controllers.size();
    // A controller created during this frame's update has not started yet and is passed over, so
    // lateUpdate never comes before started().
    for (std::size_t i = 0; i < n; ++i)
        if (Controller* c = m_controllers[i]; c && c->m_started && c->node().shown()) c->lateUpdate();
}

bool SceneManager::offerTopmostFirst(const std::function<bool(Controller&)>& take) {
    // The persistent objects are drawn over the scene, so their popups come first.
    for (bool persistent : {true, false})
        for (std::size_t i = m_controllers.size(); i-- > 0;) {
            Controller* c = m_controllers[i];
            if (!c || !c->node().shown()) continue;
            bool under = false;
            for (Node* n = &c->node(); n && !under; n = n->parent()) under = n == m_persistent.get();
            if (under == persistent && take(*c)) return true;
        }
    return false;
}

void SceneManager::back() {
    offerTopmostFirst([](Controller& c) { return c.back(); });
}

// True means some controller used the key, so the caller can tell whether it is still free.
bool SceneManager::key(const KeyPress& k) {
    return offerTopmostFirst([&](Controller& c) { return c.key(k); });
}

void SceneManager::destroyMarked(Node& root) {
    // Removing a child moves the next one into slot i, so i stays put then. Nodes below a marked
    // one need no visit, as they are destroyed with it.
    for (std::size_t i = 0; i < root.children().size();) {
        Node* child = root.children()[i].get();
        if (child->destroyRequested()) {
            child->detach(); // the returned owner destroys it here
            continue;
        }
        destroyMarked(*child);
        ++i;
    }
}

void SceneManager::endOfFrame() {
    destroyMarked(*m_sceneRoot);
    destroyMarked(*m_persistent);
    if (!m_pending.empty()) {
        std::string next = std::move(m_pending);
        // Emptied before loading, so a load() called from a new controller's created() is kept for
        // the end of the next frame.
        m_pending.clear();
        loadNow(next);
    }
    // Nulls are dropped here, outside the loops that go by index.
    std::erase(m_controllers, nullptr);
}

} // namespace engine::scene
