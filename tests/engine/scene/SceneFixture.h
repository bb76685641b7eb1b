// The scene tests' probe controller and its layout: a controller that logs its life and the
// operations its buttons call, a hidden panel and a persistent node.
#pragma once
#include "engine/net/Http.h"
#include "engine/scene/Controller.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scene_fixture {

using namespace engine;
using namespace engine::scene;

// Gives scene tests a prepared world: the fixture's constructor empties the log, registers Probe
// and adds the layout, which a test then loads by name. Probe writes its life events and button
// operations to g_log, and tests compare that list in order. The onClick strings in kLayout name
// operations from describe(), so the two must agree. Being inline, g_log is one object for the
// whole program, however many test files include this header.
inline std::vector<std::string> g_log;

class Probe : public ControllerOf<Probe> {
public:
    static void describe(Operations<Probe>& ops) {
        ops.add("Hit", &Probe::Hit);
        ops.add("Say", &Probe::Say);
        ops.add("Count", &Probe::Count);
        ops.add("Ask", &Probe::Ask);
    }
    void created() override {
        label = &widget<Label>("Caption");
        g_log.push_back("created");
    }
    void started() override { g_log.push_back("started"); }
    void shown() override { g_log.push_back("shown"); }
    void hidden() override { g_log.push_back("hidden"); }
    void update() override { ++updates; }
    // Turns true on the first frame if update() ran before this call, which is how a test sees the
    // order of the two.
    void lateUpdate() override { lateAfterUpdate = updates > 0; }
    void Hit() { g_log.push_back("hit"); }
    void Say(const std::string& what) { g_log.push_back("say " + what); }
    // Adds one, so 41 in the layout logs as count 42 and shows that the argument arrived as a
    // number.
    void Count(int n) { g_log.push_back("count " + std::to_string(n + 1)); }
    void Ask() { startTask(AskServer()); }
    // Suspends at the request, so an answer entry in the log means that the task was resumed with
    // a reply.
    Task AskServer() {
        auto answer = co_await net::httpGet("https://test.invalid/slow");
        g_log.push_back("answer " + answer.body);
    }
    Label* label = nullptr;
    int updates = 0;
    bool lateAfterUpdate = false;
};

inline const char* kLayout = R"({
  "scene": "Probe",
  "nodes": [
    { "name": "Root", "stretch": true, "controllers": ["Probe"], "children": [
        { "name": "Caption", "label": { "text": "<b>안녕</b>" } },
        { "name": "Go", "rect": { "pos": [0, -300], "size": [200, 80] }, "button": { "onClick": ["Probe.Hit", "Probe.Say:hello", "Probe.Count:41"] },
          "children": [ { "name": "GoText", "label": { "text": "Go" } } ] },
        { "name": "Ask", "button": { "onClick": ["Probe.Ask"] } },
        { "name": "Panel", "shown": false, "children": [ { "name": "Inner", "button": {} } ] }
    ] },
    { "name": "Keeper", "persistent": true, "panel": {} }
  ]
})";

struct SceneTest : ::testing::Test {
    SceneTest() {
        g_log.clear();
        ControllerRegistry::instance().add<Probe>("Probe");
        t.world.scenes().addLayout("Probe", kLayout);
    }
    testing_support::TestWorld t;
};

} // namespace scene_fixture
