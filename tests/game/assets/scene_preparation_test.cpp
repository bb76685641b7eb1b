// Content preview: a scene opened by name waits for the model bundles first.
#include "AssetsFixture.h"

#include "engine/net/fake/FakeTransport.h"
#include "game/assets/ScenePreparation.h"

using namespace assets_test;
using engine::net::FakeTransport;

namespace {
// The marker node exists in this layout alone, so finding it proves that the nodes of the target
// scene were created and not just its name set.
const char* const kTarget = R"({ "scene": "Preview", "nodes": [ { "name": "PreviewMarker" } ] })";
}

TEST(ScenePreparation, OpensTheSceneOnceTheModelBundlesAreIn) {
    // With the server down the target scene must open all the same, but with the bundle pointers
    // left empty.
    struct Case {
        bool serverUp;
        bool loaded;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        AssetWorld w;
        auto& scenes = w.t.world.scenes();
        scenes.addLayout("Preview", kTarget);
        if (c.serverUp) {
            w.t.fake.on(testing_support::kTestApiBase + "get_live2d_version.php?mode=get",
                        R"({"data":[{"version":"1"}]})");
            for (const std::string& n : BundleNames())
                w.t.fake.on(w.cdn("assets/live2d/" + n), FakeTransport::ok(BytesOf(n)));
        }
        ASSERT_TRUE(game::OpenSceneWithModels(scenes, "Preview"));
        // The call returns with the preparation scene active, not the target. The switch to
        // Preview happens later, while frames run, which is why the test polls for it.
        EXPECT_EQ(scenes.sceneName(), game::kModelPreparationScene);
        EXPECT_TRUE(w.shown("LoadingUI"));
        // Without a server every query and download fails; the scene still opens, reported.
        ASSERT_TRUE(w.t.world.runUntil([&] { return scenes.sceneName() == "Preview"; }, 20)) << c.serverUp;
        EXPECT_NE(w.t.find("PreviewMarker"), nullptr);
        // Both static pointers follow the server state: filled when the downloads succeeded, empty
        // when they failed.
        EXPECT_EQ(bool(game::Model_Down_New::g_motion_bundle), c.loaded);
        EXPECT_EQ(bool(game::Model_Down_New::a_bundle), c.loaded);
    }
}
