// Reading a content folder into a World, checking everything the endpoints will rely on, so
// that a bad folder is refused whole with a message instead of half loaded.
#include "gameserver/store/World.h"

#include "gameserver/core/Text.h"
#include "gameserver/store/Settings.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace gs {

// Turns a content folder's world.json and script files into a World, stopping at the first
// problem. loadWorld parses the file and walks its sections in a fixed order; small readers such
// as text and number pull out one field, check it and throw Bad with the place and the reason,
// which loadWorld turns into false and the error text. Settings come before partners, because a
// partner without an app takes the service setting. An episode's asset key is both its identity in
// the duplicate check and the stem of its script file names.
std::string Episode::assetKey() const {
    if (story == "prologue") return "prologue";
    std::string letter = story == "main" ? "m" : story == "another" ? "a" : "s";
    return letter + "-" + std::to_string(ch) + "-" + std::to_string(ep);
}

// An empty edition counts as absent, so a tester on a global call with no test script gets the
// global one. The reference points into this episode and lasts only as long as it does.
const std::string& Episode::served(bool global, bool test) const {
    if (test && !scriptTest.empty()) return scriptTest;
    if (global && !scriptGlobal.empty()) return scriptGlobal;
    return script;
}

namespace {

using nlohmann::json;

// Thrown inside this file only; loadWorld turns it into its error text.
struct Bad {
    std::string what;
};

// Being noreturn, it can close a chain of checks without a return after it. The place comes first:
// "news.x: must be a list".
[[noreturn]] void bad(const std::string& where, const std::string& what) { throw Bad{where + ": " + what}; }

// Takes a JSON string or whole number, so 5 and "5" both give "5". An absent optional key gives
// the fallback unchecked, but a present one of another type, null included, is refused even when
// optional. If j is not an object it contains no key, so a required field is reported as missing.
std::string text(const json& j, const std::string& where, const char* key, bool required = true,
                 std::string fallback = {}) {
    if (!j.contains(key)) {
        if (required) bad(where, std::string("missing \"") + key + "\"");
        return fallback;
    }
    const json& v = j.at(key);
    std::string s;
    if (v.is_string()) s = v.get<std::string>();
    else if (v.is_number_integer()) s = std::to_string(v.get<std::int64_t>());
    else bad(where, std::string("\"") + key + "\" must be a text");
    if (!isPlainText(s)) bad(where, std::string("\"") + key + "\" holds control characters or bad UTF-8");
    return s;
}

// Takes a JSON integer or a string that parseCount accepts within the same bounds. The fallback is
// returned without a range check, so callers must pass one that fits. A value such as 2.0 is a
// float in JSON and is refused.
std::int64_t number(const json& j, const std::string& where, const char* key, std::int64_t min, std::int64_t max,
                    std::optional<std::int64_t> fallback = std::nullopt) {
    if (!j.contains(key)) {
        if (!fallback) bad(where, std::string("missing \"") + key + "\"");
        return *fallback;
    }
    const json& v = j.at(key);
    // Stays empty for a wrong type, a value out of range and a refused string alike, so the one
    // message below covers all three.
    std::optional<std::int64_t> n;
    if (v.is_number_integer()) {
        auto x = v.get<std::int64_t>();
        if (x >= min && x <= max) n = x;
    } else if (v.is_string()) {
        n = parseCount(v.get<std::string>(), min, max);
    }
    if (!n)
        bad(where, std::string("\"") + key + "\" must be a whole number from " + std::to_string(min) + " to " +
                       std::to_string(max));
    return *n;
}

// Stricter than text and number: the string "true" and the number 1 are refused, and only an
// absent key means false.
bool flag(const json& j, const std::string& where, const char* key) {
    if (!j.contains(key)) return false;
    if (!j.at(key).is_boolean()) bad(where, std::string("\"") + key + "\" must be true or false");
    return j.at(key).get<bool>();
}

// Names that end up in answers and lookups: letters, digits, "_", "-", ".".
bool isName(std::string_view s) {
    if (s.empty() || s.size() > 128) return false;
    // The cast matters: isalnum is undefined for a negative char, which bytes above 127 become
    // where char is signed.
    for (char ch : s)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.')) return false;
    return true;
}

// Returns a reference either into root or to the caller's empty value, so both must outlive its
// use. A key present with null is refused as a wrong type, not treated as absent.
const json& member(const json& root, const char* key, json::value_t type, const json& empty) {
    if (!root.contains(key)) return empty;
    const json& v = root.at(key);
    // Comparing exact types works for objects and arrays, which have one type each; JSON numbers
    // have several.
    if (v.type() != type) bad("world.json", std::string("\"") + key + "\" has the wrong type");
    return v;
}

// Nothing is returned when the file cannot be opened, while an empty file gives an empty string;
// script reports the two differently.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A required script must exist and hold something. For an optional one, a missing file and an
// empty file both come out as an empty string, which Episode::served passes over.
std::string script(const std::filesystem::path& dir, const std::string& name, bool required) {
    auto path = dir / "scripts" / name;
    auto s = readFile(path);
    if (!s) {
        if (required) bad("scripts/" + name, "missing");
        return {};
    }
    // Checked for the optional editions too, so a badly encoded test script refuses the folder.
    if (!isValidUtf8(*s)) bad("scripts/" + name, "is not UTF-8");
    if (required && s->empty()) bad("scripts/" + name, "is empty");
    return *s;
}

void readEpisodes(const json& list, const std::filesystem::path& dir, World& w) {
    std::set<std::string> keys;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        std::string where = "episodes[" + std::to_string(i) + "]";
        if (!e.is_object()) bad(where, "must be an object");
        Episode ep;
        // Story, character and episode are read first because they form the key that the duplicate
        // check and the script file names need.
        ep.story = text(e, where, "story");
        if (ep.story == "prologue") {
            // Bounds 0 to 0 with fallback 0 let a prologue leave the number out or write 0, and
            // refuse anything else.
            ep.ch = static_cast<int>(number(e, where, "ch", 0, 0, 0));
            ep.ep = static_cast<int>(number(e, where, "ep", 0, 0, 0));
        } else if (ep.story == "main" || ep.story == "another" || ep.story == "side") {
            ep.ch = static_cast<int>(number(e, where, "ch", 1, 7));
            ep.ep = static_cast<int>(number(e, where, "ep", 1, 9999));
        } else {
            bad(where, "\"story\" must be prologue, main, another or side");
        }
        // Insert reports false when the key is already there. All prologue entries share the key
        // "prologue", so a folder can hold just one.
        if (!keys.insert(ep.assetKey()).second) bad(where, "episode " + ep.assetKey() + " is listed twice");
        ep.title = text(e, where, "title");
        ep.preview = text(e, where, "preview", false);
        // Both global texts are optional and stay empty when left out, with or without a "global"
        // object.
        if (e.contains("global")) {
            const json& g = e.at("global");
            if (!g.is_object()) bad(where, "\"global\" must be an object");
            ep.titleGlobal = text(g, where + ".global", "title", false);
            ep.previewGlobal = text(g, where + ".global", "preview", false);
        }
        std::string key = ep.assetKey();
        ep.script = script(dir, key + ".txt", true);
        ep.scriptGlobal = script(dir, key + ".global.txt", false);
        ep.scriptTest = script(dir, key + ".test.txt", false);
        w.episodes.push_back(std::move(ep));
    }
}

