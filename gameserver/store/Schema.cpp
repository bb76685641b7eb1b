// Migrations: each is a list of statements that runs in one transaction together with the
// version bump, so a database is always at exactly one version. Append; never edit a
// released migration.
#include "gameserver/store/Schema.h"

#include <string_view>
#include <vector>

namespace gs {

namespace {

using Migration = std::vector<std::string_view>;

// Player records first, then the world (content the operator loads with "admin seed").
const std::vector<Migration>& migrations() {
    // An entry's position is the version it starts from: entry 0 takes an empty database to
    // version 1, entry 2 takes version 2 to version 3. Reordering or removing entries would
    // therefore change what a stored version number means. The views point at string literals,
    // which live as long as the program, so keeping them in a static list is sound.
    static const std::vector<Migration> list = {
        {
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
            "CREATE TABLE accounts ("
            " uid TEXT PRIMARY KEY, service TEXT NOT NULL, first_name TEXT NOT NULL, last_name TEXT NOT NULL,"
            " version TEXT NOT NULL, coin BIGINT NOT NULL CHECK (coin >= 0),"
            " credit BIGINT NOT NULL DEFAULT 0 CHECK (credit >= 0), slots INTEGER NOT NULL,"
            " token TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)",
            "CREATE TABLE testers (uid TEXT PRIMARY KEY)",
            "CREATE TABLE blocked (uid TEXT PRIMARY KEY)",
            "CREATE TABLE opened_stories ("
            " uid TEXT NOT NULL, lang TEXT NOT NULL, story TEXT NOT NULL, ch INTEGER NOT NULL, ep INTEGER NOT NULL,"
            " opened_at TEXT NOT NULL, PRIMARY KEY (uid, lang, story, ch, ep))",
            "CREATE TABLE progress ("
            " uid TEXT NOT NULL, lang TEXT NOT NULL, slot INTEGER NOT NULL, story TEXT NOT NULL,"
            " ch TEXT NOT NULL, ep TEXT NOT NULL, title TEXT NOT NULL, location BIGINT NOT NULL,"
            " ch_name TEXT NOT NULL, cur_place TEXT NOT NULL, cur_script TEXT NOT NULL, cur_bg TEXT NOT NULL,"
            " cur_sound TEXT NOT NULL, cur_sub TEXT NOT NULL, cur_ch TEXT NOT NULL,"
            " cur_clothes1 TEXT NOT NULL, cur_clothes2 TEXT NOT NULL, cur_clothes3 TEXT NOT NULL,"
            " cur_clothes4 TEXT NOT NULL, cur_clothes5 TEXT NOT NULL, cur_clothes6 TEXT NOT NULL,"
            " cur_clothes7 TEXT NOT NULL, save_time TEXT NOT NULL, PRIMARY KEY (uid, lang, slot))",
            "CREATE TABLE gallery ("
            " uid TEXT NOT NULL, ch INTEGER NOT NULL, illustration TEXT NOT NULL, seq BIGINT NOT NULL,"
            " PRIMARY KEY (uid, ch, illustration))",
            "CREATE TABLE owned_items ("
            " uid TEXT NOT NULL, category TEXT NOT NULL, ch INTEGER NOT NULL, item TEXT NOT NULL,"
            " bought_at TEXT NOT NULL, PRIMARY KEY (uid, category, item))",
            "CREATE TABLE attendance ("
            " uid TEXT NOT NULL, month TEXT NOT NULL, day INTEGER NOT NULL, claimed_on TEXT NOT NULL,"
            " PRIMARY KEY (uid, month, day))",
            "CREATE TABLE app_rewards ("
            " uid TEXT NOT NULL, item TEXT NOT NULL, claimed_at TEXT NOT NULL, PRIMARY KEY (uid, item))",
            "CREATE TABLE episodes ("
            " story TEXT NOT NULL, ch INTEGER NOT NULL, ep INTEGER NOT NULL, title TEXT NOT NULL,"
            " preview TEXT NOT NULL, script TEXT NOT NULL, title_global TEXT NOT NULL,"
            " preview_global TEXT NOT NULL, script_global TEXT NOT NULL, script_test TEXT NOT NULL,"
            " PRIMARY KEY (story, ch, ep))",
            "CREATE TABLE notices (mode TEXT PRIMARY KEY, content TEXT NOT NULL)",
            "CREATE TABLE news_modes (mode TEXT PRIMARY KEY)",
            "CREATE TABLE news ("
            " mode TEXT NOT NULL, seq INTEGER NOT NULL, note TEXT NOT NULL, content TEXT NOT NULL,"
            " PRIMARY KEY (mode, seq))",
            "CREATE TABLE languages (seq INTEGER PRIMARY KEY, state TEXT NOT NULL UNIQUE, img TEXT NOT NULL)",
            "CREATE TABLE catalogue ("
            " category TEXT NOT NULL, ch INTEGER NOT NULL, seq INTEGER NOT NULL, item TEXT NOT NULL,"
            " price BIGINT NOT NULL CHECK (price >= 0), is_story INTEGER NOT NULL, upgrade INTEGER NOT NULL,"
            " test_only INTEGER NOT NULL, PRIMARY KEY (category, item))",
            "CREATE TABLE calendar ("
            " seq INTEGER PRIMARY KEY, day INTEGER NOT NULL, img TEXT NOT NULL, type TEXT NOT NULL,"
            " content TEXT NOT NULL)",
            "CREATE TABLE partners ("
            " app TEXT NOT NULL, platform TEXT NOT NULL, seq INTEGER NOT NULL, pkg TEXT NOT NULL,"
            " link TEXT NOT NULL, img TEXT NOT NULL, reward BIGINT NOT NULL CHECK (reward >= 0),"
            " PRIMARY KEY (app, platform, pkg))",
        },
        {
            "CREATE TABLE ads (seq INTEGER PRIMARY KEY, unit TEXT NOT NULL UNIQUE, img TEXT NOT NULL, link TEXT NOT "
            "NULL)",
        },
        {
            // Every script version served, by content hash, and the version each save's line
            // number belongs to ('' for saves written before versions were kept).
            "CREATE TABLE script_versions (hash TEXT PRIMARY KEY, script TEXT NOT NULL, added_at TEXT NOT NULL)",
            "ALTER TABLE progress ADD COLUMN script_hash TEXT NOT NULL DEFAULT ''",
        },
    };
    return list;
}

} // namespace

// The version is the number of entries, so appending a migration raises it with no constant to
// keep in step. The three entries above give 3.
int schemaVersion() { return static_cast<int>(migrations().size()); }

// Each pass of the loop applies at most one migration. A fresh database takes four passes: they
// read 0, 1 and 2 and apply an entry each, then the fourth reads 3 and returns true. The error
// text is written only on the paths that return false, and exceptions other than DbError go on to
// the caller.
bool migrate(Database& db, std::string& error) {
    try {
        // One step per transaction, reading the version inside it, so two processes that
        // start together never apply a migration twice.
        for (;;) {
            // Declared outside the lambda because the checks after the transaction need the
            // version it read.
            int current = 0;
            db.write([&](Connection& c) {
                // Taken before the version is read, so that the read and the statements chosen
                // from it both come after the lock.
                c.lockKey("schema");
                // This table can't be part of a migration, since the version must be readable
                // before the first one runs. It is requested on every pass, hence IF NOT EXISTS.
                c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
                auto r = c.exec("SELECT version FROM schema_version");
                // No row means that no migration has been applied yet, which counts as version 0.
                current = r.empty() ? 0 : static_cast<int>(r.integer(0, 0));
                // Leaves only the lambda. It also keeps the index below in range, for an equal
                // version as well as a newer one; the checks after the transaction tell the two
                // apart.
                if (current >= schemaVersion()) return;
                for (auto sql : migrations()[static_cast<std::size_t>(current)]) c.exec(sql);
                // Deleting and then inserting leaves exactly one row in either case; an UPDATE
                // would change nothing on a fresh database, where the table is still empty.
                c.exec("DELETE FROM schema_version");
                c.exec("INSERT INTO schema_version (version) VALUES (?)", {std::int64_t{current + 1}});
            });
            // The variable still holds the version from before this pass's step, so after a step
            // that applied something neither check matches and the loop goes round again.
            if (current > schemaVersion()) {
                error = "the database has schema version " + std::to_string(current) + ", newer than this server's " +
                        std::to_string(schemaVersion());
                return false;
            }
            if (current == schemaVersion()) return true;
        }
    } catch (const DbError& e) {
        // Steps committed in earlier passes remain. If the third migration fails, the database
        // stays at version 2 and the next call resumes there.
        error = std::string("cannot update the database schema: ") + e.what();
        return false;
    }
}

} // namespace gs
