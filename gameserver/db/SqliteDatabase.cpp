// SQLite backend. Pragmas: WAL (readers never wait for the writer), synchronous=NORMAL
// (a commit is durable once the WAL reaches the disk at the next checkpoint; a crash loses at
// most the last moments, never consistency), busy timeout for other processes such as the
// admin command. Automatic checkpoints are off on request connections; a background thread
// checkpoints once a second instead, so no request waits for an fsync. Readers can keep a
// passive checkpoint from reaching the end of the log, so when the log grows past its limit
// (the writer's commit hook tells) the committing writer runs a truncating one, which waits
// for them; after a second without commits the checkpointer empties the log too.
//
// Writes: group commit (GroupCommit) on the one writer connection.
#include "gameserver/db/SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <unordered_map>

namespace gs {

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

} // namespace

class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(sqlite3* db) : m_db(db) {}
    ~SqliteConnection() override {
        for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
        sqlite3_close(m_db);
    }

    // Opens a connection to an existing file with the request pragmas applied.
    static std::unique_ptr<SqliteConnection> open(const std::string& path, bool create, std::string& error) {
        sqlite3* db = nullptr;
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 5000);
        auto c = std::make_unique<SqliteConnection>(db);
        try {
            c->exec("PRAGMA synchronous=NORMAL");
            c->exec("PRAGMA wal_autocheckpoint=0");
            c->exec("PRAGMA cache_size=-1024");
        } catch (const DbError& e) {
            error = std::string("damaged or not a database: ") + e.what();
            return nullptr;
        }
        return c;
    }

    sqlite3* handle() const { return m_db; }

    // Every write transaction here holds the file's one write lock (BEGIN IMMEDIATE), which
    // already keeps all writers apart, in this process and in others.
    void lockKey(std::string_view) override {}

    Result exec(std::string_view sql, const std::vector<Param>& params = {}) override {
        sqlite3_stmt* stmt = statement(sql);
        for (std::size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            int rc;
            if (auto* n = std::get_if<std::int64_t>(&params[i])) {
                rc = sqlite3_bind_int64(stmt, index, *n);
            } else {
                auto s = std::get<std::string_view>(params[i]);
                rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
            if (rc != SQLITE_OK) fail(stmt, rc);
        }
        Result result;
        int columns = sqlite3_column_count(stmt);
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(stmt, rc);
            auto& row = result.rows.emplace_back();
            row.reserve(static_cast<std::size_t>(columns));
            for (int col = 0; col < columns; ++col) {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
                row.emplace_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)))
                                      : std::string());
            }
        }
        result.changes = sqlite3_changes(m_db);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return result;
    }

private:
    sqlite3_stmt* statement(std::string_view sql) {
        if (auto it = m_statements.find(sql); it != m_statements.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr);
        if (rc != SQLITE_OK) throw DbError(std::string(sqlite3_errmsg(m_db)) + " in: " + std::string(sql));
        m_statements.emplace(std::string(sql), stmt);
        return stmt;
    }

    [[noreturn]] void fail(sqlite3_stmt* stmt, int rc) {
        std::string message = sqlite3_errmsg(m_db);
        if (message.empty()) message = sqlite3_errstr(rc);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        throw DbError(message);
    }

    sqlite3* m_db;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> m_statements;
};

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const std::string& path, const OpenOptions& options,
                                                     std::string& error) {
    // Memory statistics take a process-wide mutex on every allocation; nothing reads them.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    namespace fs = std::filesystem;
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    if (!exists && !options.create) {
        error = "database " + path + " does not exist";
        return nullptr;
    }
    if (exists && !fs::is_regular_file(path, ec)) {
        error = "database " + path + " is not a file";
        return nullptr;
    }
    auto first = SqliteConnection::open(path, options.create, error);
    if (!first) {
        error = "cannot open database " + path + ": " + error;
        return nullptr;
    }
    try {
        auto mode = first->exec("PRAGMA journal_mode=WAL");
        if (mode.empty() || mode.text(0, 0) != "wal") {
            error = "database " + path + " cannot use write-ahead logging";
            return nullptr;
        }
        auto check = first->exec("PRAGMA quick_check(1)");
        if (check.empty() || check.text(0, 0) != "ok") {
            error = "database " + path + " is damaged: " + (check.empty() ? "no answer" : check.text(0, 0));
            return nullptr;
        }
    } catch (const DbError& e) {
        error = "database " + path + " is damaged or not a database: " + e.what();
        return nullptr;
    }
    auto writerConnection = SqliteConnection::open(path, false, error);
    if (!writerConnection) {
        error = "cannot open database " + path + ": " + error;
        return nullptr;
    }
    auto db = std::unique_ptr<SqliteDatabase>(new SqliteDatabase(path, options.walLimitBytes));
    first.reset();
    db->m_writer = std::move(writerConnection);
    try {
        // After a checkpoint has reset the log, the next commit cuts the file back to this.
        db->m_writer->exec("PRAGMA journal_size_limit=" + std::to_string(options.walLimitBytes));
        db->m_pageSize = std::max<std::int64_t>(512, db->m_writer->exec("PRAGMA page_size").integer(0, 0));
    } catch (const DbError& e) {
        error = "database " + path + ": " + e.what();
        return nullptr;
    }
    sqlite3_wal_hook(db->m_writer->handle(), &SqliteDatabase::onWalCommit, db.get());
    db->m_checkpointer = std::jthread([raw = db.get()](std::stop_token stop) { raw->checkpointLoop(stop); });
    return db;
}

