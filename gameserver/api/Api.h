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
// push-init answer (/push/) or the house banners (/ads/).
enum class Section { Game, Company, Push, Ads };

// Where a request came in: its Host header and whether it came over HTTPS. The addresses an
// answer hands out follow it (unless the public_base setting names one).
struct Origin {
    std::string host;
    bool tls = false;
};

struct Reply {
    int status = 200;
    std::string body;
    bool json = false;
};

class Api {
public:
    Api(Store& store, Content& content, Settings& settings)
        : m_store(store), m_content(content), m_settings(settings) {}

    // The ports this server serves (-1: not open) and the host named when a request names
    // none. Set before serving.
    void setListeners(int httpPort, int tlsPort, std::string host = "127.0.0.1");
    // The base of the addresses handed out ("http://HOST:PORT/"): the public_base setting, else
    // the host the request came in on with the plain-HTTP port (the HTTPS one without it).
    std::string publicBase(const Origin& origin) const;
    // The asset_url setting, or publicBase + "cdn/".
    std::string assetUrl(const Origin& origin) const;
    // A world address as handed out: one that begins with a single "/" is below publicBase.
    std::string address(std::string_view value, const Origin& origin) const;

    // Answers one request. Unknown scripts, modes and methods, bad fields and a field given
    // twice answer "fail"; a storage failure answers status 500 (and is logged).
    Reply handle(Section section, std::string_view script, Method method, const Params& params,
                 const Origin& origin = {}) const;

private:
    friend struct Routes;
    class Form;
    // What a route adds to its handler: the global-language call, the tester edition, the
    // replacing save.
    struct Variant {
        bool global = false;
        bool test = false;
        bool update = false;
    };
    using Handler = Reply (Api::*)(const Form&, Variant) const;
    Reply dispatch(Section section, std::string_view script, Method method, const Params& params,
                   const Origin& origin) const;
    Reply accountAnswer(const std::optional<Account>& a) const;
    std::size_t nameLimit() const;

    // Accounts and devices.
    Reply networkCheck(const Form&, Variant) const;
    Reply accountQuery(const Form&, Variant) const;
    Reply signUp(const Form&, Variant) const;
    Reply updateVersion(const Form&, Variant) const;
    Reply changeName(const Form&, Variant) const;
    Reply setToken(const Form&, Variant) const;
    Reply blockedList(const Form&, Variant) const;
    Reply testerList(const Form&, Variant) const;
    // Coins.
    Reply coinInfo(const Form&, Variant) const;
    Reply consumeCoin(const Form&, Variant) const;
    // Episodes.
    Reply script(const Form&, Variant) const;
    Reply preview(const Form&, Variant) const;
    Reply openStoryCheck(const Form&, Variant) const;
    Reply openStory(const Form&, Variant) const;
    // Save slots.
    Reply slotList(const Form&, Variant) const;
    Reply ownedSlots(const Form&, Variant) const;
    Reply slotTest(const Form&, Variant) const;
    Reply storyInfo(const Form&, Variant) const;
    Reply saveRecord(const Form&, Variant) const;
    Reply addSlot(const Form&, Variant) const;
    // Gallery, room, attendance, partner rewards.
    Reply gallery(const Form&, Variant) const;
    Reply setGallery(const Form&, Variant) const;
    Reply ownedItems(const Form&, Variant) const;
    Reply catalogue(const Form&, Variant) const;
    Reply buyItem(const Form&, Variant) const;
    Reply calendar(const Form&, Variant) const;
    Reply attendanceProgress(const Form&, Variant) const;
    Reply claimDay(const Form&, Variant) const;
    Reply partnerList(const Form&, Variant) const;
    Reply rewardsReceived(const Form&, Variant) const;
    Reply claimReward(const Form&, Variant) const;
    // Notices, news, languages, configuration, push.
    Reply notice(const Form&, Variant) const;
    Reply news(const Form&, Variant) const;
    Reply languages(const Form&, Variant) const;
    Reply config(const Form&, Variant) const;
    Reply modelVersion(const Form&, Variant) const;
    Reply pushInit(const Form&, Variant) const;
    Reply houseBanner(const Form&, Variant) const;

    Store& m_store;
    Content& m_content;
    Settings& m_settings;
    int m_httpPort = -1, m_tlsPort = -1;
    std::string m_host = "127.0.0.1";
};

} // namespace gs
