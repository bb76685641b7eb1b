// Scenes: loads layouts by name, creates their controllers, runs the controllers' life in
// the frame phases, and keeps the persistent objects across scene changes. A scene change
// is requested at any time and happens at the end of the frame; the old scene's controllers,
// their tasks and their delayed calls end with it.
#pragma once
#include "engine/core/Current.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Layout.h"
#include "engine/scene/Node.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::scene {

class SceneManager : public Current<SceneManager> {
public:
    explicit SceneManager(std::string layoutFolder);
    // Installs itself as current until it ends.
    ~SceneManager();

    // Asks for a scene change at the end of this frame.
    void load(const std::string& name);
    // Changes scene now (start-up, tests). False when the layout cannot be read.
    bool loadNow(const std::string& name);
    // A layout given as text, found by name before the layout folder (tests, tools).
    void addLayout(const std::string& name, std::string layoutJson) { m_extraLayouts[name] = std::move(layoutJson); }
    // A layout of that name exists (added, or a file in the layout folder).
    bool hasLayout(const std::string& name) const;
    // A scene built from layout text instead of a file.
    bool loadFromText(const std::string& name, const std::string& layoutJson);

    const std::string& sceneName() const { return m_sceneName; }
    const std::string& pendingScene() const { return m_pending; }
    Node& sceneRoot() { return *m_sceneRoot; }
    Node& persistentRoot() { return *m_persistent; }
    Vec2 view() const { return m_view; }

    // A node of the scene, else of the persistent objects.
    Node* find(std::string_view nameOrPath) const;
    // The live controller of that class (the scene's first, else a persistent one).
    Controller* controller(std::string_view className) const;
    const std::vector<Controller*>& controllers() const { return m_controllers; }

    // The top-level nodes in drawing order (scene, then persistent; by sorting order).
    std::vector<Node*> drawRoots() const;

    // Frame phases.
    void update();
    void lateUpdate();
    void endOfFrame();
    // The back key: offered to shown controllers, topmost first (the persistent objects,
    // then the scene), newest first in each.
    void back();
    // A key, the same way; false when no controller took it.
    bool key(const KeyPress& k);

    // Adds controllers created in code on nodes that already exist (model placement).
    Controller* addController(Node& node, const std::string& className);
    void forget(Controller* c);

private:
    bool offerTopmostFirst(const std::function<bool(Controller&)>& take);
    bool adopt(BuiltLayout& layout, const std::string& name);
    static void joinParents(BuiltLayout& layout, const std::string& name);
    std::optional<std::string> layoutText(const std::string& name) const;
    void destroyMarked(Node& root);
    std::string m_folder;
    std::string m_sceneName;
    std::string m_pending;
    std::unique_ptr<Node> m_sceneRoot;
    std::unique_ptr<Node> m_persistent;
    std::vector<Controller*> m_controllers;
    std::map<std::string, std::string> m_extraLayouts;
    Vec2 m_view{720, 1280};
    CurrentScope<SceneManager> m_installed{this}; // last: installed before the body runs, gone first
};

} // namespace engine::scene
