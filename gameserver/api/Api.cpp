// The endpoint table and the answer of each endpoint. Fields are checked before anything is
// looked up: a missing field, a number that is not one, or text with control characters
// answers "fail" like any refusal.
#include "gameserver/api/Api.h"

#include "gameserver/core/Log.h"
#include "gameserver/core/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace gs {

using nlohmann::json;

// Read access to the request's fields with the checks every endpoint shares.
class Api::Form {
public:
    // The form only borrows the request: it keeps references to the parameters and origin, and the
    // views it hands out point into the parameter strings. An endpoint must copy whatever has to
    // outlast the request; dispatch keeps the form on its stack for just the one handler call.
    Form(const Params& p, const Origin& origin) : m_params(p), m_origin(origin) {}
    const Origin& origin() const { return m_origin; }

    // A missing field gives nullopt, while a field sent empty gives an empty view. Nothing about
    // the content is checked here, so the callers below add their own rules.
    std::optional<std::string_view> raw(const std::string& name) const {
        auto it = m_params.find(name);
        if (it == m_params.end()) return std::nullopt;
        return std::string_view(it->second);
    }
    // A device identity, service code, item id or language: 1..128 visible characters.
    std::optional<std::string_view> id(const std::string& name) const {
        // The length is in bytes: 128 ASCII letters pass, while 43 Hangul syllables of three UTF-8
        // bytes each make 129 and are refused.
        auto v = raw(name);
        if (!v || v->empty() || v->size() > 128) return std::nullopt;
        // The bytes are read as unsigned so that the 0x80 and higher bytes of UTF-8 text do not
        // turn negative where char is signed and fall under the 0x20 limit. Space itself is
        // refused too.
        for (unsigned char ch : *v)
            if (ch <= 0x20 || ch == 0x7F) return std::nullopt;
        if (!isValidUtf8(*v)) return std::nullopt;
        return v;
    }
    // Free text of at most maxChars characters (may be empty).
    std::optional<std::string_view> text(const std::string& name, std::size_t maxChars) const {
        // Unlike id(), the limit counts characters, and the length is taken only of text that
        // already passed isPlainText. An empty value passes, so a caller that needs content has to
        // test for it.
        auto v = raw(name);
        if (!v || !isPlainText(*v) || utf8Length(*v) > maxChars) return std::nullopt;
        return v;
    }
    // A person's name part: 1..maxChars characters on one line, without tabs.
    std::optional<std::string_view> personName(const std::string& name, std::size_t maxChars) const {
        auto v = text(name, maxChars);
        if (!v || v->empty() || v->find_first_of("\r\n\t") != std::string_view::npos) return std::nullopt;
        return v;
    }
    // The result says whether a valid number was sent, so callers write !ch to test for absence; a
    // sent 0 is a present value and passes that test wherever min allows it.
    std::optional<std::int64_t> count(const std::string& name, std::int64_t min, std::int64_t max) const {
        auto v = raw(name);
        if (!v) return std::nullopt;
        return parseCount(*v, min, max);
    }
    // "ko" for the Korean calls, the "lang" field for the global ones.
    std::optional<std::string_view> language(bool global) const;
    // A story kind of the episodes.
    std::optional<std::string_view> story(const std::string& name) const {
        // The match is exact, including case. Endpoints that take fewer kinds, such as openStory,
        // narrow the result themselves.
        auto v = raw(name);
        if (!v || (*v != "prologue" && *v != "main" && *v != "another" && *v != "side")) return std::nullopt;
        return v;
    }

private:
    const Params& m_params;
    const Origin& m_origin;
};

namespace {

// Refusals travel with status 200 as well, so a client has to read the body to tell "fail" from an
// answer. The last field of Reply is false for these bare words and true for JSON; status 500
// comes from handle alone.
Reply word(std::string_view w) { return Reply{200, std::string(w), false}; }
Reply fail() { return word("fail"); }
Reply yesNo(bool b) { return word(b ? "true" : "false"); }
Reply okOrFail(bool b) { return word(b ? "ok" : "fail"); }

Reply jsonReply(const json& j) { return Reply{200, j.dump(-1, ' ', false, json::error_handler_t::replace), true}; }

// {"data": [rows…]}
Reply rows(json list) { return jsonReply(json{{"data", std::move(list)}}); }

// Starting from json::array() matters for an empty input: it is written as [], while a default
// json value would be written as null.
json texts(const std::vector<std::string>& items) {
    json list = json::array();
    for (const auto& s : items) list.push_back(s);
    return list;
}

// Korean records are kept under "ko"; the global calls carry their language.
constexpr std::string_view korean = "ko";

// Lengths that comfortably hold what the client sends.
constexpr std::size_t shortText = 200;
// Used for the script line of a save record; the other free texts of a record use shortText. Both
// count characters, since they go through text().
constexpr std::size_t lineText = 2000;

} // namespace

