// The in-story menu: its list and automatic advance, the refusal to save during a question,
// the panels and the back button (also from the next-episode preview), loading a slot
// through the main screen's code, the back key, and the guide pages.
#include "game/story/progress/Menu.h"
#include "engine/scene/SceneManager.h"
#include "game/startup/MainManager.h"
#include "game/story/progress/Menu_InPreview.h"
#include "tests/game/story/progress/ProgressFixture.h"

namespace progress_test {
namespace {

using game::MainManager;
using game::Menu;
using game::Menu_InPreview;

// Two command lines, which set the background and show a model, then two lines of text: short
// enough for a test to play to its end.
const std::vector<std::string> kShort = {"배경@bg1", "캐릭터@A_1", "첫 줄", "둘째 줄"};
// One line of text, then a question block between 질문@ and 질문끝@ with two answers, each followed by
// its own one-line branch. AnswerBox0 leads to "간다."; "끝" is reached after the block.
const std::vector<std::string> kQuestion = {"배경@bg1", "어떻게 할까.", "질문@",   "답@간다", "간다.",
                                            "답@쉰다",  "쉰다.",        "질문끝@", "끝"};

// Looks the instance up on each call instead of keeping a reference, because every ProgressScene
// brings a new menu. Call it only once a scene is there, as the pointer is dereferenced unchecked.
Menu& menu() { return *Menu::ins; }

// A story scene at its next-episode preview.
void ToThePreview(ProgressScene& p) {
    // The next episode is offered before playing, so that it is already there when the script runs
    // out and the preview has something to show.
    p.OfferNext("main", "1", "2");
    p.Play("main", "1", "1", kShort);
    p.ToTheEnd();
    // A fatal assertion leaves only this helper, not the test that called it, so a failure here is
    // followed by further ones in the caller.
    ASSERT_TRUE(p.shown("NextStoryCanvas"));
}

TEST(MenuList, OpeningSwitchesAutomaticAdvanceOffAndClosingLeavesItOff) {
    ProgressScene p;
    p.Play("main", "1", "1", kShort);
    // Automatic advance has to be on first; otherwise the checks after opening the menu would pass
    // without the menu having done anything.
    ASSERT_TRUE(p.Press("autoBtn"));
    ASSERT_TRUE(GetScript::ins->auto_toggle);
    ASSERT_TRUE(p.Press("MenuBtn"));
    EXPECT_TRUE(p.shown("Menulist"));
    EXPECT_FALSE(p.shown("SideMenuList"));
    EXPECT_TRUE(menu().toggleShow);
    EXPECT_FALSE(GetScript::ins->autoBtn->isOn());
    EXPECT_FALSE(GetScript::ins->auto_toggle);
    // The second press closes the list. The switch is checked again afterwards because closing
    // must not bring automatic advance back.
    ASSERT_TRUE(p.Press("MenuBtn"));
    EXPECT_FALSE(p.shown("Menulist"));
    EXPECT_FALSE(menu().toggleShow);
    EXPECT_FALSE(GetScript::ins->auto_toggle);
}

TEST(MenuList, ASideStoryOpensTheSideList) {
    ProgressScene p;
    p.Play("side", "2", "1", kShort);
    ASSERT_TRUE(p.Press("MenuBtn"));
    EXPECT_TRUE(p.shown("SideMenuList"));
    EXPECT_FALSE(p.shown("Menulist"));
    // The path picks the button under the side list. Choosing an entry also closes the list and
    // resets toggleShow.
    ASSERT_TRUE(p.Press("SideMenuList/settingBtn"));
    EXPECT_TRUE(p.shown("SettingUI"));
    EXPECT_FALSE(p.shown("SideMenuList"));
    EXPECT_FALSE(menu().toggleShow);
}

TEST(MenuList, SavingOrLoadingDuringAQuestionIsRefusedAndTheListStays) {
    // Both entries must give the same refusal, with the same title and text. The first goes
    // through its button, the second straight to ClickMenu.
    for (const char* button : {"Menulist/saveBtn", "Load"}) {
        SCOPED_TRACE(button);
        ProgressScene p;
        p.Play("main", "1", "2", kQuestion);
        p.Tap();
        ASSERT_TRUE(p.Press("AnswerBox0")); // playing the answer's branch
        // SelectIng stays true after an answer has been picked, while its branch still plays. The
        // refusal therefore covers the whole block, not just the moment of choosing.
        ASSERT_TRUE(GetScript::ins->SelectIng);
        ASSERT_TRUE(p.Press("MenuBtn"));
        if (std::string(button) == "Load") menu().ClickMenu("Load");
        else ASSERT_TRUE(p.Press(button));
        p.Frames(2);
        EXPECT_TRUE(p.shown("KeepGoingObject/popup"));
        EXPECT_EQ(p.text("PopupTitle"), "저장하기");
        EXPECT_EQ(p.text("PopupText"), "선택지 진행중에는 저장하실 수 없습니다.");
        EXPECT_FALSE(p.shown("SavePanel"));
        EXPECT_TRUE(p.shown("Menulist"));
        // The refusal comes before any request: the slot list must not have been fetched even
        // once.
        EXPECT_EQ(p.t.fake.count(kSlotListUrl), 0u);
    }
}

TEST(MenuList, SaveOpensTheSlotPanelWithTheBackButton) {
    ProgressScene p;
    p.Play("main", "1", "1", kShort);
    ASSERT_TRUE(p.Press("MenuBtn"));
    ASSERT_TRUE(p.Press("Menulist/saveBtn"));
    EXPECT_TRUE(p.shown("SavePanel"));
    EXPECT_TRUE(p.shown("BackBtn"));
    EXPECT_FALSE(p.shown("MenuBtn"));
    EXPECT_FALSE(p.shown("Menulist"));
    // Opening the panel fetches the slot list exactly once; a second count would mean that two
    // paths both asked for it.
    EXPECT_EQ(p.t.fake.count(kSlotListUrl), 1u);
    ASSERT_TRUE(p.Press("BackBtn"));
    EXPECT_FALSE(p.shown("SavePanel"));
    EXPECT_FALSE(p.shown("BackBtn"));
    EXPECT_TRUE(p.shown("MenuBtn"));
    ASSERT_TRUE(p.Press("MenuBtn")); // one press opens the list again
    EXPECT_TRUE(p.shown("Menulist"));
}

TEST(MenuList, HomeAsksBeforeLeaving) {
    ProgressScene p;
    p.Play("main", "1", "1", kShort);
    ASSERT_TRUE(p.Press("MenuBtn"));
    ASSERT_TRUE(p.Press("Menulist/homeBtn"));
    // popup_name records which question is open. Leaving from the story is "out"; leaving from the
    // preview is "save_out", which the back button treats differently.
    EXPECT_EQ(p.sm().popup_name, "out");
    EXPECT_EQ(p.text("popup2Title"), "연습실 나가기");
    EXPECT_EQ(p.text("popup2Content"), "힘들면 잠깐 쉴까? \n *연습실을 나가기 전 연습일지를 저장해주세요!");
    EXPECT_EQ(p.text("Ok"), "응");
    EXPECT_EQ(p.text("Cancel"), "아직 더 할래!");
    EXPECT_TRUE(p.shown("Popup2"));
    ASSERT_TRUE(p.Press("Popup2Cancel"));
    EXPECT_FALSE(p.shown("PopupCanvas"));
    // Pressed without opening the menu again: cancelling hides the question but leaves the list
    // under it open.
    ASSERT_TRUE(p.Press("Menulist/homeBtn"));
    ASSERT_TRUE(p.Press("Popup2Ok"));
    EXPECT_EQ(p.scene(), "Main");
}

// ---- back from a panel ----------------------------------------------------------------------

TEST(MenuBack, WhatComesBackFollowsWhereThePanelWasOpened) {
    // Each row sets the two values the back button decides by, savePanel_param and popup_name, and
    // lists what must be shown afterwards. The leave question outranks the parameter:
    // "NextSetting" alone brings back the preview's list and hides the story canvases, while
    // "NextSetting" with "save_out" leaves that list hidden, keeps the canvases and does not clear
    // the parameter.
    struct Case {
        const char* name;
        const char* param;     // savePanel_param
        const char* popupName; // the story controller's popup_name
        bool atPreview;
        // shown afterwards (the story canvases stay shown under a restored preview)
        bool nextList, nextModel, nextCanvas, storyCanvases;
        const char* paramAfter;
    } cases[] = {
        {"settings from the story", "", "", false, false, true, false, true, ""},
        {"saving from the preview", "Next", "", true, true, true, true, true, ""},
        {"saving before leaving", "", "save_out", true, true, false, true, true, ""},
        {"settings from the preview", "NextSetting", "", true, true, true, true, false, ""},
        {"settings after a leave question", "NextSetting", "save_out", true, true, false, true, true, "NextSetting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressScene p;
        if (c.atPreview) ToThePreview(p);
        else p.Play("main", "1", "1", kShort);
        // True for the second, third and last rows. The last one thus opens the save panel
        // although its parameter names the settings; only the values set below matter to the
        // outcome.
        const bool fromPreview = std::string(c.param) == "Next" || std::string(c.popupName) == "save_out";
        if (fromPreview) p.sm().ShowSavePanel(); // over the story canvases, the preview remembered
        else menu().ClickMenu(std::string(c.param) == "NextSetting" ? "NextSetting" : "Setting");
        p.Frames(2);
        p.t.find("nextStoryMenuList")->setShown(false); // to see it come back
        // Set after the panel is open, since opening one writes savePanel_param itself. Set
        // earlier, the row's values could be overwritten before the press.
        menu().savePanel_param = c.param;
        p.sm().popup_name = c.popupName;
        ASSERT_TRUE(p.shown("BackBtn"));
        ASSERT_TRUE(p.Press("BackBtn"));
        EXPECT_FALSE(p.shown("BackBtn"));
        EXPECT_FALSE(p.shown("SettingUI"));
        EXPECT_FALSE(p.shown("SavePanel"));
        EXPECT_TRUE(p.t.find("MenuBtn")->shownSelf());
        EXPECT_FALSE(menu().toggleShow);
        // shownSelf reads the object's own switch. The first row needs this: it expects
        // NextStoryModel to be on while NextStoryCanvas is hidden.
        EXPECT_EQ(p.t.find("nextStoryMenuList")->shownSelf(), c.nextList);
        EXPECT_EQ(p.t.find("NextStoryModel")->shownSelf(), c.nextModel);
        EXPECT_EQ(p.shown("NextStoryCanvas"), c.nextCanvas);
        EXPECT_EQ(p.shown("FrontCanvas"), c.storyCanvases);
        EXPECT_EQ(p.shown("BackCanvas"), c.storyCanvases);
        EXPECT_EQ(menu().savePanel_param, c.paramAfter);
    }
}

TEST(MenuBack, SettingsFromThePreviewComeBackToThePreview) {
    ProgressScene p;
    ToThePreview(p);
    ASSERT_TRUE(p.Press("previewMenuBtn"));
    EXPECT_TRUE(p.shown("previewMenulist"));
    EXPECT_FALSE(p.shown("NextStoryModel"));
    ASSERT_TRUE(p.Press("previewSettingBtn"));
    EXPECT_TRUE(p.shown("SettingUI"));
    EXPECT_FALSE(p.shown("NextStoryCanvas"));
    EXPECT_TRUE(p.shown("FrontCanvas"));
    EXPECT_FALSE(p.shown("MenuBtn"));
    // This value is what later tells the back button to return to the preview instead of the
    // story; going back clears it.
    EXPECT_EQ(menu().savePanel_param, "NextSetting");
    // The panel's own close button does what the back button does.
    ASSERT_TRUE(p.Press("settingClose"));
    EXPECT_TRUE(p.shown("NextStoryCanvas"));
    EXPECT_FALSE(p.shown("FrontCanvas"));
    EXPECT_FALSE(p.shown("BackCanvas"));
    EXPECT_FALSE(p.shown("BackBtn"));
    EXPECT_EQ(menu().savePanel_param, "");
    EXPECT_FALSE(p.shown("previewMenulist"));
    EXPECT_TRUE(p.shown("NextStoryModel"));
    ASSERT_TRUE(p.Press("previewMenuBtn")); // one press opens its list
    EXPECT_TRUE(p.shown("previewMenulist"));
}

TEST(MenuBack, SavingFromThePreviewAndBackOnePressOpensItsList) {
    ProgressScene p;
    ToThePreview(p);
    ASSERT_TRUE(p.Press("previewMenuBtn"));
    ASSERT_TRUE(p.Press("previewSaveBtn"));
    EXPECT_EQ(menu().savePanel_param, "Next");
    EXPECT_TRUE(p.shown("SavePanel"));
    EXPECT_FALSE(p.shown("NextStoryCanvas"));
    // Must be off by now: after coming back, a single press has to open the list, and a leftover
    // true would make that press close it instead.
    EXPECT_FALSE(Menu_InPreview::ins->toggleShow);
    ASSERT_TRUE(p.Press("BackBtn"));
    EXPECT_TRUE(p.shown("NextStoryCanvas"));
    EXPECT_EQ(menu().savePanel_param, "");
    ASSERT_TRUE(p.Press("previewMenuBtn"));
    EXPECT_TRUE(p.shown("previewMenulist"));
    EXPECT_TRUE(p.shown("previewBg2"));
    ASSERT_TRUE(p.Press("previewMenuBtn")); // closed again: the models come back
    EXPECT_FALSE(p.shown("previewMenulist"));
    EXPECT_TRUE(p.shown("NextStoryModel"));
}

TEST(MenuBack, PreviewHomeAsksWhetherToSave) {
    ProgressScene p;
    ToThePreview(p);
    ASSERT_TRUE(p.Press("previewMenuBtn"));
    ASSERT_TRUE(p.Press("previewHomeBtn"));
    EXPECT_EQ(p.sm().popup_name, "save_out");
    EXPECT_TRUE(p.shown("Popup2"));
    // Asking also closes the preview's list and brings the models back, so cancelling would not
    // return to an open list.
    EXPECT_FALSE(p.shown("previewMenulist"));
    EXPECT_TRUE(p.shown("NextStoryModel"));
    EXPECT_FALSE(Menu_InPreview::ins->toggleShow);
}

// ---- the back key ---------------------------------------------------------------------------

TEST(MenuBackKey, ClosesAPanelElseAsksAboutLeaving) {
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas convert to because they capture nothing.
        // Their calls to menu() run only when open is called, after the row's scene exists.
        void (*open)(ProgressScene&);
        const char* closed;    // hidden after the key, or null
        const char* popupName; // the story controller's question afterwards
    } cases[] = {
        {"nothing open", [](ProgressScene&) {}, nullptr, "out"},
        {"settings", [](ProgressScene&) { menu().ClickMenu("Setting"); }, "SettingUI", ""},
        {"save panel", [](ProgressScene&) { menu().ClickMenu("Save"); }, "SavePanel", ""},
        {"load list", [](ProgressScene&) { menu().ClickMenu("load"); }, "LoadUI", ""},
        {"load question",
         [](ProgressScene& p) {
             menu().ClickMenu("load");
             p.Frames(2);
             menu().ShowLoadPopup(1);
         },
         "LoadUI/popup2", ""},
        {"guide", [](ProgressScene&) { menu().OnGuide(); }, "GuideUI", ""},
        {"a question open", [](ProgressScene& p) { p.sm().ShowPopup2(); }, "Popup2", "save_out"}, // closed as by its X
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressScene p;
        p.Play("main", "1", "1", kShort);
        c.open(p);
        p.Frames(2);
        if (c.closed) ASSERT_TRUE(p.shown(c.closed));
        // The key goes through the scene manager, as a real press would, and the result is looked
        // at two frames later.
        p.t.world.scenes().back();
        p.Frames(2);
        if (c.closed) EXPECT_FALSE(p.shown(c.closed));
        // One press does one thing. Closing a panel must not also ask about leaving, so the name
        // stays empty; closing an open question leaves its "save_out" in place.
        EXPECT_EQ(p.sm().popup_name, c.popupName);
        EXPECT_EQ(p.scene(), "Story");
        if (std::string(c.name) == "load question") EXPECT_TRUE(p.shown("LoadUI")); // the list stays
    }
}

TEST(MenuBackKey, DuringThePreviewTogglesItsListOrClosesAQuestion) {
    ProgressScene p;
    ToThePreview(p);
    p.t.world.scenes().back();
    p.Frames(1);
    EXPECT_TRUE(p.shown("previewMenulist"));
    // In the preview the key opens the list instead of asking about leaving, as it would in the
    // story.
    EXPECT_FALSE(p.shown("PopupCanvas"));
    p.t.world.scenes().back();
    p.Frames(1);
    EXPECT_FALSE(p.shown("previewMenulist"));
    p.sm().ShowPopup2();
    p.t.world.scenes().back();
    p.Frames(1);
    // The open question takes the key first. The list was closed before it, and must not be
    // toggled by the same press.
    EXPECT_FALSE(p.shown("previewMenulist"));
    EXPECT_FALSE(p.shown("Popup2")) << "closed as by its X";
    EXPECT_TRUE(p.shown("NextStoryCanvas")) << "the preview stays";
}

// ---- loading a slot -------------------------------------------------------------------------

TEST(MenuLoad, ASlotContinuesInTheChosenLanguage) {
    // Korean uses the plain modes and sends no lang parameter; "jp" uses the _global modes and
    // adds &lang=jp. The key is the first letter of the story kind, then chapter and episode:
    // "another", 2, 1 gives a-2-1.
    struct Case {
        const char* lang;
        const char* story;
        const char* key;
        const char* listMode; // the slot list's query after the uid
        const char* infoMode; // the story info's query after the uid and slot
    } cases[] = {
        {"ko", "main", "m-2-1", "?mode=countCheck&uid=", "?mode=getStoryInfo&uid="},
        {"jp", "another", "a-2-1", "?mode=countCheck_global&uid=", "?mode=getStoryInfo_global&uid="},
        {"ko", "side", "s-2-1", "?mode=countCheck&uid=", "?mode=getStoryInfo&uid="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.story);
        ProgressScene p;
        MainManager::Lang = c.lang;
        const std::string langPart = std::string(c.lang) == "ko" ? "" : std::string("&lang=") + c.lang;
        Json slot = {{"slotIndex", 1},   {"chName", "둘"},       {"title", "저장"},
                     {"save_time", "t"}, {"curScript", "그 줄"}, {"ep", "1"}};
        p.t.fake.on(kSetProceed + c.listMode + kUid + langPart, Json{{"data", Json::array({slot})}}.dump());
        Json row = {{"story", c.story}, {"ch", "2"},      {"ep", "1"},    {"title", "저장"}, {"location", 3},
                    {"curBg", "bg1"},   {"curSound", ""}, {"curSub", ""}, {"curCh", ""},     {"curPlace", "교실"}};
        // All seven costume fields have to be present, even when empty: RestorePosition refuses a
        // record that lacks one.
        for (const char* k :
             {"curClothes", "curClothes2", "curClothes3", "curClothes4", "curClothes5", "curClothes6", "curClothes7"})
            row[k] = "";
        p.t.fake.on(kSetProceed + c.infoMode + kUid + "&slotIndex=1" + langPart,
                    Json{{"data", Json::array({row})}}.dump());
        p.Play("main", "1", "1", kShort);
        Json script = {{"story", c.story},
                       {"character", "2"},
                       {"episode", "1"},
                       {"title", "저장"},
                       {"content", "가\n나\n다\n라\n마"}};
        p.t.fake.on(ScriptUrl(c.story, "2", "1"), Json{{"data", Json::array({script})}}.dump());
        // Set to true so that the check after pressing load proves that the button itself cleared
        // it.
        MainManager::NewStart = true;

        ASSERT_TRUE(p.Press("MenuBtn"));
        ASSERT_TRUE(p.Press("Menulist/loadBtn"));
        EXPECT_FALSE(MainManager::NewStart);
        EXPECT_TRUE(p.shown("LoadUI"));
        EXPECT_EQ(p.text("LoadUI/slotObj1/name"), "둘 - 저장");
        // The answer lists slot 1 only, so slot 3 must not be selectable.
        EXPECT_FALSE(p.t.find("LoadUI/slotObj3")->get<Button>()->interactable);
        ASSERT_TRUE(p.Press("LoadUI/slotObj1"));
        EXPECT_EQ(p.text("LoadUI/popup2TitleText"), "이어하기");
        ASSERT_TRUE(p.Press("LoadUI/popup2Yes"));
        // The episode is checked, then the story scene starts again and fetches it.
        ASSERT_TRUE(p.t.world.runUntil([&] { return p.t.fake.count(ScriptUrl(c.story, "2", "1")) == 2; }, 5))
            << p.t.fake.describe();
        EXPECT_EQ(StoryManager::assetUrl, c.key);
        EXPECT_EQ(StoryManager::story, c.story);
        EXPECT_EQ(GetScript::curPlace, "교실");
        EXPECT_EQ(p.scene(), "Story");
        EXPECT_FALSE(p.shown("LoadUI")); // a new scene
    }
}

TEST(MenuLoad, AnEmptySlotSaysSoInTheMenusOwnPopup) {
    ProgressScene p;
    // The answer ends in a line break and must still be recognised as an empty slot.
    p.t.fake.on(kSetProceed + "?mode=getStoryInfo&uid=" + kUid + "&slotIndex=2", "noData\n");
    p.Play("main", "1", "1", kShort);
    menu().ClickMenu("load");
    p.Frames(3);
    ASSERT_TRUE(p.Press("LoadUI/slotObj2"));
    // The slot can be pressed and confirmed like a filled one; only the answer to this request
    // shows that it holds nothing.
    ASSERT_TRUE(p.Press("LoadUI/popup2Yes"));
    EXPECT_TRUE(p.shown("LoadUI/popup"));
    EXPECT_EQ(p.text("LoadUI/popupContentText"), "해당 슬롯에 스토리가 없습니다.");
    EXPECT_FALSE(p.shown("LoadUI/popup2"));
    // This is the popup that the refusal to save uses. The load list has its own, and the message
    // must appear only there.
    EXPECT_FALSE(p.shown("KeepGoingObject/popup"));
    ASSERT_TRUE(p.Press("LoadUI/popupOk"));
    EXPECT_FALSE(p.shown("LoadUI/popup"));
    // The list's own close button returns to the story.
    ASSERT_TRUE(p.Press("loadClose"));
    EXPECT_FALSE(p.shown("LoadUI"));
    EXPECT_TRUE(p.shown("FrontCanvas"));
}

// ---- the guide pages ------------------------------------------------------------------------

TEST(Guide, TheButtonsReachEveryPageAndNoneBeyond) {
    for (int pages : {1, 2, 3}) {
        SCOPED_TRACE(pages);
        ProgressScene p;
        p.Play("main", "1", "1", kShort);
        menu().guidePages.assign({"guide_1", "guide_2", "guide_3"});
        // Cuts the three names down to the case's count: 2 leaves guide_1 and guide_2.
        menu().guidePages.resize(std::size_t(pages));
        // Bound again because the pages have just been replaced.
        menu().BindGuide(menu());
        menu().currentGuide = 2; // left from an earlier look
        ASSERT_TRUE(p.Press("MenuBtn"));
        ASSERT_TRUE(p.Press("Menulist/guideBtn"));
        EXPECT_TRUE(p.shown("GuideUI"));
        // Opening starts at the first page. The leftover index 2 would be past the end of a guide
        // with one or two pages.
        EXPECT_EQ(menu().currentGuide, 0);
        EXPECT_FALSE(p.shown("previousGuideBtn"));
        // Starts with the page already on show, then gains one per press until the button can no
        // longer be pressed. Three pages take two presses and give three names.
        std::vector<std::string> seen{menu().guideImage->sprite->name};
        while (p.Press("nextGuideBtn")) seen.push_back(menu().guideImage->sprite->name);
        EXPECT_EQ(int(seen.size()), pages);
        EXPECT_EQ(menu().currentGuide, pages - 1);
        EXPECT_EQ(p.shown("previousGuideBtn"), pages > 1);
        while (p.Press("previousGuideBtn")) seen.pop_back();
        EXPECT_EQ(menu().currentGuide, 0);
        // Each step back removes one name, so exactly one is left if going back takes as many
        // presses as going forward did.
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(menu().guideImage->sprite->name, "guide_1");
        EXPECT_EQ(p.shown("nextGuideBtn"), pages > 1);
        ASSERT_TRUE(p.Press("guideClose"));
        EXPECT_FALSE(p.shown("GuideUI"));
    }
}

} // namespace
} // namespace progress_test
