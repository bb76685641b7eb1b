// Player records. Each write names its account, whose lock the database holds for it (see
// Database::write), and first refuses a blocked device, so a check and the change it guards
// can never be split by another request, in this server process or another one on the same
// database.
#include "gameserver/store/Store.h"

#include "gameserver/core/TimeZone.h"
#include "gameserver/store/Content.h"
#include "gameserver/store/SavedLine.h"
#include "gameserver/store/Settings.h"

#include <map>

namespace gs {

namespace {

// The world's zone (the time_zone setting); days and months turn there.
std::shared_ptr<const TimeZone> zoneIn(Connection& c) {
    // Looked up through the same connection as the caller's other statements, on each call, so a
    // changed setting takes effect with the next stamp or claim.
    if (auto zone = TimeZone::find(Settings::get(c, "time_zone"))) return zone;
    // When the setting names no zone that can be found, UTC stands in. The empty owner makes this
    // a pointer that shares nothing and deletes nothing, since TimeZone::utc() hands out a
    // reference this code does not own; an ordinary shared_ptr would try to free it.
    return std::shared_ptr<const TimeZone>(std::shared_ptr<const TimeZone>(), &TimeZone::utc());
}

std::string stampIn(Connection& c, std::time_t t) { return localDateTime(t, *zoneIn(c)); }

// Works inside the caller's read or write, so a write that reads the account first sees it under
// the same lock as the change that follows. An unknown uid gives nullopt.
std::optional<Account> readAccount(Connection& c, std::string_view uid) {
    // The token is reduced to a yes or no in SQL, so its text does not travel into Account.
    auto r = c.exec(
        "SELECT uid, service, first_name, last_name, version, coin, credit, slots, token <> '' FROM accounts"
        " WHERE uid = ?",
        {uid});
    if (r.empty()) return std::nullopt;
    // Filled by position: the SELECT list, these indexes and the member order of Account must
    // change together.
    return Account{r.text(0, 0),    r.text(0, 1),    r.text(0, 2),    r.text(0, 3),        r.text(0, 4),
                   r.integer(0, 5), r.integer(0, 6), r.integer(0, 7), r.integer(0, 8) != 0};
}

bool isBlockedIn(Connection& c, std::string_view uid) {
    return !c.exec("SELECT 1 FROM blocked WHERE uid = ?", {uid}).empty();
}

// Takes price from the account's credit; false when the credit does not cover it.
bool redeem(Connection& c, std::string_view uid, std::int64_t price) {
    // Test and subtraction are one statement, so the credit cannot go below zero: with credit 30
    // and price 50 no row matches, changes is 0 and nothing is taken. An unknown uid gives false
    // in the same way, so callers that must tell the two apart read the account first.
    return c.exec("UPDATE accounts SET credit = credit - ? WHERE uid = ? AND credit >= ?", {price, uid, price})
               .changes == 1;
}

// Takes the first column of each row, in the order of the query, so the caller's ORDER BY decides
// the order of the list.
std::vector<std::string> column(const Result& r) {
    std::vector<std::string> out;
    out.reserve(r.rows.size());
    for (const auto& row : r.rows) out.push_back(row.at(0));
    return out;
}

// Runs a guarded write: false when the device is blocked or fn refuses.
template <class Fn> bool guardedWrite(Database& db, std::string_view uid, Fn&& fn) {
    // The result reaches the caller through this variable because the body handed to
    // Database::write returns nothing. For the same reason a false from fn does not undo
    // statements it has already run: fn has to make its refusals before its first change to the
    // player's records, or let a conditional statement refuse by changing no row.
    bool ok = false;
    db.write(uid, [&](Connection& c) {
        // Reset at the start of each run, since the body can run again after a rollback and must
        // not keep the answer of the earlier run.
        ok = false;
        // Tested in the same transaction as the change, so a block set by another request falls
        // wholly before or wholly after this write.
        if (isBlockedIn(c, uid)) return;
        ok = fn(c);
    });
    return ok;
}

} // namespace

// Answers for the moment of the read only. The writes below do not rely on an earlier call of it;
// those that refuse blocked devices test again for themselves.
bool Store::isBlocked(std::string_view uid) const {
    bool out = false;
    m_db.read([&](Connection& c) { out = isBlockedIn(c, uid); });
    return out;
}

bool Store::isTester(std::string_view uid) const {
    bool out = false;
    m_db.read([&](Connection& c) { out = !c.exec("SELECT 1 FROM testers WHERE uid = ?", {uid}).empty(); });
    return out;
}

std::vector<std::string> Store::testers() const {
    std::vector<std::string> out;
    m_db.read([&](Connection& c) { out = column(c.exec("SELECT uid FROM testers ORDER BY uid")); });
    return out;
}

std::vector<std::string> Store::blocked() const {
    std::vector<std::string> out;
    m_db.read([&](Connection& c) { out = column(c.exec("SELECT uid FROM blocked ORDER BY uid")); });
    return out;
}

// Adding twice or removing what is not there changes nothing, so the call can be repeated freely.
// The uid needs no account.
void Store::setTester(std::string_view uid, bool on) {
    m_db.write(uid, [&](Connection& c) {
        if (on) c.exec("INSERT INTO testers (uid) VALUES (?) ON CONFLICT (uid) DO NOTHING", {uid});
        else c.exec("DELETE FROM testers WHERE uid = ?", {uid});
    });
}

// Goes to Database::write directly: through guardedWrite a blocked device would be refused, and
// its block could not be lifted again. It takes the same uid lock as the player's own writes, so
// it is ordered against them.
void Store::setBlocked(std::string_view uid, bool on) {
    m_db.write(uid, [&](Connection& c) {
        if (on) c.exec("INSERT INTO blocked (uid) VALUES (?) ON CONFLICT (uid) DO NOTHING", {uid});
        else c.exec("DELETE FROM blocked WHERE uid = ?", {uid});
    });
}

std::optional<Account> Store::account(std::string_view uid) const {
    std::optional<Account> out;
    m_db.read([&](Connection& c) { out = readAccount(c, uid); });
    return out;
}

std::optional<Account> Store::signUp(std::string_view uid, std::string_view service, std::string_view first,
                                     std::string_view last, std::string_view version) {
    std::optional<Account> out;
    bool made = guardedWrite(m_db, uid, [&](Connection& c) {
        // Only the service this server is set to may sign up; a refusal here comes before anything
        // is written.
        if (service != Settings::get(c, "service")) return false;
        // The insert itself decides whether the uid is new. When an account exists, DO NOTHING
        // leaves it as it is, changes is 0 and the caller gets nullopt, so a repeated sign-up
        // cannot hand out the starting coins again.
        auto created = c.exec(
            "INSERT INTO accounts (uid, service, first_name, last_name, version, coin, credit,"
            " slots, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?) ON CONFLICT (uid) DO NOTHING",
            {uid, service, first, last, version, Settings::number(c, "start_coins"), Settings::number(c, "start_slots"),
             stampIn(c, m_clock())});
        if (created.changes != 1) return false;
        // Read back rather than built from the arguments, so the answer is what the database
        // holds, columns left to their defaults included.
        out = readAccount(c, uid);
        return true;
    });
    return made ? out : std::nullopt; // out may be left from a run that rolled back
}

std::optional<Account> Store::updateVersion(std::string_view uid, std::string_view service, std::string_view version) {
    std::optional<Account> out;
    bool made = guardedWrite(m_db, uid, [&](Connection& c) {
        // The service is part of the condition, so a wrong service and an unknown uid are refused
        // alike, without a separate read.
        if (c.exec("UPDATE accounts SET version = ? WHERE uid = ? AND service = ?", {version, uid, service}).changes !=
            1)
            return false;
        out = readAccount(c, uid);
        return true;
    });
    return made ? out : std::nullopt; // out may be left from a run that rolled back
}

std::optional<Account> Store::changeName(std::string_view uid, std::string_view service, std::string_view first,
                                         std::string_view last) {
    std::optional<Account> out;
    bool made = guardedWrite(m_db, uid, [&](Connection& c) {
        // Needed before the price is looked at: a request for the name already held has to succeed
        // even when the credit would no longer cover a change.
        auto current = readAccount(c, uid);
        if (!current || current->service != service) return false;
        if (current->firstName == first && current->lastName == last) {
            out = current; // made already (a repeat after a lost answer): nothing to pay
            return true;
        }
        auto price = Settings::number(c, "name_price");
        // Name and payment change in one statement, so neither can happen without the other. The
        // price is bound twice, once to subtract and once to test: with a price of 80, a credit of
        // 100 becomes 20, while a credit of 70 matches no row and the old name stays.
        if (c.exec("UPDATE accounts SET first_name = ?, last_name = ?, credit = credit - ?"
                   " WHERE uid = ? AND service = ? AND credit >= ?",
                   {first, last, price, uid, service, price})
                .changes != 1)
            return false;
        out = readAccount(c, uid);
        return true;
    });
    return made ? out : std::nullopt; // out may be left from a run that rolled back
}

// Replaces any earlier token; an account holds one at a time. False means a blocked device, an
// unknown uid or another service.
bool Store::setToken(std::string_view uid, std::string_view service, std::string_view token) {
    return guardedWrite(m_db, uid, [&](Connection& c) {
        return c.exec("UPDATE accounts SET token = ? WHERE uid = ? AND service = ?", {token, uid, service}).changes ==
               1;
    });
}

// Keeps an empty purse apart from no account: zero coins come back as 0, an unknown uid or another
// service as nullopt.
std::optional<std::int64_t> Store::balance(std::string_view uid, std::string_view service) const {
    std::optional<std::int64_t> out;
    m_db.read([&](Connection& c) {
        auto r = c.exec("SELECT coin FROM accounts WHERE uid = ? AND service = ?", {uid, service});
        if (!r.empty()) out = r.integer(0, 0);
    });
    return out;
}

bool Store::spend(std::string_view uid, std::string_view service, std::int64_t coins) {
    bool ok = false;
    // With coin 100 and credit 30, a spend of 50 takes the 20 the credit lacks and leaves 80 and
    // 50; a spend of 30 takes nothing; one of 131 exceeds the sum of 130 and is refused. Folding
    // holds likewise: from 100 and 0, spends of 20 and then 50 end at 50 and 50, just as 50 alone
    // does. guardedWrite is not used because its separate read of the blocked list would need an
    // answer before the update could be sent.
    m_db.write(uid, [&](Connection& c) {
        // Credit not yet redeemed is coins the player has paid already (a spend whose answer
        // was lost and is made again): a spend takes only what the credit lacks for its cost.
        // One conditional statement, the blocked test included: nothing can come between the
        // tests and the subtraction. Its outcome is needed after the commit only: the spends of
        // one commit travel to the database together.
        // A spend leaves coin + credit as it was: whether it can be made depends on that sum
        // only, not on the spends before it, and spends in a row that can all be made leave
        // the account as their largest alone does: consecutive spends may fold into that one.
        c.execLaterFolded(
            "UPDATE accounts SET coin = coin - CASE WHEN credit >= ?1 THEN 0 ELSE ?1 - credit END,"
            " credit = CASE WHEN credit >= ?1 THEN credit ELSE ?1 END"
            " WHERE uid = ?2 AND service = ?3 AND coin + credit >= ?1"
            " AND NOT EXISTS (SELECT 1 FROM blocked WHERE uid = ?2)",
            {coins, uid, service}, [&](const Result& r) { ok = r.changes == 1; });
    });
    // Valid only once write has returned, because the callback that sets it may run as late as the
    // commit.
    return ok;
}

bool Store::isOpened(std::string_view uid, std::string_view lang, std::string_view story, std::int64_t ch,
                     std::int64_t ep) const {
    bool out = false;
    m_db.read([&](Connection& c) {
        out = !c.exec("SELECT 1 FROM opened_stories WHERE uid = ? AND lang = ? AND story = ? AND ch = ? AND ep = ?",
                      {uid, lang, story, ch, ep})
                   .empty();
    });
    return out;
}

bool Store::openEpisode(std::string_view uid, std::string_view service, std::string_view lang, std::string_view story,
                        std::int64_t ch, std::int64_t ep) {
    return guardedWrite(m_db, uid, [&](Connection& c) {
        // Everything that can refuse without payment is tested first: account, service and the
        // episode's existence. Credit is not touched for an episode the world does not have.
        auto a = readAccount(c, uid);
        if (!a || a->service != service || !Content::hasEpisode(c, story, ch, ep)) return false;
        // The language is part of the key, so the same episode opened in another language is a
        // separate purchase.
        if (!c.exec("SELECT 1 FROM opened_stories WHERE uid = ? AND lang = ? AND story = ? AND ch = ? AND ep = ?",
                    {uid, lang, story, ch, ep})
                 .empty())
            return true; // opened before: nothing more to pay
        // Payment comes before the record, and both belong to one transaction: a failure of the
        // insert takes the payment back with it. The insert needs no conflict clause, as the test
        // above ran under the same account lock.
        if (!redeem(c, uid, Settings::number(c, "episode_price"))) return false;
        c.exec("INSERT INTO opened_stories (uid, lang, story, ch, ep, opened_at) VALUES (?, ?, ?, ?, ?, ?)",
               {uid, lang, story, ch, ep, stampIn(c, m_clock())});
        return true;
    });
}

namespace {

// Reads by position the column list shared by selectSlots and selectSlot. A column added to them
// shifts the indexes here.
Progress progressRow(const Result& r, std::size_t i) {
    Progress p;
    p.slot = r.integer(i, 0);
    p.story = r.text(i, 1);
    p.ch = r.text(i, 2);
    p.ep = r.text(i, 3);
    p.title = r.text(i, 4);
    p.location = r.integer(i, 5);
    p.chName = r.text(i, 6);
    p.curPlace = r.text(i, 7);
    p.curScript = r.text(i, 8);
    p.curBg = r.text(i, 9);
    p.curSound = r.text(i, 10);
    p.curSub = r.text(i, 11);
    p.curCh = r.text(i, 12);
    // The seven clothes columns are 13 to 19, so k = 6 reads column 19 and the save time follows
    // at 20.
    for (std::size_t k = 0; k < 7; ++k) p.curClothes[k] = r.text(i, 13 + k);
    p.saveTime = r.text(i, 20);
    p.scriptHash = r.text(i, 21);
    return p;
}

// The script a record's device is served for its episode now, and its hash; empty when the
// world has no such episode.
struct Served {
    std::string script, hash;
};

Served servedFor(Connection& c, std::string_view uid, std::string_view lang, std::string_view story,
                 std::string_view chText, std::string_view epText) {
    // A record keeps chapter and episode as the client's text, so they may not be numbers at all.
    // Text that does not parse within these bounds gives an empty Served, which callers take as
    // having no script to compare with.
    auto ch = parseCount(chText, 0, 7);
    auto ep = parseCount(epText, 0, 9999);
    if (!ch || !ep) return {};
    auto e = Content::episode(c, story, *ch, *ep);
    if (!e) return {};
    // The script depends on the device as well as on the episode: language and tester status both
    // choose it. Making a device a tester can therefore make its saves count as written in another
    // version.
    bool tester = !c.exec("SELECT 1 FROM testers WHERE uid = ?", {uid}).empty();
    Served s{e->served(lang != "ko", tester), ""};
    s.hash = scriptHash(s.script);
    return s;
}

// Brings a record to the script served now: moves its line when it was written in another
// version, and stores it so (once; a save written meanwhile is left alone). A record from
// before versions were kept is taken to belong to the current one.
void follow(Connection& c, std::string_view uid, std::string_view lang, Progress& p, const Served& now) {
    // Without a served script there is nothing to move to, and with equal hashes nothing to do; in
    // both cases the record stays untouched.
    if (now.hash.empty() || now.hash == p.scriptHash) return;
    if (!p.scriptHash.empty())
        if (auto old = Content::version(c, p.scriptHash)) {
            // The old text is needed to find where the saved line went. When no text is kept under
            // the record's hash, line and script position stay as they are and only the hash is
            // brought up to date.
            auto moved = moveSave(*old, now.script, p.location, p.curScript);
            p.location = moved.location;
            p.curScript = moved.curScript;
        }
    // The last parameter is still the hash the record was read with. If a save has since stored
    // another hash, no row matches and that newer save stays whole.
    c.exec(
        "UPDATE progress SET location = ?, cur_script = ?, script_hash = ? WHERE uid = ? AND lang = ? AND slot = ?"
        " AND script_hash = ?",
        {p.location, p.curScript, now.hash, uid, lang, p.slot, p.scriptHash});
    // Changed only after the statement, which needs the old value for its condition.
    p.scriptHash = now.hash;
}

// The statements are spelled out (not assembled) so that each is one fixed, cached text.
constexpr const char* selectSlots =
    "SELECT slot, story, ch, ep, title, location, ch_name, cur_place, cur_script, cur_bg, cur_sound, cur_sub,"
    " cur_ch, cur_clothes1, cur_clothes2, cur_clothes3, cur_clothes4, cur_clothes5, cur_clothes6, cur_clothes7,"
    " save_time, script_hash FROM progress WHERE uid = ? AND lang = ? ORDER BY slot";
// Must list the same columns in the same order as selectSlots, because progressRow reads the rows
// of both.
constexpr const char* selectSlot =
    "SELECT slot, story, ch, ep, title, location, ch_name, cur_place, cur_script, cur_bg, cur_sound, cur_sub,"
    " cur_ch, cur_clothes1, cur_clothes2, cur_clothes3, cur_clothes4, cur_clothes5, cur_clothes6, cur_clothes7,"
    " save_time, script_hash FROM progress WHERE uid = ? AND lang = ? AND slot = ?";

} // namespace

// Reads records with sql; when one belongs to another script version than the one served
// now, reads them again in a write and moves them.
static std::vector<Progress> readFollowing(Database& db, const char* sql, const std::vector<Param>& params,
                                           std::string_view uid, std::string_view lang) {
    std::vector<Progress> out;
    bool stale = false;
    // Used for both passes. With move false it only notes whether a record is out of date; with
    // move true it corrects each one as it goes.
    auto load = [&](Connection& c, bool move) {
        // The second pass, or a repeated run of it, starts from an empty list; otherwise records
        // would appear twice.
        out.clear();
        // The query runs again in the write pass, so records are moved from what is stored under
        // the account's lock and not from the earlier read.
        auto r = c.exec(sql, params);
        for (std::size_t i = 0; i < r.rows.size(); ++i) {
            Progress p = progressRow(r, i);
            Served now = servedFor(c, uid, lang, p.story, p.ch, p.ep);
            if (move) follow(c, uid, lang, p, now);
            else stale = stale || (!now.hash.empty() && now.hash != p.scriptHash);
            out.push_back(std::move(p));
        }
    };
    // Most calls can end after this pass, without taking the account's lock, when the hashes
    // agree. A record that has no hash yet counts as stale too, if its episode has a script, so
    // its first read stamps it.
    db.read([&](Connection& c) { load(c, false); });
    if (stale) db.write(uid, [&](Connection& c) { load(c, true); });
    return out;
}

// Gives one record per used slot, in slot order; slots without a save are absent from the list, so
// a position in it is not a slot number.
std::vector<Progress> Store::slots(std::string_view uid, std::string_view lang) const {
    return readFollowing(m_db, selectSlots, {uid, lang}, uid, lang);
}

std::optional<Progress> Store::progress(std::string_view uid, std::string_view lang, std::int64_t slot) const {
    // Uid, language and slot together identify one record, so there is at most one row.
    auto rows = readFollowing(m_db, selectSlot, {uid, lang, slot}, uid, lang);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::vector<MovedSaves> Store::savesMoved(std::string_view episode) const {
    // Keyed by asset key, which groups the saves of all players and languages and gives the answer
    // in key order.
    std::map<std::string, MovedSaves> byEpisode;
    std::map<std::string, bool> changed;
    m_db.read([&](Connection& c) {
        auto r = c.exec("SELECT uid, lang, story, ch, ep, location, cur_script, script_hash FROM progress");
        for (const auto& row : r.rows) {
            Served now = servedFor(c, row[0], row[1], row[2], row[3], row[4]);
            // A save whose episode has no script in the world now cannot be compared, so it is
            // left out of the totals as well.
            if (now.hash.empty()) continue;
            Episode e;
            e.story = row[2];
            // The same bounds as in servedFor, which has already accepted both texts by this
            // point, so the fallbacks to 0 do not come into play.
            e.ch = static_cast<int>(parseCount(row[3], 0, 7).value_or(0));
            e.ep = static_cast<int>(parseCount(row[4], 0, 9999).value_or(0));
            std::string key = e.assetKey();
            if (!episode.empty() && key != episode) continue;
            auto& m = byEpisode[key];
            m.episode = key;
            // Each save counted here lands in exactly one of unchanged, moved or earlier, so those
            // three add up to saves.
            ++m.saves;
            const std::string& hash = row[7];
            std::optional<std::string> old;
            // Looked up only for a save from another version. A save without a hash, with the
            // current hash, or whose old text is not kept counts as unchanged, which matches
            // follow leaving its line alone.
            if (!hash.empty() && hash != now.hash) old = Content::version(c, hash);
            if (!old) {
                ++m.unchanged;
                continue;
            }
            // Set once a save from another, still known version is found, even if its line turns
            // out not to move.
            changed[key] = true;
            // Uses the same moveSave as follow but stores nothing, so the counts foretell what
            // later reads would do.
            auto moved = moveSave(*old, now.script, parseCount(row[5], 0, 1'000'000'000).value_or(0), row[6]);
            if (moved.move == Move::Unchanged) ++m.unchanged;
            else if (moved.move == Move::Moved) ++m.moved;
            else ++m.earlier;
        }
    });
    std::vector<MovedSaves> out;
    // Without a filter only episodes with such older saves are listed. An episode asked for by key
    // is listed even if all its saves are unchanged, but one without any saves gives an empty
    // list.
    for (auto& [key, m] : byEpisode)
        if (!episode.empty() || changed[key]) out.push_back(m);
    return out;
}

bool Store::saveProgress(std::string_view uid, std::string_view lang, const Progress& p, SaveMode mode) {
    return guardedWrite(m_db, uid, [&](Connection& c) {
        auto a = readAccount(c, uid);
        // Slots count from 0, so an account with 3 may write 0, 1 and 2. The test precedes
        // keepVersion, so a refused slot stores no script either.
        if (!a || p.slot < 0 || p.slot >= a->slots) return false;
        std::string now = stampIn(c, m_clock());
        const auto& k = p.curClothes;
        // The version of the script this line number belongs to: the one served now.
        Served served = servedFor(c, uid, lang, p.story, p.ch, p.ep);
        // Keeps the script's text under its hash, so that follow can still find this line after
        // the script has been edited.
        if (!served.hash.empty()) Content::keepVersion(c, served.script);
        // Insert fills a slot that is free and refuses one in use, so it cannot overwrite a save;
        // Update does the reverse and refuses an empty slot. Both take save time and hash from the
        // server and ignore those in p.
        if (mode == SaveMode::Insert)
            return c.exec(
                        "INSERT INTO progress (uid, lang, slot, story, ch, ep, title, location, ch_name, cur_place,"
                        " cur_script, cur_bg, cur_sound, cur_sub, cur_ch, cur_clothes1, cur_clothes2, cur_clothes3,"
                        " cur_clothes4, cur_clothes5, cur_clothes6, cur_clothes7, save_time, script_hash)"
                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                        " ON CONFLICT (uid, lang, slot) DO NOTHING",
                        {uid,      lang,       p.slot,      p.story, p.ch,       p.ep,     p.title, p.location,
                         p.chName, p.curPlace, p.curScript, p.curBg, p.curSound, p.curSub, p.curCh, k[0],
                         k[1],     k[2],       k[3],        k[4],    k[5],       k[6],     now,     served.hash})
                       .changes == 1;
        // Parameters are bound by position: the 21 new values in the order of the SET list, then
        // the three that name the record.
        return c.exec(
                    "UPDATE progress SET story = ?, ch = ?, ep = ?, title = ?, location = ?, ch_name = ?,"
                    " cur_place = ?, cur_script = ?, cur_bg = ?, cur_sound = ?, cur_sub = ?, cur_ch = ?,"
                    " cur_clothes1 = ?, cur_clothes2 = ?, cur_clothes3 = ?, cur_clothes4 = ?, cur_clothes5 = ?,"
                    " cur_clothes6 = ?, cur_clothes7 = ?, save_time = ?, script_hash = ?"
                    " WHERE uid = ? AND lang = ? AND slot = ?",
                    {p.story, p.ch,       p.ep,     p.title, p.location,  p.chName, p.curPlace, p.curScript,
                     p.curBg, p.curSound, p.curSub, p.curCh, k[0],        k[1],     k[2],       k[3],
                     k[4],    k[5],       k[6],     now,     served.hash, uid,      lang,       p.slot})
                   .changes == 1;
    });
}

bool Store::addSlot(std::string_view uid, std::string_view service) {
    return guardedWrite(m_db, uid, [&](Connection& c) {
        auto price = Settings::number(c, "slot_price");
        // Credit, limit and increase sit in one statement, so a refusal costs nothing. With
        // max_slots at 5, an account with 4 goes to 5 and the next call matches no row.
        return c.exec(
                    "UPDATE accounts SET slots = slots + 1, credit = credit - ?"
                    " WHERE uid = ? AND service = ? AND credit >= ? AND slots < ?",
                    {price, uid, service, price, Settings::number(c, "max_slots")})
                   .changes == 1;
    });
}

bool Store::unlockIllustration(std::string_view uid, std::string_view service, std::int64_t ch,
                               std::string_view illustration) {
    return guardedWrite(m_db, uid, [&](Connection& c) {
        auto a = readAccount(c, uid);
        if (!a || a->service != service) return false;
        // The number runs over the player's whole gallery, not one chapter, and starts at 1 when
        // it is empty. The account's lock keeps two unlocks from drawing the same number. On a
        // repeat the number is dropped and the first one stays, so the order does not change.
        auto next = c.exec("SELECT COALESCE(MAX(seq), 0) + 1 FROM gallery WHERE uid = ?", {uid});
        c.exec(
            "INSERT INTO gallery (uid, ch, illustration, seq) VALUES (?, ?, ?, ?)"
            " ON CONFLICT (uid, ch, illustration) DO NOTHING",
            {uid, ch, illustration, next.integer(0, 0)});
        return true; // unlocking twice is as good as once
    });
}

std::vector<std::string> Store::illustrations(std::string_view uid, std::int64_t ch) const {
    std::vector<std::string> out;
    m_db.read([&](Connection& c) {
        out = column(c.exec("SELECT illustration FROM gallery WHERE uid = ? AND ch = ? ORDER BY seq", {uid, ch}));
    });
    return out;
}

std::optional<std::vector<std::string>> Store::ownedItems(std::string_view uid, std::string_view category,
                                                          std::int64_t ch) const {
    std::optional<std::vector<std::string>> out;
    m_db.read([&](Connection& c) {
        // Lets the caller tell an unknown account (nullopt) from one that owns nothing here (an
        // empty list).
        if (!readAccount(c, uid)) return;
        out =
            column(c.exec("SELECT item FROM owned_items WHERE uid = ? AND category = ? AND ch = ?"
                          " ORDER BY bought_at, item",
                          {uid, category, ch}));
    });
    return out;
}

bool Store::buyItem(std::string_view uid, std::int64_t ch, std::string_view category, std::string_view item,
                    std::int64_t price) {
    return guardedWrite(m_db, uid, [&](Connection& c) {
        auto it = Content::catalogueItem(c, category, item);
        // The price sent must equal the catalogue's, so a client with an outdated price is refused
        // instead of being charged an amount it did not show. Items marked testOnly cannot be
        // bought.
        if (!it || it->testOnly || it->ch != ch || it->price != price || !readAccount(c, uid)) return false;
        // Ownership is tested by category and item alone, before payment, so a repeated purchase
        // succeeds without taking credit again.
        if (!c.exec("SELECT 1 FROM owned_items WHERE uid = ? AND category = ? AND item = ?", {uid, category, item})
                 .empty())
            return true; // already owned: the credit stays for another grant
        if (!redeem(c, uid, it->price)) return false;
        c.exec("INSERT INTO owned_items (uid, category, ch, item, bought_at) VALUES (?, ?, ?, ?, ?)",
               {uid, category, ch, item, stampIn(c, m_clock())});
        return true;
    });
}

namespace {

// The calendar as the month of now shows it: one that runs every month shows this month.
Calendar calendarAt(Connection& c, std::time_t now) {
    Calendar cal = Content::calendar(c);
    // Month 0 stands for every month. Filling it in here lets claimDay compare months in one way
    // for both kinds of calendar.
    if (cal.month == 0) cal.month = localMonthNumber(now, *zoneIn(c));
    return cal;
}

} // namespace

Calendar Store::calendar() const {
    Calendar cal;
    m_db.read([&](Connection& c) { cal = calendarAt(c, m_clock()); });
    return cal;
}

std::optional<std::int64_t> Store::claimedDays(std::string_view uid) const {
    std::optional<std::int64_t> out;
    m_db.read([&](Connection& c) {
        if (!readAccount(c, uid)) return;
        // Counts only rows under the present month's key, so a new month starts at 0 without
        // anything being deleted.
        out = c.exec("SELECT COUNT(*) FROM attendance WHERE uid = ? AND month = ?",
                     {uid, localMonth(m_clock(), *zoneIn(c))})
                  .integer(0, 0);
    });
    return out;
}

bool Store::claimDay(std::string_view uid, std::int64_t day, std::string_view type, std::string_view content) {
    // Taken once, outside the body: month, date and calendar all come from the same instant, even
    // if midnight passes or the body runs again.
    std::time_t now = m_clock();
    return guardedWrite(m_db, uid, [&](Connection& c) {
        Calendar cal = calendarAt(c, now);
        auto zone = zoneIn(c);
        // A calendar made for another month can be shown but not claimed from; one that runs every
        // month passes, as calendarAt has given it the present month.
        if (cal.days.empty() || cal.month != localMonthNumber(now, *zone) || !readAccount(c, uid)) return false;
        std::string month = localMonth(now, *zone);
        auto claimed =
            c.exec("SELECT COUNT(*) FROM attendance WHERE uid = ? AND month = ?", {uid, month}).integer(0, 0);
        // Days are claimed in order and without gaps. After 3 claims only day 4 is accepted, and
        // it is found at index 3; once all days are claimed the second test refuses, which also
        // keeps the index below within the list.
        if (day != claimed + 1 || claimed >= static_cast<std::int64_t>(cal.days.size())) return false;
        const CalendarDay& due = cal.days[static_cast<std::size_t>(claimed)];
        // What the client believes it is claiming must match the day that is due, so a calendar
        // edited in the meantime leads to a refusal and not to a different reward.
        if (due.type != type || due.content != content) return false;
        std::string today = localDate(now, *zone);
        // When the setting is not 0, one claim is allowed per local date. When it is 0, days may
        // be claimed one after another on the same date, still in order.
        if (Settings::number(c, "attendance_daily") != 0 &&
            !c.exec("SELECT 1 FROM attendance WHERE uid = ? AND claimed_on = ?", {uid, today}).empty())
            return false;
        c.exec("INSERT INTO attendance (uid, month, day, claimed_on) VALUES (?, ?, ?, ?)", {uid, month, day, today});
        // Only coin days change the account here; a day of another type is just recorded as
        // claimed. The reward comes from the calendar's own content, read as a number from 0 to
        // 1,000,000.
        if (due.type == "coin")
            c.exec("UPDATE accounts SET coin = coin + ? WHERE uid = ?",
                   {parseCount(due.content, 0, 1'000'000).value_or(0), uid});
        return true;
    });
}

std::optional<std::vector<std::string>> Store::rewardsReceived(std::string_view uid) const {
    std::optional<std::vector<std::string>> out;
    m_db.read([&](Connection& c) {
        // As in ownedItems, nullopt means no account and an empty list means no rewards yet.
        if (!readAccount(c, uid)) return;
        out = column(c.exec("SELECT item FROM app_rewards WHERE uid = ? ORDER BY claimed_at, item", {uid}));
    });
    return out;
}

bool Store::claimReward(std::string_view uid, std::string_view item) {
    return guardedWrite(m_db, uid, [&](Connection& c) {
        auto a = readAccount(c, uid);
        if (!a) return false;
        std::int64_t reward;
        if (item == "twitter") {
            reward = Settings::number(c, "twitter_reward");
        } else {
            // Looked up under the account's own service, so an item that is not a partner there is
            // refused before anything is recorded.
            auto p = Content::partner(c, a->service, item);
            if (!p) return false;
            reward = p->reward;
        }
        // The record is made before the coins are added and acts as the gate: a second claim meets
        // the existing row, changes is 0, and the function leaves without paying. The amount was
        // settled above, so no refusal can follow the record.
        if (c.exec(
                 "INSERT INTO app_rewards (uid, item, claimed_at) VALUES (?, ?, ?) ON CONFLICT (uid, item) DO NOTHING",
                 {uid, item, stampIn(c, m_clock())})
                .changes != 1)
            return false;
        c.exec("UPDATE accounts SET coin = coin + ? WHERE uid = ?", {reward, uid});
        return true;
    });
}

std::optional<std::int64_t> Store::grantCoins(std::string_view uid, std::int64_t delta) {
    std::optional<std::int64_t> out;
    // Does not test the blocked list, so an operator can correct the balance of a blocked device
    // too.
    m_db.write(uid, [&](Connection& c) {
        out.reset();
        // Relative, as every change of the balance: a spend may commit in between.
        auto r = c.exec(
            "UPDATE accounts SET coin = CASE WHEN coin + ? < 0 THEN 0 ELSE coin + ? END WHERE uid = ?"
            " RETURNING coin",
            {delta, delta, uid});
        if (!r.empty()) out = r.integer(0, 0);
    });
    return out;
}

// Unlike signUp it takes the balance from the caller, leaves the version empty and does not test
// the blocked list. An existing account is left as it is and the answer is false.
bool Store::createAccount(std::string_view uid, std::int64_t coins, std::string_view first, std::string_view last) {
    bool ok = false;
    m_db.write(uid, [&](Connection& c) {
        ok = c.exec(
                  "INSERT INTO accounts (uid, service, first_name, last_name, version, coin, credit, slots,"
                  " created_at) VALUES (?, ?, ?, ?, '', ?, 0, ?, ?) ON CONFLICT (uid) DO NOTHING",
                  {uid, Settings::get(c, "service"), first, last, coins, Settings::number(c, "start_slots"),
                   stampIn(c, m_clock())})
                 .changes == 1;
    });
    return ok;
}

// Sets the number outright, without price, blocked test or max_slots. Saves in slots beyond a
// lowered number stay stored and are still read, but saveProgress refuses to write to them.
bool Store::setSlots(std::string_view uid, std::int64_t slots) {
    bool ok = false;
    m_db.write(uid, [&](Connection& c) {
        ok = c.exec("UPDATE accounts SET slots = ? WHERE uid = ?", {slots, uid}).changes == 1;
    });
    return ok;
}

} // namespace gs