// A global call without a valid "lang" gets nullopt and is refused by its endpoint, while a Korean
// call ignores any "lang" it was sent. The value is checked for its form only, not against the
// list of languages.
std::optional<std::string_view> Api::Form::language(bool global) const {
    return global ? id("lang") : std::optional<std::string_view>(korean);
}

// The endpoint table: section, script, mode ("*": any other mode of that script), method.
struct Routes {
    // Several rows may share one handler; the variant then tells it which call it serves. A row
    // that names no variant passes an empty one, which is the plain Korean call.
    struct Route {
        Section section;
        std::string_view script, mode;
        Method method;
        Api::Handler handler;
        Api::Variant variant = {};
    };
    // The list is built on first use and never changes afterwards. The index in find keeps
    // pointers to its elements, so it has to stay constant.
    static const std::vector<Route>& all() {
        using M = Method;
        using S = Section;
        // An empty mode stands for a request without a "mode" field as well as one sent empty. The
        // order of the rows does not affect the lookup, because the exact mode is tried before
        // "*"; only if two rows had the same section, script and mode would the first one win.
        static const std::vector<Route> list = {
            {S::Game, "", "", M::Get, &Api::networkCheck},
            {S::Game, "getuser.php", "", M::Get, &Api::accountQuery},
            {S::Game, "getuser.php", "updateVersion", M::Post, &Api::updateVersion},
            {S::Game, "getuser.php", "getCoinInfo", M::Get, &Api::coinInfo},
            {S::Game, "getuser.php", "getOpenStory", M::Get, &Api::openStoryCheck},
            {S::Game, "getuser.php", "getOpenStory_global", M::Get, &Api::openStoryCheck, {.global = true}},
            {S::Game, "getuser.php", "getGallery", M::Get, &Api::gallery},
            {S::Game, "getuser.php", "changeName", M::Post, &Api::changeName},
            {S::Game, "getuser.php", "setToken", M::Get, &Api::setToken},
            {S::Game, "signup.php", "", M::Post, &Api::signUp},
            {S::Game, "get_script_test.php", "blackuser", M::Get, &Api::blockedList},
            {S::Game, "get_script_test.php", "testuid", M::Get, &Api::testerList},
            {S::Game, "get_script_test.php", "getNotice", M::Get, &Api::notice},
            {S::Game, "get_script_test.php", "getNotice_ios", M::Get, &Api::notice},
            {S::Game, "get_script_test.php", "", M::Get, &Api::script, {.test = true}},
            {S::Game, "get_script_test.php", "get_global", M::Get, &Api::script, {.global = true, .test = true}},
            {S::Game, "get_script_test.php", "*", M::Get, &Api::news},
            {S::Game, "get_script.php", "", M::Get, &Api::script},
            {S::Game, "get_script.php", "get_global", M::Get, &Api::script, {.global = true}},
            {S::Game, "lang_info.json", "", M::Get, &Api::languages},
            {S::Game, "update_coin.php", "consume_coin", M::Post, &Api::consumeCoin},
            {S::Game, "update_coin.php", "set_userOpenStory", M::Post, &Api::openStory},
            {S::Game, "update_coin.php", "set_userOpenStory_global", M::Post, &Api::openStory, {.global = true}},
            {S::Game, "update_coin.php", "set_slot", M::Get, &Api::addSlot},
            {S::Game, "update_coin.php", "check_app_installed", M::Get, &Api::rewardsReceived},
            {S::Game, "update_coin.php", "free_app_install", M::Post, &Api::claimReward},
            {S::Game, "set_proceed.php", "countCheck", M::Get, &Api::slotList},
            {S::Game, "set_proceed.php", "userSlotCheck", M::Get, &Api::ownedSlots},
            {S::Game, "set_proceed.php", "slotIndexCheck", M::Get, &Api::slotTest},
            {S::Game, "set_proceed.php", "getStoryInfo", M::Get, &Api::storyInfo},
            {S::Game, "set_proceed.php", "insert", M::Post, &Api::saveRecord},
            {S::Game, "set_proceed.php", "setGallery", M::Post, &Api::setGallery},
            {S::Game, "set_proceed.php", "countCheck_global", M::Get, &Api::slotList, {.global = true}},
            {S::Game, "set_proceed.php", "slotIndexCheck_global", M::Get, &Api::slotTest, {.global = true}},
            {S::Game, "set_proceed.php", "getStoryInfo_global", M::Get, &Api::storyInfo, {.global = true}},
            {S::Game, "set_proceed.php", "insert_global", M::Post, &Api::saveRecord, {.global = true}},
            {S::Game, "update_proceed.php", "update", M::Post, &Api::saveRecord, {.update = true}},
            {S::Game,
             "update_proceed.php",
             "update_global",
             M::Post,
             &Api::saveRecord,
             {.global = true, .update = true}},
            {S::Game, "get_preview.php", "", M::Get, &Api::preview},
            {S::Game, "get_preview.php", "jp", M::Get, &Api::preview, {.global = true}},
            {S::Game, "get_myquorvel.php", "get_myquorvel", M::Get, &Api::ownedItems},
            {S::Game, "get_myquorvel.php", "get_info", M::Get, &Api::catalogue},
            {S::Game, "get_myquorvel.php", "get_info_test", M::Get, &Api::catalogue, {.test = true}},
            {S::Game, "get_myquorvel.php", "set_mymaid", M::Post, &Api::buyItem},
            {S::Game, "get_attendance.php", "get_info", M::Get, &Api::calendar},
            {S::Game, "get_attendance.php", "get_user_info", M::Get, &Api::attendanceProgress},
            {S::Game, "get_attendance.php", "complete", M::Post, &Api::claimDay},
            {S::Game, "get_config.php", "", M::Get, &Api::config},
            {S::Game, "get_live2d_version.php", "get", M::Get, &Api::modelVersion},
            {S::Company, "get_freecoin.php", "get_app", M::Get, &Api::partnerList},
            {S::Push, "", "*", M::Get, &Api::pushInit},
            {S::Ads, "banner", "", M::Get, &Api::houseBanner},
        };
        return list;
    }

