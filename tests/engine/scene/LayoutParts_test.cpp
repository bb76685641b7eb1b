// Layout pieces kept in their own files: nodes that join a node of the including scene, and
// controller fields a layout sets.
#include "engine/scene/Controller.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::scene;
using testing_support::TestWorld;

namespace {

// Loads scenes from JSON text and copies a node tree, then checks the result on the live objects.
// Settable is registered by name, so a layout can create it and fill the members that describe()
// lists; created() notes what folder held at that moment. The tests reach the controller through
// the static ins pointer, which follows the latest load. Error counts are compared as differences,
// because the counter runs on from whatever was logged before.
class Settable : public ControllerOf<Settable> {
public:
    static void describe(Operations<Settable>& ops) {
        ops.field("folder", &Settable::folder);
        ops.field("hide", &Settable::hide);
        ops.field("test", &Settable::test);
        ops.field("speed", &Settable::speed);
    }
    // Keeps a copy, so that a field set before created() can be told from one set after it; folder
    // alone would look the same in both cases.
    void created() override { seenAtCreation = folder; }
    std::string folder = "default";
    std::vector<std::string> hide;
    bool test = false;
    float speed = 1;
    std::string seenAtCreation;
};

} // namespace

TEST(LayoutParts, IncludedNodesJoinTheirParent) {
    TestWorld t;
    // extraBtn names a parent that exists in the including scene, lost names one that exists in
    // neither layout, and overlay names none.
    t.world.scenes().addLayout("Buttons", R"({"nodes": [
        {"name": "extraBtn", "parent": "bar", "button": {}},
        {"name": "lost", "parent": "nowhere"},
        {"name": "overlay"}]})");
    int errors = Log::errorCount();
    ASSERT_TRUE(t.world.scenes().loadFromText("Main", R"({"include": ["Buttons"], "nodes": [
        {"name": "canvas", "children": [{"name": "bar", "children": [{"name": "first"}]}]}]})"));
    Node* extra = t.find("extraBtn");
    ASSERT_NE(extra, nullptr);
    ASSERT_NE(extra->parent(), nullptr);
    EXPECT_EQ(extra->parent()->name, "bar");
    // first, declared inside bar, holds index 0, so the included node is appended at 1.
    EXPECT_EQ(extra->siblingIndex(), 1u) << "after the bar's own children";
    EXPECT_EQ(t.find("canvas/bar/extraBtn"), extra);
    EXPECT_EQ(t.find("overlay")->parent(), &t.world.scenes().sceneRoot()) << "no parent named: stays on top";
    ASSERT_NE(t.find("lost"), nullptr) << "a missing parent keeps the node";
    EXPECT_EQ(Log::errorCount(), errors + 1) << "and says so";
}

TEST(LayoutParts, LayoutSetsControllerFieldsBeforeCreation) {
    TestWorld t;
    ControllerRegistry::instance().add<Settable>("Settable");
    ASSERT_TRUE(t.world.scenes().loadFromText("S", R"({"nodes": [{"name": "Settable", "controllers": [
        {"class": "Settable", "fields": {"folder": "quorvel", "hide": ["a", "b"], "test": true, "speed": 2.5}}]}]})"));
    ASSERT_NE(Settable::ins, nullptr);
    EXPECT_EQ(Settable::ins->seenAtCreation, "quorvel");
    EXPECT_EQ(Settable::ins->hide, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Settable::ins->test);
    EXPECT_FLOAT_EQ(Settable::ins->speed, 2.5f);

    int errors = Log::errorCount();
    // This load makes a new instance, so folder starts again from its initialiser, not from the
    // earlier quorvel. The number 3 does not fit a string member and nosuch is not in describe():
    // one error each, yet the load succeeds.
    ASSERT_TRUE(t.world.scenes().loadFromText("S", R"({"nodes": [{"name": "Settable", "controllers": [
        {"class": "Settable", "fields": {"folder": 3, "nosuch": "x"}}]}]})"));
    EXPECT_EQ(Settable::ins->folder, "default") << "a value of another kind leaves the default";
    EXPECT_EQ(Log::errorCount(), errors + 2) << "both mistakes are reported";
}

TEST(LayoutParts, CopyOfNodeKeepsLookAndChildren) {
    Node source("blink");
    source.color = Color{1, 1, 1, 0.5f};
    source.rect.size = {40, 30};
    source.setShown(false);
    source.add<Image>().preserveAspect = true;
    source.createChild("text").add<Label>().text = "찰칵";
    auto copy = copyOfNode(source);
    EXPECT_EQ(copy->name, "blink");
    EXPECT_FLOAT_EQ(copy->color.a, 0.5f);
    EXPECT_FLOAT_EQ(copy->rect.size.x, 40);
    EXPECT_FALSE(copy->shownSelf());
    ASSERT_NE(copy->get<Image>(), nullptr);
    EXPECT_TRUE(copy->get<Image>()->preserveAspect);
    // The copied widget must point back to the copy; a pointer to source would tie it to the wrong
    // node.
    EXPECT_EQ(&copy->get<Image>()->node(), copy.get());
    ASSERT_EQ(copy->children().size(), 1u);
    EXPECT_EQ(copy->children()[0]->get<Label>()->text, "찰칵");
}