void readCatalogue(const json& list, World& w) {
    // Keyed by category and item together, so the same item name may stand once in each of two
    // categories.
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        std::string where = "catalogue[" + std::to_string(i) + "]";
        if (!e.is_object()) bad(where, "must be an object");
        CatalogueItem it;
        it.category = text(e, where, "category");
        it.item = text(e, where, "item");
        if (!isName(it.item)) bad(where, "\"item\" must be a plain name");
        if (it.category == "background") {
            it.ch = static_cast<int>(number(e, where, "ch", 0, 0, 0));
        } else if (it.category == "clothes" || it.category == "accessory") {
            it.ch = static_cast<int>(number(e, where, "ch", 1, 7));
            // The letter follows the character number: 1 gives "A_", 3 gives 'A' + 3 - 1 = 'C' and
            // so "C_". The range 1 to 7 checked above keeps it within A to G.
            std::string prefix = std::string(1, static_cast<char>('A' + it.ch - 1)) + "_";
            if (!it.item.starts_with(prefix)) bad(where, "item " + it.item + " must begin with " + prefix);
        } else {
            bad(where, "\"category\" must be clothes, accessory or background");
        }
        it.price = number(e, where, "price", 0, 1'000'000);
        it.isStory = flag(e, where, "story");
        it.upgrade = static_cast<int>(number(e, where, "upgrade", 1, 99, 1));
        it.testOnly = flag(e, where, "test_only");
        // The pair is copied into the set here, before the item is moved into the catalogue.
        if (!seen.insert({it.category, it.item}).second) bad(where, "item " + it.item + " is listed twice");
        w.catalogue.push_back(std::move(it));
    }
}