    // (section, script, mode) -> route; the method is checked after the lookup.
    static const Route* find(Section section, std::string_view script, std::string_view mode) {
        // Built once, on the first lookup, and read-only from then on. The method is not part of
        // the key, so one section, script and mode cannot have both a Get and a Post row.
        static const auto index = [] {
            std::unordered_map<std::string, const Route*> m;
            for (const auto& r : all()) m.emplace(key(r.section, r.script, r.mode), &r);
            return m;
        }();
        // The exact mode goes first so that "*" catches only what is left. For
        // get_script_test.php, "getNotice" reaches notice, no mode reaches script, and an unlisted
        // mode reaches news. A script without a "*" row, such as get_script.php, gives null for an
        // unlisted mode.
        if (auto it = index.find(key(section, script, mode)); it != index.end()) return it->second;
        if (auto it = index.find(key(section, script, "*")); it != index.end()) return it->second;
        return nullptr;
    }

    // One character for the section, then script, line feed and mode. The line feed keeps the
    // parts apart: without it, script "ab" with mode "c" and script "a" with mode "bc" would share
    // a key.
    static std::string key(Section section, std::string_view script, std::string_view mode) {
        std::string k(1, static_cast<char>('0' + static_cast<int>(section)));
        k.append(script).push_back('\n');
        k.append(mode);
        return k;
    }
};

// The endpoints let storage exceptions pass, and they are turned into an answer here. The details
// go to the log, while the client sees only "fail", with status 500 to set it apart from an
// ordinary refusal.
Reply Api::handle(Section section, std::string_view script, Method method, const Params& params,
                  const Origin& origin) const {
    try {
        return dispatch(section, script, method, params, origin);
    } catch (const std::exception& e) {
        logLine("storage failure in " + std::string(script) + ": " + e.what());
        return Reply{500, "fail", false};
    }
}

// The duplicate test compares each field with its neighbour only, so it relies on Params keeping
// equal names next to each other. It runs before the mode is read, so a request with two modes is
// refused before any route is chosen.
Reply Api::dispatch(Section section, std::string_view script, Method method, const Params& params,
                    const Origin& origin) const {
    // A field given twice has no one meaning: refused rather than picking one.
    for (auto it = params.begin(); it != params.end(); ++it)
        if (auto next = std::next(it); next != params.end() && next->first == it->first) return fail();
    auto it = params.find("mode");
    std::string_view mode = it == params.end() ? std::string_view() : std::string_view(it->second);
    const Routes::Route* route = Routes::find(section, script, mode);
    // A wrong method is answered exactly like an unknown script or mode, so the client cannot tell
    // the two apart.
    if (!route || route->method != method) return fail();
    Form form(params, origin);
    return (this->*(route->handler))(form, route->variant);
}

// The ports and the host are what publicBase builds addresses from when no "public_base" is set. A
// port of 0 or less counts there as a listener that is not in use.
void Api::setListeners(int httpPort, int tlsPort, std::string host) {
    m_httpPort = httpPort;
    m_tlsPort = tlsPort;
    m_host = std::move(host);
}