SqliteDatabase::SqliteDatabase(std::string path, std::int64_t walLimit)
    : m_path(std::move(path)),
      m_writes([this](GroupCommit&, GroupCommit::Batch& b) { commitBatch(b); }),
      m_walLimit(walLimit) {}

int SqliteDatabase::onWalCommit(void* self, sqlite3*, const char*, int frames) {
    auto* me = static_cast<SqliteDatabase*>(self);
    ++me->m_commits;
    if (static_cast<std::int64_t>(frames) * me->m_pageSize > me->m_walLimit) me->m_walOverLimit = true;
    return SQLITE_OK;
}

std::int64_t SqliteDatabase::walBytes() const {
    std::error_code ec;
    auto size = std::filesystem::file_size(m_path + "-wal", ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

SqliteDatabase::~SqliteDatabase() {
    m_checkpointer.request_stop();
    m_checkpointWake.notify_all();
    if (m_checkpointer.joinable()) m_checkpointer.join();
}

SqliteConnection& SqliteDatabase::readerOfThisThread() {
    return m_readers.get([this] {
        std::string error;
        auto c = SqliteConnection::open(m_path, false, error);
        if (!c) throw DbError("cannot open another connection: " + error);
        return c;
    });
}

void SqliteDatabase::read(const std::function<void(Connection&)>& fn) { fn(readerOfThisThread()); }

std::string SqliteDatabase::integrity() {
    auto r = readerOfThisThread().exec("PRAGMA quick_check(1)");
    return r.empty() ? "no answer" : r.text(0, 0);
}

void SqliteDatabase::write(std::string_view, const std::function<void(Connection&)>& fn) { m_writes.write(fn); }

void SqliteDatabase::commitBatch(GroupCommit::Batch& batch) {
    SqliteConnection& c = *m_writer;
    GroupCommit::Transaction t{[&] { c.exec("BEGIN IMMEDIATE"); }, [&] { c.exec("COMMIT"); },
                               [&] { c.exec("ROLLBACK"); }};
    GroupCommit::runTogether(c, t, batch);
    // A log past its limit is checkpointed here, between two batches, where no writer of this
    // process can keep it from finishing (a checkpoint thread would wait for a free turn that
    // sustained writes never leave it).
    if (m_walOverLimit.exchange(false)) {
        try {
            m_writer->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const DbError&) {
            // Readers of another process held it up; the next commit over the limit tries again.
        }
    }
}

void SqliteDatabase::checkpointLoop(std::stop_token stop) {
    std::string error;
    auto c = SqliteConnection::open(m_path, false, error);
    if (!c) return;
    std::int64_t commitsBefore = m_commits.load();
    std::unique_lock lock(m_checkpointMutex);
    while (!stop.stop_requested()) {
        m_checkpointWake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        if (stop.stop_requested()) break;
        std::int64_t commits = m_commits.load();
        bool idle = commits == commitsBefore;
        commitsBefore = commits;
        try {
            if (idle && walBytes() > 0) c->exec("PRAGMA wal_checkpoint(TRUNCATE)");
            else c->exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const DbError&) {
            // A busy or failed checkpoint is retried on the next round.
        }
    }
}

} // namespace gs
