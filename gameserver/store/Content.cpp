// World tables: read per request, written whole by "admin seed".
#include "gameserver/store/Content.h"

#include "gameserver/core/Text.h"
#include "gameserver/store/SavedLine.h"
#include "gameserver/store/Settings.h"

namespace gs {

namespace {

// Reads by position: both catalogue queries must select category, ch, item, price, is_story,
// upgrade, test_only in this order. A column added in one place has to be added in all three.
CatalogueItem catalogueRow(const Result& r, std::size_t i) {
    CatalogueItem it;
    it.category = r.text(i, 0);
    it.ch = static_cast<int>(r.integer(i, 1));
    it.item = r.text(i, 2);
    it.price = r.integer(i, 3);
    it.isStory = r.integer(i, 4) != 0;
    it.upgrade = static_cast<int>(r.integer(i, 5));
    it.testOnly = r.integer(i, 6) != 0;
    return it;
}

} // namespace

// The lambda hands its row out through the captured variable, the pattern of the reading methods
// here; with no matching row it stays empty.
std::optional<HouseAd> Content::ad(std::string_view unit) const {
    std::optional<HouseAd> out;
    m_db.read([&](Connection& c) {
        auto r = c.exec("SELECT unit, img, link FROM ads WHERE unit = ?", {unit});
        if (!r.empty()) out = HouseAd{r.text(0, 0), r.text(0, 1), r.text(0, 2)};
    });
    return out;
}

std::optional<HouseAd> Content::firstAd() const {
    std::optional<HouseAd> out;
    m_db.read([&](Connection& c) {
        // seq is the position replace() gave the ad in the seeded list, so this is the first one
        // listed there.
        auto r = c.exec("SELECT unit, img, link FROM ads ORDER BY seq LIMIT 1");
        if (!r.empty()) out = HouseAd{r.text(0, 0), r.text(0, 1), r.text(0, 2)};
    });
    return out;
}

// Opens its own read and leaves the query to the overload below, which code that already holds a
// connection calls directly.
std::optional<Episode> Content::episode(std::string_view story, std::int64_t ch, std::int64_t ep) const {
    std::optional<Episode> out;
    m_db.read([&](Connection& c) { out = episode(c, story, ch, ep); });
    return out;
}

// The hash is the one keepVersion() computed from the whole script text, so a script that a later
// seed replaced can still be found by it.
std::optional<std::string> Content::version(Connection& c, std::string_view hash) {
    auto r = c.exec("SELECT script FROM script_versions WHERE hash = ?", {hash});
    if (r.empty()) return std::nullopt;
    return r.text(0, 0);
}

// The key is derived from the content, so storing the same script again changes nothing: the first
// row stays, with its original added_at.
void Content::keepVersion(Connection& c, std::string_view script) {
    std::string hash = scriptHash(script);
    c.exec("INSERT INTO script_versions (hash, script, added_at) VALUES (?, ?, ?) ON CONFLICT (hash) DO NOTHING",
           {hash, script, machineDateTime(systemTime())});
}

std::optional<Episode> Content::episode(Connection& c, std::string_view story, std::int64_t ch, std::int64_t ep) {
    std::optional<Episode> out;
    {
        auto r = c.exec(
            "SELECT title, preview, script, title_global, preview_global, script_global, script_test"
            " FROM episodes WHERE story = ? AND ch = ? AND ep = ?",
            {story, ch, ep});
        // No such episode gives nullopt, unlike an episode whose texts are empty.
        if (r.empty()) return out;
        Episode e;
        // The key fields come from the arguments, since the query does not select them.
        e.story = std::string(story);
        e.ch = static_cast<int>(ch);
        e.ep = static_cast<int>(ep);
        e.title = r.text(0, 0);
        e.preview = r.text(0, 1);
        // The standard, global and test scripts are all returned; choosing between them, or
        // falling back when one is empty, is left to the caller.
        e.script = r.text(0, 2);
        e.titleGlobal = r.text(0, 3);
        e.previewGlobal = r.text(0, 4);
        e.scriptGlobal = r.text(0, 5);
        e.scriptTest = r.text(0, 6);
        out = std::move(e);
    }
    return out;
}

// An unknown mode gives nullopt, while a notice seeded with empty content gives an empty string.
std::optional<std::string> Content::notice(std::string_view mode) const {
    std::optional<std::string> out;
    m_db.read([&](Connection& c) {
        auto r = c.exec("SELECT content FROM notices WHERE mode = ?", {mode});
        if (!r.empty()) out = r.text(0, 0);
    });
    return out;
}

std::optional<std::vector<NewsItem>> Content::news(std::string_view mode) const {
    std::optional<std::vector<NewsItem>> out;
    m_db.read([&](Connection& c) {
        // news_modes tells an unknown mode from one without items. A mode seeded with an empty
        // list has its row there and gives an empty vector; a mode without a row gives nullopt.
        if (c.exec("SELECT 1 FROM news_modes WHERE mode = ?", {mode}).empty()) return;
        auto r = c.exec("SELECT note, content FROM news WHERE mode = ? ORDER BY seq", {mode});
        out.emplace();
        for (std::size_t i = 0; i < r.rows.size(); ++i) out->push_back({r.text(i, 0), r.text(i, 1)});
    });
    return out;
}

std::vector<Language> Content::languages() const {
    std::vector<Language> out;
    m_db.read([&](Connection& c) {
        auto r = c.exec("SELECT state, img FROM languages ORDER BY seq");
        for (std::size_t i = 0; i < r.rows.size(); ++i) out.push_back({r.text(i, 0), r.text(i, 1)});
    });
    return out;
}

std::vector<CatalogueItem> Content::catalogue(std::string_view category, std::int64_t ch, bool withTest) const {
    std::vector<CatalogueItem> out;
    m_db.read([&](Connection& c) {
        // The last parameter switches the test filter: with withTest false it is bound as 0, "0 =
        // 1" fails and only rows with test_only = 0 pass; with true it is 1 and every row of the
        // category and chapter passes.
        auto r = c.exec(
            "SELECT category, ch, item, price, is_story, upgrade, test_only FROM catalogue"
            " WHERE category = ? AND ch = ? AND (test_only = 0 OR ? = 1) ORDER BY seq",
            {category, ch, std::int64_t{withTest}});
        for (std::size_t i = 0; i < r.rows.size(); ++i) out.push_back(catalogueRow(r, i));
    });
    return out;
}

// The calendar lives in two places: month and title are settings, the days are table rows. Both
// are read over the one connection the caller passes.
Calendar Content::calendar(Connection& c) {
    Calendar cal;
    cal.month = static_cast<int>(Settings::number(c, "calendar_month"));
    cal.title = Settings::get(c, "calendar_title");
    auto r = c.exec("SELECT day, img, type, content FROM calendar ORDER BY seq");
    for (std::size_t i = 0; i < r.rows.size(); ++i)
        cal.days.push_back({static_cast<int>(r.integer(i, 0)), r.text(i, 1), r.text(i, 2), r.text(i, 3)});
    return cal;
}

Calendar Content::calendar() const {
    Calendar cal;
    m_db.read([&](Connection& c) { cal = calendar(c); });
    return cal;
}

std::vector<Partner> Content::partners(std::string_view app, std::string_view platform) const {
    std::vector<Partner> out;
    m_db.read([&](Connection& c) {
        auto r = c.exec("SELECT pkg, link, img, reward FROM partners WHERE app = ? AND platform = ? ORDER BY seq",
                        {app, platform});
        for (std::size_t i = 0; i < r.rows.size(); ++i)
            out.push_back(
                {std::string(app), std::string(platform), r.text(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3)});
    });
    return out;
}

// Selects a constant, so the check does not load the episode's scripts.
bool Content::hasEpisode(Connection& c, std::string_view story, std::int64_t ch, std::int64_t ep) {
    return !c.exec("SELECT 1 FROM episodes WHERE story = ? AND ch = ? AND ep = ?", {story, ch, ep}).empty();
}

// Unlike catalogue(), this filters neither by chapter nor by test_only: a test item is found too,
// and a caller that must withhold it has to look at testOnly in the result.
std::optional<CatalogueItem> Content::catalogueItem(Connection& c, std::string_view category, std::string_view item) {
    auto r = c.exec(
        "SELECT category, ch, item, price, is_story, upgrade, test_only FROM catalogue"
        " WHERE category = ? AND item = ?",
        {category, item});
    if (r.empty()) return std::nullopt;
    return catalogueRow(r, 0);
}

// The platform is not part of the key. When an app lists the same package for two platforms, say
// at seq 0 and seq 3, the row with seq 0 decides link, image and reward.
std::optional<Partner> Content::partner(Connection& c, std::string_view app, std::string_view pkg) {
    auto r =
        c.exec("SELECT platform, link, img, reward FROM partners WHERE app = ? AND pkg = ? ORDER BY seq", {app, pkg});
    if (r.empty()) return std::nullopt;
    return Partner{std::string(app), r.text(0, 0), std::string(pkg), r.text(0, 1), r.text(0, 2), r.integer(0, 3)};
}

// Replaces the world in a fixed order: take the lock, keep the old and new scripts as versions,
// empty the tables, insert the new rows. The order of the lists in w becomes the seq that the
// reading methods sort by.
void Content::replace(const World& w) {
    m_db.write([&](Connection& c) {
        c.lockKey("world"); // two seeds at once would each delete and insert the same rows
        // The scripts served so far stay as versions (a database seeded before versions were
        // kept has its current ones only in the episodes table).
        auto served = c.exec("SELECT script, script_global, script_test FROM episodes");
        // Has to run before the deletes, which remove the only other copy of these scripts. Empty
        // columns are skipped, as an episode need not have all three scripts.
        for (const auto& row : served.rows)
            for (const auto& script : row)
                if (!script.empty()) keepVersion(c, script);
        // The new scripts are kept at once as well, so each one can be found by its hash from the
        // moment it is served. One that did not change since the last seed adds no row.
        for (const auto& e : w.episodes)
            for (const std::string* script : {&e.script, &e.scriptGlobal, &e.scriptTest})
                if (!script->empty()) keepVersion(c, *script);
        // Settings, testers, blocked and script_versions are not in this list: what earlier seeds
        // or other code put there outlives a new seed.
        for (auto table : {"DELETE FROM episodes", "DELETE FROM notices", "DELETE FROM news_modes", "DELETE FROM news",
                           "DELETE FROM languages", "DELETE FROM catalogue", "DELETE FROM calendar",
                           "DELETE FROM partners", "DELETE FROM ads"})
            c.exec(table);
        for (const auto& e : w.episodes)
            c.exec(
                "INSERT INTO episodes (story, ch, ep, title, preview, script, title_global, preview_global,"
                " script_global, script_test) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {e.story, std::int64_t{e.ch}, std::int64_t{e.ep}, e.title, e.preview, e.script, e.titleGlobal,
                 e.previewGlobal, e.scriptGlobal, e.scriptTest});
        for (const auto& [mode, content] : w.notices)
            c.exec("INSERT INTO notices (mode, content) VALUES (?, ?)", {mode, content});
        for (const auto& [mode, items] : w.news) {
            // Written even when the mode has no items, because news() takes this row as the sign
            // that the mode exists.
            c.exec("INSERT INTO news_modes (mode) VALUES (?)", {mode});
            // Counts from 0 for each mode, as news() reads one mode at a time: two items in the
            // first mode and one in the second get 0, 1 and 0.
            std::int64_t seq = 0;
            for (const auto& n : items)
                c.exec("INSERT INTO news (mode, seq, note, content) VALUES (?, ?, ?, ?)",
                       {mode, seq++, n.note, n.content});
        }
        std::int64_t seq = 0;
        for (const auto& l : w.languages)
            c.exec("INSERT INTO languages (seq, state, img) VALUES (?, ?, ?)", {seq++, l.state, l.img});
        // One count runs over the whole catalogue, across categories and chapters. Rows of
        // categories A, B, A get 0, 1, 2, and a query for A sees 0 and 2: gaps do no harm, only
        // the order counts.
        seq = 0;
        for (const auto& it : w.catalogue)
            c.exec(
                "INSERT INTO catalogue (category, ch, seq, item, price, is_story, upgrade, test_only)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {it.category, std::int64_t{it.ch}, seq++, it.item, it.price, std::int64_t{it.isStory},
                 std::int64_t{it.upgrade}, std::int64_t{it.testOnly}});
        seq = 0;
        for (const auto& d : w.calendar.days)
            c.exec("INSERT INTO calendar (seq, day, img, type, content) VALUES (?, ?, ?, ?, ?)",
                   {seq++, std::int64_t{d.day}, d.img, d.type, d.content});
        // Stored as text under the two keys calendar() reads; renaming a key here means renaming
        // it there.
        Settings::put(c, "calendar_month", std::to_string(w.calendar.month));
        Settings::put(c, "calendar_title", w.calendar.title);
        seq = 0;
        for (const auto& p : w.partners)
            c.exec("INSERT INTO partners (app, platform, seq, pkg, link, img, reward) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {p.app, p.platform, seq++, p.pkg, p.link, p.img, p.reward});
        seq = 0;
        for (const auto& a : w.ads)
            c.exec("INSERT INTO ads (seq, unit, img, link) VALUES (?, ?, ?, ?)", {seq++, a.unit, a.img, a.link});
        for (const auto& [key, value] : w.settings) Settings::put(c, key, value);
        // Testers and blocked ids are only added. One already present, or listed twice, is passed
        // over, and leaving an id out of w does not remove it.
        for (const auto& uid : w.testers)
            c.exec("INSERT INTO testers (uid) VALUES (?) ON CONFLICT (uid) DO NOTHING", {uid});
        for (const auto& uid : w.blocked)
            c.exec("INSERT INTO blocked (uid) VALUES (?) ON CONFLICT (uid) DO NOTHING", {uid});
    });
}

} // namespace gs