namespace {

// The host part of a Host header ("127.0.0.1:8443", "[::1]:8443", "example.org"); empty when
// it holds anything an address must not.
std::string hostOf(std::string_view header) {
    std::string_view host = header;
    // Brackets come first because an IPv6 address has colons of its own: "[::1]:8443" is cut after
    // the bracket to "[::1]", while the first-colon rule would leave just "[". An address such as
    // "::1" without brackets is cut at its first colon, ends up empty and is refused below.
    if (host.starts_with("[")) {
        auto close = host.find(']');
        if (close == std::string_view::npos) return {};
        host = host.substr(0, close + 1);
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    // 253 characters is the longest name DNS allows. The empty result makes publicBase fall back
    // to the configured host.
    if (host.empty() || host.size() > 253) return {};
    // The host is copied into addresses sent back to the client, so a slash, "@", quote or space
    // refuses the whole header. The cast is needed because isalnum is undefined for negative char
    // values.
    for (char ch : host)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == ':' || ch == '[' ||
              ch == ']'))
            return {};
    return std::string(host);
}

} // namespace

// The result always ends in "/", which address and assetUrl rely on when they append a path. The
// setting wins; otherwise the host the client itself used is taken, as that is a name it can
// reach.
std::string Api::publicBase(const Origin& origin) const {
    std::string base = m_settings.get("public_base");
    if (!base.empty()) {
        if (base.back() != '/') base.push_back('/');
        return base;
    }
    std::string host = hostOf(origin.host);
    if (host.empty()) host = m_host;
    if (m_httpPort > 0) return "http://" + host + ":" + std::to_string(m_httpPort) + "/";
    if (m_tlsPort > 0) return "https://" + host + ":" + std::to_string(m_tlsPort) + "/";
    return "http://" + host + "/";
}

// Ends in "/" like publicBase, so that picture names can be appended directly. Without the
// setting, the pictures are expected under "cdn/" of this server.
std::string Api::assetUrl(const Origin& origin) const {
    std::string url = m_settings.get("asset_url");
    if (url.empty()) return publicBase(origin) + "cdn/";
    if (url.back() != '/') url.push_back('/');
    return url;
}

std::string Api::address(std::string_view value, const Origin& origin) const {
    // The leading slash is dropped because the base already ends in one: "/shop/a" becomes the
    // base followed by "shop/a". A value starting with "//" names another host and stays as it is,
    // as do full addresses and empty values.
    if (value.starts_with("/") && !value.starts_with("//")) return publicBase(origin) + std::string(value.substr(1));
    return std::string(value);
}

std::size_t Api::nameLimit() const {
    // The clamp keeps the limit usable whatever is configured: 0 becomes 1, 500 becomes 200. It
    // also has to come before the cast, since a negative number would turn into a huge size. The
    // name checks and the "name_max" sent to the client share this value, so they agree.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(m_settings.number("name_max_chars"), 1, 200));
}

// The account row; "name_max" tells the client the longest name part the server keeps.
Reply Api::accountAnswer(const std::optional<Account>& a) const {
    // Taking the optional lets the account endpoints pass a store result straight on, with a
    // refusal turning into "fail" here.
    if (!a) return fail();
    // The innermost pairs form one object, and json::array wraps it into a list with a single row.
    // Numbers are sent as text, so 120 coins go out as "120".
    return rows(json::array({{{"uid", a->uid},
                              {"service", a->service},
                              {"first_name", a->firstName},
                              {"last_name", a->lastName},
                              {"version", a->version},
                              {"coin", std::to_string(a->coin)},
                              {"slots", std::to_string(a->slots)},
                              {"name_max", std::to_string(nameLimit())}}}));
}

// ---- Accounts and devices ----

Reply Api::networkCheck(const Form&, Variant) const { return word("ok"); }

Reply Api::accountQuery(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    if (!uid || !service) return fail();
    // The store looks the account up by uid alone, so the service is compared here. A wrong
    // service gets the same "fail" as an unknown uid.
    auto a = m_store.account(*uid);
    if (!a || a->service != *service) return fail();
    return accountAnswer(a);
}

Reply Api::signUp(const Form& f, Variant) const {
    // "coin" is the client's idea of the starting balance; the server's setting decides.
    auto uid = f.id("uid");
    auto service = f.id("service");
    auto first = f.personName("first_name", nameLimit());
    auto last = f.personName("last_name", nameLimit());
    auto version = f.text("version", 32);
    if (!uid || !service || !first || !last || !version) return fail();
    auto a = m_store.signUp(*uid, *service, *first, *last, *version);
    // Only a successful sign-up is logged, and the uid goes through maskId first.
    if (a) logLine("sign-up " + maskId(*uid));
    return accountAnswer(a);
}

// Answers with the whole account row again, as sign-up and changeName do. An empty version is
// accepted, since text() allows one.
Reply Api::updateVersion(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    auto version = f.text("version", 32);
    if (!uid || !service || !version) return fail();
    return accountAnswer(m_store.updateVersion(*uid, *service, *version));
}

