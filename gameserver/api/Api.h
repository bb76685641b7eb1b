// The game server's protocol: every script and mode the client calls, with its fields,
// answer words and JSON shapes. Transport-free: the HTTP layer hands in the section, the
// script name, the method and the decoded query and form fields.
#pragma once
#include "gameserver/store/Content.h"
#include "gameserver/store/Settings.h"
#include "gameserver/store/Store.h"

#include <map>
#include <string>
#include <string_view>

namespace gs {

// Decoded query and form fields (the same type as the HTTP library's).
using Params = std::multimap<std::string, std::string>;

enum class Method { Get, Post };

// Where a script lives: the game API (/api/), the partner-app list (/company/) or the
// push-init answer (/push/).
enum class Section { Game, Company, Push };

struct Reply {
    int status = 200;
    std::string body;
    bool json = false;
};

class Api {
public:
    Api(Store& store, Content& content, Settings& settings)
        : m_store(store), m_content(content), m_settings(settings) {}

    // The asset address answered while the asset_url setting is empty (this server's /cdn/).
    // Set before serving.
    void setDefaultAssetUrl(std::string url) { m_defaultAssetUrl = std::move(url); }
    std::string assetUrl() const;

    // Answers one request. Unknown scripts, modes and methods, and bad fields, answer "fail";
    // a storage failure answers status 500 (and is logged).
    Reply handle(Section section, std::string_view script, Method method, const Params& params) const;

private:
    friend struct Routes;
    class Form;
    using Handler = Reply (Api::*)(const Form&) const;
    Reply dispatch(Section section, std::string_view script, Method method, const Params& params) const;

    // Accounts and devices.
    Reply networkCheck(const Form&) const;
    Reply accountQuery(const Form&) const;
    Reply signUp(const Form&) const;
    Reply updateVersion(const Form&) const;
    Reply changeName(const Form&) const;
    Reply setToken(const Form&) const;
    Reply blockedList(const Form&) const;
    Reply testerList(const Form&) const;
    // Coins.
    Reply coinInfo(const Form&) const;
    Reply consumeCoin(const Form&) const;
    // Episodes.
    Reply script(const Form&) const;
    Reply scriptGlobal(const Form&) const;
    Reply testScript(const Form&) const;
    Reply testScriptGlobal(const Form&) const;
    Reply preview(const Form&) const;
    Reply previewGlobal(const Form&) const;
    Reply openStoryCheck(const Form&) const;
    Reply openStoryCheckGlobal(const Form&) const;
    Reply openStory(const Form&) const;
    Reply openStoryGlobal(const Form&) const;
    // Save slots.
    Reply slotList(const Form&) const;
    Reply slotListGlobal(const Form&) const;
    Reply ownedSlots(const Form&) const;
    Reply slotTest(const Form&) const;
    Reply slotTestGlobal(const Form&) const;
    Reply storyInfo(const Form&) const;
    Reply storyInfoGlobal(const Form&) const;
    Reply insertRecord(const Form&) const;
    Reply updateRecord(const Form&) const;
    Reply insertRecordGlobal(const Form&) const;
    Reply updateRecordGlobal(const Form&) const;
    Reply addSlot(const Form&) const;
    // Gallery, room, attendance, partner rewards.
    Reply gallery(const Form&) const;
    Reply setGallery(const Form&) const;
    Reply ownedItems(const Form&) const;
    Reply catalogue(const Form&) const;
    Reply testCatalogue(const Form&) const;
    Reply buyItem(const Form&) const;
    Reply calendar(const Form&) const;
    Reply attendanceProgress(const Form&) const;
    Reply claimDay(const Form&) const;
    Reply partnerList(const Form&) const;
    Reply rewardsReceived(const Form&) const;
    Reply claimReward(const Form&) const;
    // Notices, news, languages, configuration, push.
    Reply notice(const Form&) const;
    Reply news(const Form&) const;
    Reply languages(const Form&) const;
    Reply config(const Form&) const;
    Reply modelVersion(const Form&) const;
    Reply pushInit(const Form&) const;

    Reply scriptAnswer(const Form& f, bool global, bool test) const;
    Reply previewAnswer(const Form& f, bool global) const;
    Reply saveRecord(const Form& f, bool global, SaveMode mode) const;
    Reply storyInfoAnswer(const Form& f, std::string_view lang) const;

    Store& m_store;
    Content& m_content;
    Settings& m_settings;
    std::string m_defaultAssetUrl;
};

}  // namespace gs