void readCalendar(const json& c, World& w) {
    // loadWorld passes null when the key is absent, so a written null also means no calendar, and
    // the World keeps its default one.
    if (c.is_null()) return;
    w.calendar.month = static_cast<int>(number(c, "calendar", "month", 0, 12, 0));
    w.calendar.title = text(c, "calendar", "title");
    if (!c.contains("days") || !c.at("days").is_array()) bad("calendar", "\"days\" must be a list");
    const json& days = c.at("days");
    if (days.size() > 7) bad("calendar", "has more than seven days");
    for (std::size_t i = 0; i < days.size(); ++i) {
        std::string where = "calendar.days[" + std::to_string(i) + "]";
        CalendarDay d;
        d.day = static_cast<int>(number(days[i], where, "day", 1, 7));
        // The list position fixes the day: days 1, 2, 4 fail at index 2, where 3 is expected. A
        // list shorter than seven, even an empty one, is accepted.
        if (d.day != static_cast<int>(i) + 1) bad(where, "days must be numbered 1, 2, … in order");
        d.img = text(days[i], where, "img");
        d.type = text(days[i], where, "type");
        d.content = text(days[i], where, "content");
        // text has already turned a JSON number into digits, so 100 and "100" both pass. The
        // content of other types is checked as text only.
        if (d.type == "coin" && !parseCount(d.content, 1, 1'000'000))
            bad(where, "a coin reward needs a whole number of coins as \"content\"");
        w.calendar.days.push_back(std::move(d));
    }
}