// The name parts pass the same checks and limit as at sign-up, and both must be sent even when
// only one of them changes.
Reply Api::changeName(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    auto first = f.personName("first_name", nameLimit());
    auto last = f.personName("last_name", nameLimit());
    if (!uid || !service || !first || !last) return fail();
    return accountAnswer(m_store.changeName(*uid, *service, *first, *last));
}

Reply Api::setToken(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    auto token = f.text("token", 4096);
    // The token is read as free text, which may be empty, so the empty one has to be refused here.
    if (!uid || !service || !token || token->empty()) return fail();
    return okOrFail(m_store.setToken(*uid, *service, *token));
}

namespace {

// {"data": [{"content": "id1\nid2"}]}: the lists the client splits at line feeds.
Reply lineList(const std::vector<std::string>& ids) {
    std::string content;
    // The line feed goes before each id except the first, so the client's split yields no empty
    // entry at the end. An empty list still gives one row, with empty content, rather than
    // "noData".
    for (std::size_t i = 0; i < ids.size(); ++i) content += (i ? "\n" : "") + ids[i];
    return rows(json::array({{{"content", content}}}));
}

} // namespace

Reply Api::blockedList(const Form&, Variant) const { return lineList(m_store.blocked()); }
Reply Api::testerList(const Form&, Variant) const { return lineList(m_store.testers()); }

// ---- Coins ----

Reply Api::coinInfo(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    if (!uid || !service) return fail();
    auto b = m_store.balance(*uid, *service);
    // The balance goes out as a bare number, not as JSON. The test is on the optional, so a
    // balance of zero answers "0" and only a missing balance answers "fail".
    return b ? word(std::to_string(*b)) : fail();
}

Reply Api::consumeCoin(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    // The lower bound of 1 keeps zero and negative amounts from ever reaching spend.
    auto coin = f.count("coin", 1, 1'000'000);
    if (!uid || !service || !coin) return fail();
    return okOrFail(m_store.spend(*uid, *service, *coin));
}

// ---- Episodes ----

Reply Api::script(const Form& f, Variant v) const {
    auto story = f.story("story");
    auto ch = f.count("character", 0, 7);
    auto ep = f.count("episode", 0, 9999);
    if (!story || !ch || !ep) return fail();
    auto e = m_content.episode(*story, *ch, *ep);
    if (!e) return fail();
    // Both the content and the title below refer into the episode e, which has to stay alive until
    // rows has copied them into the JSON.
    const std::string* content = &e->served(v.global, v.test);
    // A global call falls back to the Korean title when the episode has no global one.
    const std::string& title = v.global && !e->titleGlobal.empty() ? e->titleGlobal : e->title;
    return rows(json::array({{{"content", *content},
                              {"story", e->story},
                              {"character", std::to_string(e->ch)},
                              {"episode", std::to_string(e->ep)},
                              {"title", title}}}));
}

Reply Api::preview(const Form& f, Variant v) const {
    auto story = f.story("story");
    auto ch = f.count("character", 0, 7);
    auto ep = f.count("episode", 0, 9999);
    if (!story || !ch || !ep) return fail();
    auto e = m_content.episode(*story, *ch, *ep);
    if (!e) return fail(); // no such episode: the story ends here for now
    // The title and the preview fall back separately, so an episode with a global title but no
    // global preview answers with the global title and the Korean preview.
    return rows(json::array({{{"title", v.global && !e->titleGlobal.empty() ? e->titleGlobal : e->title},
                              {"preview", v.global && !e->previewGlobal.empty() ? e->previewGlobal : e->preview}}}));
}

Reply Api::openStoryCheck(const Form& f, Variant v) const {
    auto uid = f.id("uid");
    auto story = f.story("story");
    auto ch = f.count("ch", 0, 7);
    auto ep = f.count("ep", 0, 9999);
    auto lang = f.language(v.global);
    if (!uid || !story || !ch || !ep || !lang) return fail();
    // "false" means the fields were valid but the episode is not opened, while "fail" means a
    // field was refused. The records are kept per language, so an episode opened in one language
    // says nothing about another.
    return yesNo(m_store.isOpened(*uid, *lang, *story, *ch, *ep));
}

Reply Api::openStory(const Form& f, Variant v) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    auto story = f.story("story");
    auto ch = f.count("ch", 1, 7);
    auto ep = f.count("ep", 1, 9999);
    auto lang = f.language(v.global);
    // Opening is narrower than asking: openStoryCheck takes all four kinds and numbers from 0,
    // while here only "main" and "another" from character 1 and episode 1 go on to the store.
    if (!uid || !service || !story || !ch || !ep || !lang || (*story != "main" && *story != "another")) return fail();
    return okOrFail(m_store.openEpisode(*uid, *service, *lang, *story, *ch, *ep));
}

// ---- Save slots ----

