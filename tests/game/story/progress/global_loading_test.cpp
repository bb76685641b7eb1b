// Continuing a slot from the main screen in another language than Korean: the load list and
// the story info are that language's records, the owned count is the one of every language,
// and the costumes of every character come back.
#include "game/server/ServerTool.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/progress/StoryManager.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using game::GetScript;
using game::MainManager;
using game::StoryManager;
using testing_support::kTestApiBase;
using Json = nlohmann::json;

TEST(GlobalLoading, TheMainScreenListsAndContinuesTheLanguagesRecords) {
    // Both languages must behave alike, with only the lang value in the addresses differing.
    for (const char* lang : {"jp", "en"}) {
        SCOPED_TRACE(lang);
        testing_support::TestWorld t;
        // Set before the scene loads, because the main screen builds its requests from it.
        MainManager::Lang = lang;
        const std::string uid = game::ServerTool::GetUID();
        const std::string proceed = kTestApiBase + "set_proceed.php?mode=";
        t.fake.on(proceed + "countCheck_global&uid=" + uid + "&lang=" + lang, Json{{"data",
                                                                                    {{{"slotIndex", "1"},
                                                                                      {"chName", "Hana"},
                                                                                      {"title", "屋上"},
                                                                                      {"save_time", "t"},
                                                                                      {"curScript", "風"},
                                                                                      {"ep", "2"}}}}}
                                                                                  .dump());
        // The owned count has no lang in its address. Three owned slots mean that 0 to 2 can be
        // used.
        t.fake.on(proceed + "userSlotCheck&uid=" + uid, "3");
        // Each character's costume has a different value, so a mixed-up field shows. curClothes4
        // is empty and has to come back empty, not with an older value.
        Json row = {{"story", "main"},      {"ch", "1"},           {"ep", "2"},
                    {"title", "屋上"},      {"location", "5"},     {"curBg", "roof"},
                    {"curSound", "calm"},   {"curSub", ""},        {"curCh", "A_2"},
                    {"curPlace", "屋上"},   {"curClothes", "A_3"}, {"curClothes2", "B_1"},
                    {"curClothes3", "C_2"}, {"curClothes4", ""},   {"curClothes5", "E_4"},
                    {"curClothes6", "F_1"}, {"curClothes7", "G_2"}};
        t.fake.on(proceed + "getStoryInfo_global&uid=" + uid + "&slotIndex=1&lang=" + lang,
                  Json{{"data", {row}}}.dump());
        t.fake.on(kTestApiBase + "get_script.php?mode=get_global&story=main&character=1&episode=2",
                  Json{{"data", {{{"story", "main"}, {"character", "1"}, {"episode", "2"}, {"content", "a"}}}}}.dump());
        ASSERT_TRUE(t.load("Main"));
        t.world.runFrames(3);
        ASSERT_TRUE(t.press("load"));
        // The list and the owned count are separate requests. Both have to be answered before the
        // slots are read, and the two frames after that let the screen take them over.
        t.world.runUntil([&] { return t.fake.inFlight() == 0; });
        t.world.runFrames(2);
        EXPECT_EQ(t.text("slotObj1/name"), "Hana - 屋上");
        // With three slots owned, index 3 is the first one locked.
        EXPECT_FALSE(t.widget<engine::scene::Button>("slotObj3")->interactable);
        ASSERT_TRUE(t.press("slotObj1"));
        // Picking a slot only asks the question; the story info is used once it is confirmed.
        ASSERT_TRUE(t.press("popup2Yes"));
        ASSERT_TRUE(t.world.runUntil([&] { return t.world.scenes().sceneName() == "Story"; })) << t.fake.describe();
        EXPECT_EQ(StoryManager::assetUrl, "m-1-2");
        // The cursor comes from the record's location "5", so the story goes on from there and not
        // from the first line.
        EXPECT_EQ(GetScript::touchCount, 5);
        // Pointers to the static fields, compared after the Story scene has started, so a scene
        // start that wiped the restored stage would fail here.
        const std::pair<std::string*, const char*> stage[] = {
            {&GetScript::curClothes, "A_3"},  {&GetScript::curClothes2, "B_1"}, {&GetScript::curClothes3, "C_2"},
            {&GetScript::curClothes4, ""},    {&GetScript::curClothes5, "E_4"}, {&GetScript::curClothes6, "F_1"},
            {&GetScript::curClothes7, "G_2"}, {&GetScript::curCh, "A_2"},       {&GetScript::curPlace, "屋上"}};
        for (auto [field, value] : stage) EXPECT_EQ(*field, value);
        // Nothing of the Korean records was asked.
        EXPECT_EQ(t.fake.count(proceed + "countCheck&"), 0u);
        // The "&" ends the mode name, so the getStoryInfo_global request made above isn't counted.
        EXPECT_EQ(t.fake.count(proceed + "getStoryInfo&"), 0u);
    }
}

} // namespace