// Unlike text, this refuses numbers, so an all-digit entry has to be written in quotes. Order and
// repeats are kept.
std::vector<std::string> names(const json& list, const char* what) {
    std::vector<std::string> out;
    for (const json& v : list) {
        if (!v.is_string() || v.get<std::string>().empty() || !isPlainText(v.get<std::string>()))
            bad(what, "entries must be texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}

} // namespace

bool loadWorld(const std::string& dirName, World& w, std::string& error) {
    namespace fs = std::filesystem;
    // Cleared first and then filled in place, so after a false return w holds whatever was read
    // before the problem and must not be used.
    w = World{};
    fs::path dir(dirName);
    try {
        auto body = readFile(dir / "world.json");
        if (!body) bad(dirName, "no world.json in this folder");
        // With exceptions turned off, a syntax error gives a discarded value, which the next line
        // refuses together with a root that is not an object.
        json root = json::parse(*body, nullptr, false);
        if (root.is_discarded() || !root.is_object()) bad("world.json", "is not a JSON object");
        // These stand in for absent sections and must live as long as the references member
        // returns, up to the end of the try block.
        const json none = json::array();
        const json noObject = json::object();

        for (const auto& [key, value] : member(root, "settings", json::value_t::object, noObject).items()) {
            // Names beginning with "calendar_" are refused here even when Settings knows them,
            // with the same message as an unknown name.
            if (!Settings::known(key) || key.starts_with("calendar_")) bad("settings", "unknown setting " + key);
            std::string v = text(root.at("settings"), "settings", key.c_str());
            if (!Settings::valid(key, v))
                bad("settings", key + (Settings::numeric(key) ? " must be a whole number" : " cannot be " + v));
            w.settings[key] = v;
        }
        readEpisodes(member(root, "episodes", json::value_t::array, none), dir, w);
        for (const auto& [mode, value] : member(root, "notices", json::value_t::object, noObject).items()) {
            if (mode != "getNotice" && mode != "getNotice_ios")
                bad("notices", "modes are getNotice and getNotice_ios, not " + mode);
            w.notices[mode] = text(root.at("notices"), "notices", mode.c_str());
        }
        // These cannot be news modes even though they may pass isName; the two notice modes belong
        // to the notices section above.
        static const std::set<std::string> reserved = {"",        "get_global", "blackuser",
                                                       "testuid", "getNotice",  "getNotice_ios"};
        for (const auto& [mode, items] : member(root, "news", json::value_t::object, noObject).items()) {
            if (!isName(mode) || reserved.count(mode)) bad("news", "cannot use the mode name " + mode);
            if (!items.is_array()) bad("news." + mode, "must be a list");
            // Indexing creates the mode before its entries are read, so an empty list still leaves
            // a known mode with no banners.
            auto& list = w.news[mode];
            for (std::size_t i = 0; i < items.size(); ++i) {
                std::string where = "news." + mode + "[" + std::to_string(i) + "]";
                list.push_back({text(items[i], where, "note"), text(items[i], where, "content")});
            }
        }
        std::set<std::string> states;
        const json& langs = member(root, "languages", json::value_t::array, none);
        for (std::size_t i = 0; i < langs.size(); ++i) {
            std::string where = "languages[" + std::to_string(i) + "]";
            Language l{text(langs[i], where, "state"), text(langs[i], where, "img")};
            // The name is checked first, so a malformed state is never added to the set.
            if (!isName(l.state) || !states.insert(l.state).second) bad(where, "\"state\" must be a new plain name");
            w.languages.push_back(std::move(l));
        }
        readCatalogue(member(root, "catalogue", json::value_t::array, none), w);
        readCalendar(root.contains("calendar") ? root.at("calendar") : json(), w);
        // Needs the settings loop to have run. It is the app of a partner entry that names none.
        std::string service = w.settings.count("service") ? w.settings["service"] : "quorvel";
        std::set<std::string> pkgs;
        const json& partners = member(root, "partners", json::value_t::array, none);
        for (std::size_t i = 0; i < partners.size(); ++i) {
            std::string where = "partners[" + std::to_string(i) + "]";
            Partner p;
            p.app = text(partners[i], where, "app", false, service);
            p.platform = text(partners[i], where, "platform", false, "android");
            p.pkg = text(partners[i], where, "pkg");
            if (!isName(p.pkg) || p.pkg == "twitter") bad(where, "\"pkg\" must be a package name");
            // Defaults are already filled in, so an entry without a platform clashes with one that
            // writes "android" for the same app and package.
            if (!pkgs.insert(p.app + "/" + p.platform + "/" + p.pkg).second) bad(where, "listed twice");
            p.link = text(partners[i], where, "link");
            p.img = text(partners[i], where, "img");
            p.reward = number(partners[i], where, "reward", 0, 1'000'000);
            w.partners.push_back(std::move(p));
        }
        std::set<std::string> units;
        const json& ads = member(root, "ads", json::value_t::array, none);
        for (std::size_t i = 0; i < ads.size(); ++i) {
            std::string where = "ads[" + std::to_string(i) + "]";
            // Braced initialisers run left to right, so when several fields are missing the error
            // names the unit first.
            HouseAd a{text(ads[i], where, "unit"), text(ads[i], where, "img"), text(ads[i], where, "link")};
            if (!isName(a.unit) || !units.insert(a.unit).second) bad(where, "\"unit\" must be a new plain name");
            w.ads.push_back(std::move(a));
        }
        w.testers = names(member(root, "testers", json::value_t::array, none), "testers");
        w.blocked = names(member(root, "blocked", json::value_t::array, none), "blocked");
    } catch (const Bad& b) {
        error = b.what;
        return false;
    } catch (const std::exception& e) {
        error = std::string("world.json: ") + e.what();
        return false;
    }
    return true;
}

} // namespace gs