Reply Api::slotList(const Form& f, Variant v) const {
    auto uid = f.id("uid");
    auto lang = f.language(v.global);
    if (!uid || !lang) return fail();
    auto slots = m_store.slots(*uid, *lang);
    // No saved slot is answered with the word "noData" instead of an empty list, so the client has
    // to test for the word before it parses JSON.
    if (slots.empty()) return word("noData");
    json list = json::array();
    for (const auto& p : slots)
        list.push_back({{"slotIndex", std::to_string(p.slot)},
                        {"chName", p.chName},
                        {"title", p.title},
                        {"save_time", p.saveTime},
                        {"curScript", p.curScript},
                        {"ep", p.ep}});
    return rows(std::move(list));
}

Reply Api::ownedSlots(const Form& f, Variant) const {
    auto uid = f.id("uid");
    if (!uid) return fail();
    auto a = m_store.account(*uid);
    // The number of slots the account owns, as a bare number; slotList answers the slots that hold
    // a record.
    return a ? word(std::to_string(a->slots)) : fail();
}

Reply Api::slotTest(const Form& f, Variant v) const {
    auto uid = f.id("uid");
    // Slot indexes run from 0 to 19. slotTest, storyInfo and saveRecord use the same range and
    // have to change together.
    auto slot = f.count("slotIndex", 0, 19);
    auto lang = f.language(v.global);
    if (!uid || !slot || !lang) return fail();
    return yesNo(m_store.progress(*uid, *lang, *slot).has_value());
}

Reply Api::storyInfo(const Form& f, Variant v) const {
    auto uid = f.id("uid");
    auto slot = f.count("slotIndex", 0, 19);
    auto lang = f.language(v.global);
    if (!uid || !slot || !lang) return fail();
    auto p = m_store.progress(*uid, *lang, *slot);
    if (!p) return word("noData");
    // The character and episode numbers are already text in the record, kept as the client sent
    // them, so only the slot and the location are converted.
    json row = {{"slotIndex", std::to_string(p->slot)},
                {"story", p->story},
                {"ch", p->ch},
                {"ep", p->ep},
                {"title", p->title},
                {"location", std::to_string(p->location)},
                {"chName", p->chName},
                {"curScript", p->curScript},
                {"curBg", p->curBg},
                {"curSound", p->curSound},
                {"curSub", p->curSub},
                {"curCh", p->curCh},
                {"curPlace", p->curPlace},
                {"curClothes", p->curClothes[0]},
                {"save_time", p->saveTime}};
    // The first costume is plain "curClothes" and the others are numbered from 2: index 1 becomes
    // "curClothes2" and index 6 "curClothes7". saveRecord reads the same names.
    for (std::size_t k = 1; k < 7; ++k) row["curClothes" + std::to_string(k + 1)] = p->curClothes[k];
    return rows(json::array({std::move(row)}));
}

// Serves the insert and the update calls, Korean and global. Every field is checked before the
// record is filled, so a bad one leaves the store untouched.
Reply Api::saveRecord(const Form& f, Variant v) const {
    auto uid = f.id("uid");
    auto story = f.story("story");
    auto ch = f.count("ch", 0, 7);
    auto ep = f.count("ep", 0, 9999);
    auto location = f.count("location", 0, 1'000'000);
    auto slot = f.count("slotIndex", 0, 19);
    auto chName = f.text("chName", shortText);
    auto curPlace = f.text("curPlace", shortText);
    auto curScript = f.text("curScript", lineText);
    auto curBg = f.text("curBg", shortText);
    auto curSound = f.text("curSound", shortText);
    auto curSub = f.text("curSub", shortText);
    auto curCh = f.text("curCh", shortText);
    auto curClothes = f.text("curClothes", shortText);
    auto lang = f.language(v.global);
    // The assignments below dereference all of these without another test, so a newly required
    // field has to be added to this condition too.
    if (!uid || !story || !ch || !ep || !location || !slot || !chName || !curPlace || !curScript || !curBg ||
        !curSound || !curSub || !curCh || !curClothes || !lang)
        return fail();
    Progress p;
    p.slot = *slot;
    p.story = *story;
    // The number is stored as the text that was sent. Reading it raw is fine at this point,
    // because count has already found the field and accepted its value.
    p.ch = *f.raw("ch");
    p.ep = *f.raw("ep");
    p.location = *location;
    p.chName = *chName;
    p.curPlace = *curPlace;
    p.curScript = *curScript;
    p.curBg = *curBg;
    p.curSound = *curSound;
    p.curSub = *curSub;
    p.curCh = *curCh;
    p.curClothes[0] = *curClothes;
    // A global record may leave out the title and the costumes of B … G (older clients do):
    // the title then comes from the episode and those costumes stay empty. Whatever is sent
    // is checked as in a Korean record, where every one of them is required.
    auto optional = [&](const std::string& name, std::string& into) {
        if (v.global && !f.raw(name)) return true;
        auto t = f.text(name, shortText);
        if (t) into = *t;
        return t.has_value();
    };
    if (!optional("title", p.title)) return fail();
    for (std::size_t k = 1; k < 7; ++k)
        if (!optional("curClothes" + std::to_string(k + 1), p.curClothes[k])) return fail();
    // Depends on whether the title was sent, not on whether it is empty: a title sent empty stays
    // empty. If the episode is unknown, the record is still saved, without a title.
    if (v.global && !f.raw("title"))
        if (auto e = m_content.episode(*story, *ch, *ep)) p.title = !e->titleGlobal.empty() ? e->titleGlobal : e->title;
    // The update flag comes from the route, so the client chooses between insert and update by the
    // script and mode it calls.
    return okOrFail(m_store.saveProgress(*uid, *lang, p, v.update ? SaveMode::Update : SaveMode::Insert));
}

