// "quorvel-server admin": the operator's commands on the database. They may run while servers
// use the same database (SQLite's locking and busy timeout, PostgreSQL's transactions and the
// account locks take care of turns).
#include "gameserver/cli/Cli.h"

#include "gameserver/http/Certificate.h"
#include "gameserver/store/Content.h"
#include "gameserver/store/Schema.h"
#include "gameserver/store/Settings.h"
#include "gameserver/store/Store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace gs {

namespace {

// Turns one operator command line into a few calls on the database and prints the outcome.
// runAdmin strips a leading --db, answers help without a database, opens a Session through
// openSession and hands the remaining words to command, which matches the first word and the
// number of words. Results go to out, complaints to err. Inside, a negative result means the words
// fit no command; runAdmin turns it into the usage text and status 2, while 0 and 1 pass through
// as the exit status. A DbError thrown by a command ends in status 1.
const char* adminUsage =
    "usage: quorvel-server admin [--db FILE|postgres://…] COMMAND …\n"
    "  init                              create an empty database\n"
    "  seed --content DIR                load the world of a content folder (creates the database)\n"
    "  account UID                       show an account\n"
    "  account-add [--coins N] [--name FIRST LAST] UID…   create accounts\n"
    "  coins UID AMOUNT                  grant coins (a negative amount takes them, down to 0)\n"
    "  slots UID N                       set the save slots a player owns (start_slots to max_slots)\n"
    "  testers [add UID | remove UID]    list or change the tester devices\n"
    "  blocked [add UID | remove UID]    list or change the blocked devices\n"
    "  model-version [VERSION]           show or set the character model version\n"
    "  asset-url [URL]                   show or set the content address (\"\" for this server's /cdn/)\n"
    "  setting [KEY [VALUE]]             show all settings, one, or set one\n"
    "  check [--cert FILE]               check the database, its write-ahead log and the certificate\n"
    "  saves-moved [EPISODE]             where the saves of edited episodes move (EPISODE: m-1-2, …)\n";

// Strips the sign and lets parseCount check the rest, so the limit of 1,000,000,000 holds for the
// magnitude either way: "-250" parses "250" and gives -250, "+250" and "250" both give 250. Empty
// when the rest is not accepted.
std::optional<std::int64_t> signedAmount(const std::string& s) {
    if (!s.empty() && s[0] == '-') {
        auto n = parseCount(s.substr(1), 0, 1'000'000'000);
        if (!n) return std::nullopt;
        return -*n;
    }
    return parseCount(s.starts_with("+") ? s.substr(1) : s, 0, 1'000'000'000);
}

// Owns the objects a command works with. The other three are built on *db, so db stays the first
// member: members are destroyed in reverse order, and the database goes last.
struct Session {
    std::unique_ptr<Database> db;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Content> content;
    std::unique_ptr<Store> store;
};

// Fills s in order of dependence: database, schema, then the objects that use it. Migration runs
// here for whichever command follows, so an existing database is brought up to date even by one
// that only shows something. After a false result only db may be set, and s must not be used.
bool openSession(const std::string& path, bool create, Session& s, std::ostream& err) {
    std::string error;
    s.db = openDatabase(path, OpenOptions{create}, error);
    if (!s.db || !migrate(*s.db, error)) {
        err << "quorvel-server admin: " << error << "\n";
        return false;
    }
    s.settings = std::make_unique<Settings>(*s.db);
    s.content = std::make_unique<Content>(*s.db);
    s.store = std::make_unique<Store>(*s.db);
    return true;
}

// Serves both lists, with testers choosing which one. a still holds the command word in a[0], so
// one word lists and three words change: "testers add X" calls setTester("X", true), "remove"
// passes false. Anything else is -1, which leads to the usage text.
int deviceList(Store& store, const std::vector<std::string>& a, bool testers, std::ostream& out) {
    if (a.size() == 1) {
        for (const auto& uid : testers ? store.testers() : store.blocked()) out << uid << "\n";
        return 0;
    }
    if (a.size() == 3 && (a[1] == "add" || a[1] == "remove")) {
        if (testers) store.setTester(a[2], a[1] == "add");
        else store.setBlocked(a[2], a[1] == "add");
        return 0;
    }
    return -1;
}

// Runs the command in a[0], so a must not be empty. Gives 0 for done, 1 for a failure already
// explained on err, and -1 for a bad form. A known word with the wrong number of arguments usually
// matches no branch and reaches the -1 at the end.
int command(Session& s, const std::string& dbPath, const std::vector<std::string>& a, std::ostream& out,
            std::ostream& err) {
    const std::string& name = a[0];
    // The work is already done by now: openSession has created and migrated the database, so only
    // the report is left. The path may be a PostgreSQL address with a password, hence
    // withoutPassword.
    if (name == "init" && a.size() == 1) {
        out << "database " << withoutPassword(dbPath) << " is at schema version " << schemaVersion() << "\n";
        return 0;
    }
    if (name == "seed" && a.size() == 3 && a[1] == "--content") {
        World world;
        std::string error;
        // The folder is read completely into world before replace is called, so a folder that
        // fails to load leaves the stored content as it was.
        if (!loadWorld(a[2], world, error)) {
            err << "quorvel-server admin: cannot seed from " << a[2] << ": " << error << "\n";
            return 1;
        }
        s.content->replace(world);
        out << "seeded " << world.episodes.size() << " episodes, " << world.catalogue.size() << " catalogue items, "
            << world.calendar.days.size() << " calendar days, " << world.partners.size() << " partner apps\n";
        return 0;
    }
    if (name == "account" && a.size() == 2) {
        auto acc = s.store->account(a[1]);
        if (!acc) {
            err << "quorvel-server admin: no account " << a[1] << "\n";
            return 1;
        }
        // The JSON library keeps object keys sorted, so the output order is alphabetical, not the
        // order written here. push_token shows the hasToken field, not the token itself.
        out << nlohmann::json{{"uid", acc->uid},
                              {"service", acc->service},
                              {"first_name", acc->firstName},
                              {"last_name", acc->lastName},
                              {"version", acc->version},
                              {"coin", acc->coin},
                              {"credit", acc->credit},
                              {"slots", acc->slots},
                              {"push_token", acc->hasToken}}
                   .dump()
            << "\n";
        return 0;
    }
    if (name == "account-add") {
        // The coins and names apply to all accounts of this call; options only override these
        // defaults.
        std::int64_t coins = s.settings->number("start_coins");
        std::string first = "테스트", last = "김";
        std::size_t i = 1;
        // Options must come before the UIDs: the loop stops at the first word without "--". Each
        // option steps i over its own values, so for "account-add --coins 50 --name A B u1 u2" the
        // loop ends with i = 6, at u1.
        for (; i < a.size() && a[i].starts_with("--"); ++i) {
            // The amount is checked in the condition, so a bad or missing one falls through to the
            // usage error before any account is created.
            if (a[i] == "--coins" && i + 1 < a.size() && parseCount(a[i + 1], 0, 1'000'000'000'000)) {
                coins = *parseCount(a[++i], 0, 1'000'000'000'000);
            } else if (a[i] == "--name" && i + 2 < a.size()) {
                first = a[++i];
                last = a[++i];
            } else {
                return -1;
            }
        }
        if (i == a.size()) return -1;
        int created = 0;
        // An account that exists is reported and skipped, and the others are still created. The
        // exit status stays 0, so the printed count tells how many were new.
        for (; i < a.size(); ++i) {
            if (s.store->createAccount(a[i], coins, first, last)) ++created;
            else err << "quorvel-server admin: account " << a[i] << " exists already\n";
        }
        out << "created " << created << " accounts\n";
        return 0;
    }
    if (name == "coins" && a.size() == 3) {
        auto amount = signedAmount(a[2]);
        if (!amount) return -1;
        // An empty result means there is no such account; otherwise it is the balance to print.
        auto balance = s.store->grantCoins(a[1], *amount);
        if (!balance) {
            err << "quorvel-server admin: no account " << a[1] << "\n";
            return 1;
        }
        out << *balance << "\n";
        return 0;
    }
    if (name == "slots" && a.size() == 3) {
        // The same range the game keeps: no fewer than a new account gets, at most max_slots.
        auto low = std::min(s.settings->number("start_slots"), s.settings->number("max_slots"));
        // With start_slots 3 and max_slots 10 this accepts 3 to 10. Were start_slots 12, low would
        // drop to 10 and leave 10 as the one accepted value instead of an empty range. A number
        // outside is a failure with the range named, not a usage error.
        auto n = parseCount(a[2], low, s.settings->number("max_slots"));
        if (!n) {
            err << "quorvel-server admin: slots must be " << low << " to " << s.settings->number("max_slots") << "\n";
            return 1;
        }
        if (!s.store->setSlots(a[1], *n)) {
            err << "quorvel-server admin: no account " << a[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (name == "check" && (a.size() == 1 || (a.size() == 3 && a[1] == "--cert"))) {
        // Counts what went wrong instead of stopping at the first problem, so the whole report is
        // printed; one problem or more gives status 1.
        int problems = 0;
        std::string integrity;
        std::int64_t accounts = 0;
        integrity = s.db->integrity();
        s.db->read([&](Connection& c) { accounts = c.exec("SELECT COUNT(*) FROM accounts").integer(0, 0); });
        if (integrity != "ok") ++problems;
        out << "database " << s.db->describe() << ": schema version " << schemaVersion() << ", " << accounts
            << " accounts, check " << integrity << "\n";
        // A negative size means there is no log to report, and the line is left out.
        if (s.db->logBytes() >= 0) out << "write-ahead log: " << s.db->logBytes() << " bytes\n";
        if (a.size() == 3) {
            std::string warning = certificateWarning(a[2], std::time(nullptr));
            // certificateWarning answers with an empty text when it has nothing to report about
            // the file at the current time.
            if (warning.empty()) {
                out << "certificate " << a[2] << ": valid\n";
            } else {
                out << "warning: " << warning << "\n";
                ++problems;
            }
        }
        return problems ? 1 : 0;
    }
    if (name == "saves-moved" && a.size() <= 2) {
        auto report = s.store->savesMoved(a.size() == 2 ? a[1] : std::string());
        if (report.empty())
            out << (a.size() == 2 ? "no saves in " + a[1] : std::string("no saves in edited episodes")) << "\n";
        for (const auto& m : report)
            out << m.episode << ": " << m.saves << " saves, " << m.unchanged << " unchanged, " << m.moved << " moved, "
                << m.earlier << " moved to an earlier line\n";
        return 0;
    }
    if (name == "testers") return deviceList(*s.store, a, true, out);
    if (name == "blocked") return deviceList(*s.store, a, false, out);
    if ((name == "model-version" || name == "asset-url" || name == "setting") && a.size() <= 3) {
        // The two shortcut commands fix the key here. An empty key marks the general "setting"
        // command, which takes the key from its first argument below.
        std::string key = name == "model-version" ? "model_version" : name == "asset-url" ? "asset_url" : "";
        // What follows the command word. For "setting start_coins 5" it begins as {start_coins,
        // 5}; the key is then taken off, leaving {5}. From there on all three commands look alike:
        // nothing left shows the value, one word sets it.
        std::vector<std::string> rest(a.begin() + 1, a.end());
        if (key.empty()) {
            if (rest.empty()) {
                // The defaults supply the list of keys; the printed values are the current ones.
                for (const auto& [k, v] : Settings::defaults()) out << k << "=" << s.settings->get(k) << "\n";
                return 0;
            }
            key = rest[0];
            rest.erase(rest.begin());
            if (!Settings::known(key)) {
                err << "quorvel-server admin: unknown setting " << key << "\n";
                return 1;
            }
        }
        // Catches "model-version 1 2", which passes the limit of three words above but has one
        // value too many.
        if (rest.size() > 1) return -1;
        // The presence of a word decides, not its content: asset-url "" has one empty word and so
        // sets the value instead of showing it.
        if (rest.empty()) {
            out << s.settings->get(key) << "\n";
            return 0;
        }
        if (!s.settings->set(key, rest[0])) {
            err << "quorvel-server admin: " << key << " cannot be " << rest[0] << "\n";
            return 1;
        }
        return 0;
    }
    return -1;
}

} // namespace

// --db counts only as the very first word, before the command. Without it the database is
// quorvel.db in the working directory.
int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string dbPath = "quorvel.db";
    std::vector<std::string> a = args;
    if (a.size() >= 2 && a[0] == "--db") {
        dbPath = a[1];
        a.erase(a.begin(), a.begin() + 2);
    }
    if (a.empty() || a[0] == "help" || a[0] == "--help") {
        out << adminUsage;
        // Asking for help succeeds; giving no command is a usage error, though both print the same
        // text.
        return a.empty() ? 2 : 0;
    }
    // Only these two may create a database, so a mistyped path in another command does not leave a
    // new one behind.
    bool creates = a[0] == "init" || a[0] == "seed";
    Session s;
    if (!openSession(dbPath, creates, s, err)) return 1;
    try {
        int rc = command(s, dbPath, a, out, err);
        if (rc >= 0) return rc;
    } catch (const DbError& e) {
        err << "quorvel-server admin: " << e.what() << "\n";
        return 1;
    }
    err << "quorvel-server admin: bad command\n" << adminUsage;
    return 2;
}

} // namespace gs
