// The costume command's two branches on the live costume controller: another outfit is
// worn from the next frame on (also over the room outfit of the story's own character);
// outfit 1 ends both and returns the model to its base outfit.
#include "StageFixture.h"

#include "game/characters/Costume.h"

#include <map>

namespace stage_test {
namespace {

struct CostumeCase {
    const char* what;
    std::string ch;                             // the story's character (C is "3")
    std::vector<std::vector<std::string>> taps; // lines applied by each tap
    bool change, viewer;
    std::map<std::string, float> params; // C's outfit switches two frames after the last tap
};

TEST(StageCostume, TheTwoBranches) {
    const CostumeCase cases[] = {
        {"another outfit", "1", {{"의상@C_7"}}, true, false, {{"C_1_p", 1}, {"C_7_p", 1}, {"C_3_p", 0}}},
        {"room outfit of the story's character", "3", {}, false, true, {{"C_1_p", 1}, {"C_3_p", 1}, {"C_7_p", 0}}},
        {"another outfit over the room outfit",
         "3",
         {{"의상@C_7"}},
         true,
         true,
         {{"C_1_p", 1}, {"C_7_p", 1}, {"C_3_p", 0}}},
        {"base outfit after another",
         "1",
         {{"의상@C_7"}, {"의상@C_1"}},
         false,
         false,
         {{"C_1_p", 0}, {"C_7_p", 0}, {"C_3_p", 0}}},
        {"base outfit ends the room outfit", "3", {{"의상@C_1"}}, false, false, {{"C_1_p", 0}, {"C_3_p", 0}}},
        {"an outfit the model lacks shows the base one",
         "1",
         {{"의상@C_9"}},
         true,
         false,
         {{"C_1_p", 0}, {"C_7_p", 0}, {"C_3_p", 0}}},
    };
    for (const CostumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        StageScene s;
        s.t.prefs.setString("clothes_3", "C_3_p");
        std::vector<std::string> script{"시작"};
        for (const auto& tap : c.taps) {
            script.insert(script.end(), tap.begin(), tap.end());
            script.push_back("…");
        }
        s.Play(script, c.ch);
        Node* model = game::StoryStage::ModelNamed("C");
        ASSERT_NE(model, nullptr);
        // The models are hidden once loading is over; C is shown so its controller applies.
        model->setShown(true);
        for (std::size_t i = 0; i < c.taps.size(); ++i) {
            ASSERT_TRUE(s.Tap());
            s.t.world.runFrames(2);
        }
        auto* costume = model->get<game::StageCostume>();
        ASSERT_NE(costume, nullptr);
        EXPECT_EQ(costume->change, c.change);
        EXPECT_EQ(costume->viewer, c.viewer);
        s.t.world.runFrames(2);
        for (const auto& [id, value] : c.params) EXPECT_FLOAT_EQ(s.param("C", id), value) << id;
    }
}

TEST(StageCostume, EachLetterReachesItsOwnModel) {
    StageScene s;
    s.Play({"시작", "의상@A_3", "의상@D_7", "의상@G_3", "끝"});
    ASSERT_TRUE(s.Tap());
    for (Node* m : game::StoryStage::Models()) m->setShown(true);
    s.t.world.runFrames(2);
    const std::map<std::string, std::string> worn{{"A", "A_3_p"}, {"D", "D_7_p"}, {"G", "G_3_p"}};
    for (Node* m : game::StoryStage::Models()) {
        SCOPED_TRACE(m->name);
        auto it = worn.find(m->name);
        for (const char* item : {"_3_p", "_7_p"}) {
            const std::string id = m->name + item;
            EXPECT_FLOAT_EQ(s.param(m->name, id), it != worn.end() && it->second == id ? 1.0f : 0.0f) << id;
        }
    }
    EXPECT_EQ(GetScript::curClothes, "A_3");
    EXPECT_EQ(GetScript::curClothes4, "D_7");
    EXPECT_EQ(GetScript::curClothes7, "G_3");
}

} // namespace
} // namespace stage_test