Reply Api::addSlot(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    if (!uid || !service) return fail();
    return okOrFail(m_store.addSlot(*uid, *service));
}

// ---- Gallery ----

Reply Api::gallery(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto ch = f.count("ch", 0, 7);
    if (!uid || !ch) return fail();
    auto ids = m_store.illustrations(*uid, *ch);
    if (ids.empty()) return word("noData");
    // The rows are plain strings here, not objects as in most other lists: {"data": ["id1",
    // "id2"]}.
    return rows(texts(ids));
}

Reply Api::setGallery(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto service = f.id("service");
    // Read as an id, so an illustration name with a space, or an empty one, is refused.
    auto illustration = f.id("illustration");
    auto ch = f.count("ch", 0, 7);
    if (!uid || !service || !illustration || !ch) return fail();
    return okOrFail(m_store.unlockIllustration(*uid, *service, *ch, *illustration));
}

// ---- Room ----

namespace {

// The room endpoints call this last in their checks, after the test that the category was sent,
// because they dereference it for the call.
bool isCategory(std::string_view c) { return c == "clothes" || c == "accessory" || c == "background"; }

} // namespace

Reply Api::ownedItems(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto ch = f.count("ch", 0, 7);
    auto category = f.id("category");
    if (!uid || !ch || !category || !isCategory(*category)) return fail();
    auto items = m_store.ownedItems(*uid, *category, *ch);
    // A null result from the store answers "fail", while a player who owns nothing in the category
    // gets {"data": []} rather than "noData".
    return items ? rows(texts(*items)) : fail();
}

Reply Api::catalogue(const Form& f, Variant v) const {
    auto ch = f.count("ch", 0, 7);
    auto category = f.id("category");
    if (!ch || !category || !isCategory(*category)) return fail();
    json list = json::array();
    // No uid is asked for, as the catalogue is the same for every player. The test flag comes from
    // the "get_info_test" route and is handed to the content, which does the choosing.
    for (const auto& it : m_content.catalogue(*category, *ch, v.test))
        list.push_back({{"item", it.item},
                        {"price", std::to_string(it.price)},
                        {"isStory", it.isStory ? "true" : "false"},
                        {"upgrade", std::to_string(it.upgrade)}});
    return rows(std::move(list));
}

Reply Api::buyItem(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto ch = f.count("ch", 0, 7);
    auto category = f.id("category");
    auto item = f.id("item");
    // A price of 0 passes here, unlike the amount in consumeCoin, which starts at 1.
    auto price = f.count("price", 0, 1'000'000);
    if (!uid || !ch || !category || !item || !price || !isCategory(*category)) return fail();
    return okOrFail(m_store.buyItem(*uid, *ch, *category, *item, *price));
}

// ---- Attendance ----

Reply Api::calendar(const Form&, Variant) const {
    // The answer is flat: the month and the title of the calendar are repeated in the row of each
    // day.
    Calendar cal = m_store.calendar();
    if (cal.days.empty()) return word("noData");
    json list = json::array();
    for (const auto& d : cal.days)
        list.push_back({{"month", std::to_string(cal.month)},
                        {"title", cal.title},
                        {"day", std::to_string(d.day)},
                        {"img", d.img},
                        {"type", d.type},
                        {"content", d.content}});
    return rows(std::move(list));
}

Reply Api::attendanceProgress(const Form& f, Variant) const {
    auto uid = f.id("uid");
    if (!uid) return fail();
    // A player without an account has claimed nothing either.
    auto n = m_store.claimedDays(*uid);
    if (!n || *n == 0) return word("noData");
    // The day is the number of days claimed so far: after three claims the answer is {"data":
    // [{"day": "3"}]}.
    return rows(json::array({{{"day", std::to_string(*n)}}}));
}

Reply Api::claimDay(const Form& f, Variant) const {
    auto uid = f.id("uid");
    // Days count from 1 to 7. The type and content sent along are passed to the store with the
    // day, and its verdict decides the answer.
    auto day = f.count("day", 1, 7);
    auto type = f.text("type", shortText);
    auto content = f.text("content", shortText);
    if (!uid || !day || !type || !content) return fail();
    return okOrFail(m_store.claimDay(*uid, *day, *type, *content));
}

// ---- Partner rewards ----

Reply Api::partnerList(const Form& f, Variant) const {
    auto app = f.id("app");
    auto platform = f.id("platform");
    if (!app || !platform) return fail();
    json list = json::array();
    // A link stored as a path starting with "/" is completed with this server's base for the
    // asking client.
    for (const auto& p : m_content.partners(*app, *platform))
        list.push_back({{"pkg", p.pkg}, {"link", address(p.link, f.origin())}, {"img", p.img}});
    return rows(std::move(list));
}

Reply Api::rewardsReceived(const Form& f, Variant) const {
    auto uid = f.id("uid");
    if (!uid) return fail();
    auto items = m_store.rewardsReceived(*uid);
    // Null and empty differ: null answers "fail", while an empty list of rewards answers {"data":
    // []}.
    if (!items) return fail();
    json list = json::array();
    for (const auto& item : *items) list.push_back({{"item", item}});
    return rows(std::move(list));
}

Reply Api::claimReward(const Form& f, Variant) const {
    auto uid = f.id("uid");
    auto item = f.id("item");
    if (!uid || !item) return fail();
    return okOrFail(m_store.claimReward(*uid, *item));
}

// ---- Notices, news, languages, configuration, push ----

Reply Api::notice(const Form& f, Variant) const {
    // The mode is dereferenced without a test because only the routes "getNotice" and
    // "getNotice_ios" lead here, so the field is present. A route with an empty or "*" mode must
    // not use this handler as it stands. The mode also selects which notice is returned.
    auto text = m_content.notice(*f.raw("mode"));
    if (!text) return fail();
    return rows(json::array({{{"content", *text}}}));
}

Reply Api::news(const Form& f, Variant) const {
    // Reached through the "*" route, so the mode can be any text a client sends, with no check on
    // its length or characters.
    auto mode = f.raw("mode");
    if (!mode) return fail();
    // A mode the world has no banners for (or does not know) answers the "nothing" word.
    auto items = m_content.news(*mode);
    if (!items || items->empty()) return word("없다");
    json list = json::array();
    for (const auto& n : *items) list.push_back({{"note", n.note}, {"content", address(n.content, f.origin())}});
    return rows(std::move(list));
}

Reply Api::languages(const Form& f, Variant) const {
    std::string base = assetUrl(f.origin());
    json list = json::array();
    // A picture with "://" in it is a full address and stays as it is; any other is a name below
    // the asset address, which is worked out once for the whole list.
    for (const auto& l : m_content.languages())
        list.push_back({{"state", l.state}, {"img", l.img.find("://") != std::string::npos ? l.img : base + l.img}});
    // The list sits under "lang" rather than "data", so rows cannot be used.
    return jsonReply(json{{"lang", std::move(list)}});
}

// Sends the same asset address and name limit that the other endpoints work with, under "config"
// instead of "data".
Reply Api::config(const Form& f, Variant) const {
    return jsonReply(json{
        {"config", json::array({{{"asset_url", assetUrl(f.origin())}, {"name_max", std::to_string(nameLimit())}}})}});
}

Reply Api::modelVersion(const Form&, Variant) const {
    return rows(json::array({{{"version", m_settings.get("model_version")}}}));
}

// {"img", "link"} of the unit's house banner; the test unit always has one (the world's
// first, unless it has its own); any other unit without one answers "fail".
Reply Api::houseBanner(const Form& f, Variant) const {
    auto app = f.id("app");
    auto unit = f.id("unit");
    if (!app || !unit) return fail();
    auto ad = m_content.ad(*unit);
    // A unit's own banner wins, even for the test unit; the first banner is only its fallback. If
    // the world has no banner at all, the null test below still answers "fail".
    if (!ad && *unit == m_settings.get("ad_test_unit")) ad = m_content.firstAd();
    if (!ad) return fail();
    // The picture and the link are completed differently: a bare picture name goes below the asset
    // address, while a link is extended only when it starts with "/", and then from the public
    // base.
    std::string img = ad->img.find("://") != std::string::npos ? ad->img : assetUrl(f.origin()) + ad->img;
    return jsonReply(json{{"img", img}, {"link", address(ad->link, f.origin())}});
}

// No field is required, and the "*" route brings every mode here, including none, so each client
// gets the same settings.
Reply Api::pushInit(const Form& f, Variant) const {
    return jsonReply(json{{"update", m_settings.get("push_min_version")},
                          {"A_app", address(m_settings.get("push_store_url"), f.origin())}});
}

} // namespace gs
